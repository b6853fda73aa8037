/*
 * Carries out single storage and file steps for the commands that move or remove items, each
 * returning a Result whose error the caller books or passes on. Object deletes run through one
 * guarded request, which the removal of a moved item's source reuses with the ETag from its
 * listing. Listing gives one page per call, so the caller drives paging by handing back the token
 * of the previous page. No state is kept between calls.
 */
#include "zub/handler/batch/requests.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "core/support/interrupt.hpp"
#include "core/support/protected_paths.hpp"
#include "zub/domain/executor.hpp"
#include "zub/handler/batch/items.hpp"
#include "zub/handler/listing/targets.hpp"

namespace mirel::zub {

namespace hl = high_level;

Result<net::RequestBody> file_stream_body(const std::string& path) {
    return file_range_body_factory(path, 0, std::nullopt)();
}

// Short reads are normal on a pipe, so it loops until the limit is met. With a limit of 100000 and
// full reads it asks for 65536 bytes, then 34464. A result shorter than the limit therefore means
// input has ended.
Result<std::string> read_stdin_chunk(int fd, std::uint64_t limit) {
    constexpr std::size_t kScratch = 65536;
    std::string out;
    // Returns before touching the descriptor, so a zero limit cannot block on an idle terminal or
    // pipe.
    if (limit == 0) return out;
    // The reservation is capped at one scratch buffer: a huge limit must not claim its memory
    // before any data arrives.
    out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(limit, kScratch)));
    std::vector<char> buf(kScratch);
    while (out.size() < limit) {
        auto want = static_cast<std::size_t>(std::min<std::uint64_t>(kScratch, limit - out.size()));
        const long n = support::read_unless_interrupted(fd, buf.data(), want);
        if (n < 0) {
            // ECANCELED marks a read given up because of an interrupt; it gets its own error so
            // that it isn't reported as an input failure.
            if (errno == ECANCELED) return fail(support::interrupted_error());
            return fail(CliError::io(IoError::from_errno(errno, "standard input")));
        }
        if (n == 0) break;
        out.append(buf.data(), static_cast<std::size_t>(n));
    }
    return out;
}

Result<ObjectListPage> list_objects_page(const ZubClient& client, std::string_view bucket,
                                         const std::optional<std::string>& prefix,
                                         const std::optional<std::string>& delimiter,
                                         const std::optional<std::string>& continuation_token) {
    auto page = hl::fetch_object_page(client, bucket, prefix, delimiter, continuation_token, 1000);
    if (!page) return fail(page.error());
    ObjectListPage out;
    out.objects = std::move(page->objects);
    out.common_prefixes = std::move(page->prefixes);
    out.is_truncated = page->truncated;
    // The token is passed on only for a truncated page, so a caller can loop until it is absent.
    if (page->truncated) out.next_continuation_token = std::move(page->next_token);
    if (!page->request_id.empty()) out.request_id = std::move(page->request_id);
    return out;
}

Result<Envelope> delete_object_if_match(const ZubClient& client, std::string_view command, std::string_view bucket,
                                        std::string_view key, const std::optional<std::string>& if_match) {
    StrMap headers;
    // No ETag means an unconditional delete; an empty ETag still sends the header.
    if (if_match) headers["if-match"] = *if_match;
    return execute_object_request(client, command, "DELETE", bucket, key, {}, std::move(headers), std::nullopt);
}

Result<void> mv_delete_source(const ZubClient* client, const TransferItem& item) {
    const hl::ObjectLocation* uri = item.source.object();
    if (!uri) {
        const std::string& source = item.source.text();
        // The path check comes before the removal, so a refused path is left untouched.
        if (auto kept = support::check_local_path(source); !kept) return fail(kept.error());
        std::error_code ec;
        // remove() returns false without an error when nothing is there; that is turned into "no
        // such file" so the item fails instead of passing as deleted.
        if (!std::filesystem::remove(std::filesystem::path(source), ec) && !ec) ec = std::make_error_code(std::errc::no_such_file_or_directory);
        if (ec) return fail(CliError::io(IoError::from_errno(ec.value(), source)));
        return {};
    }
    // Without this check the value_or below would send a DELETE with an empty key.
    if (auto r = hl::require_key(*uri); !r) return fail(r.error());
    // Only the object branch needs a client; a local source may come with a null one.
    if (!client) return fail(CliError::config_missing("an object-storage client is required"));
    auto r = delete_object_if_match(*client, "qo-zub mv delete-source", uri->bucket, uri->key.value_or(""), item.etag);
    if (!r) return fail(r.error());
    return {};
}

}  // namespace mirel::zub
