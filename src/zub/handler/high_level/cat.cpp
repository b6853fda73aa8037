// qo-zub cat: an object's bytes to standard output.
#include "zub/handler/high_level/commands.hpp"

#include "core/agent/checked_write.hpp"
#include "core/agent/output.hpp"
#include "core/support/interrupt.hpp"
#include "zub/domain/executor.hpp"

namespace mirel::zub::high_level {

Result<int> handle_cat(GlobalArgs&, const ZubClient& client, const cli::CatArgs& a, const ObjectLocation& target) {
    const ObjectLocation* uri = &target;
    StrMap query, headers;
    if (a.version_id) query["versionId"] = *a.version_id;
    if (a.range) {
        auto r = parse_range_option(*a.range);
        if (!r) return fail(r.error());
        headers["range"] = *r;
    }
    // Bytes already on standard output cannot be taken back: a send is
    // retried only while nothing of its body has been written.
    std::uint64_t written = 0;
    ReadOptions read;
    read.stream = [&](const net::ResponseHead&, std::string_view chunk) -> Result<void> {
        // A reader that closed standard output ends cat with this I/O error.
        if (auto r = write_body_output(1, chunk); !r) return fail(r.error());
        written += chunk.size();
        return {};
    };
    for (std::uint32_t attempt = 0;; ++attempt) {
        auto req = object_request(client, "GET", uri->bucket, *uri->key, query, headers, std::nullopt);
        if (!req) return fail(req.error());
        auto resp = send_once(client, *req, read);
        if (!resp) {
            const bool retry = written == 0 && attempt < client.max_retry_count() &&
                               net::is_retryable_transport_error(resp.error(), true);
            if (retry) {
                client.sleeper()(net::retry_backoff_delay(attempt));
                continue;
            }
            return fail(resp.error());
        }
        if (written == 0 && attempt < client.max_retry_count() && net::is_retryable_status(resp->status, true)) {
            client.sleeper()(net::retry_backoff_delay(attempt));
            continue;
        }
        auto checked = check_response(client, std::move(*resp));
        if (!checked) return fail(checked.error());
        std::fflush(stdout);
        // The whole body is out: it is the result, as an envelope would be.
        support::note_result_printed(true);
        return 0;
    }
}

}  // namespace mirel::zub::high_level
