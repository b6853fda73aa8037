#include "zub/handler/batch/restore.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <stop_token>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/agent/output.hpp"
#include "core/agent/progress.hpp"
#include "core/support/bounded_pool.hpp"
#include "core/support/interrupt.hpp"
#include "core/support/utf8.hpp"
#include "zub/domain/executor.hpp"
#include "zub/handler/batch/report.hpp"
#include "zub/handler/high_level/listing.hpp"
#include "zub/handler/high_level/manifest.hpp"
#include "zub/handler/high_level/support.hpp"

namespace mirel::zub::batch {
namespace hl = high_level;
using nlohmann::json;

namespace {

constexpr std::string_view kLabel = "qo-zub restore";


struct Restore {
    std::string key;
};
struct Outcome {
    std::string key;
    std::optional<CliError> error;
};

Result<Envelope> send_restore(const ZubClient& client, std::string_view bucket, std::string_view key,
                              const std::string& body, const std::optional<std::string>& version_id) {
    StrMap query{{"restore", ""}};
    if (version_id) query["queryVersionID"] = *version_id;
    return execute_object_request(client, kLabel, "POST", bucket, key, std::move(query),
                                  {{"content-type", "application/json"}}, body);
}

bool selected(const cli::RestoreArgs& a, std::string_view relative) {
    if (a.exclude && hl::glob_match(*a.exclude, relative)) return false;
    if (a.include && !hl::glob_match(*a.include, relative)) return false;
    return true;
}

Result<std::vector<std::string>> read_manifest_keys(const std::string& path, std::string_view bucket) {
    // Read with a ceiling: a named pipe or a huge file must not take all memory.
    constexpr std::size_t kMax = 256u << 20;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(CliError::io_errno(errno));
    std::string buf;
    char chunk[65536];
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int e = errno;
            ::close(fd);
            return fail(CliError::io_errno(e));
        }
        if (n == 0) break;
        buf.append(chunk, static_cast<std::size_t>(n));
        if (buf.size() > kMax) {
            ::close(fd);
            return fail(CliError::io(IoError{IoKind::InvalidData, "restore manifest is larger than 256 MiB"}));
        }
    }
    ::close(fd);
    auto text = &buf;
    if (!utf8::valid(*text))
        return fail(CliError::io(IoError{IoKind::InvalidData, "restore manifest is not valid UTF-8"}));
    std::vector<std::string> keys;
    std::size_t pos = 0;
    while (pos <= text->size()) {
        auto end = text->find('\n', pos);
        if (end == std::string::npos) end = text->size();
        std::string_view line(text->data() + pos, end - pos);
        if (line.ends_with('\r')) line.remove_suffix(1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.remove_suffix(1);
        if (!line.empty()) {
            auto k = manifest_object_key(line, bucket);
            if (!k) return fail(k.error());
            keys.push_back(std::move(*k));
        }
        pos = end + 1;
    }
    return keys;
}

}  // namespace

Result<std::string> canonical_restore_tier(std::string_view tier) {
    std::string t(tier);
    auto first = t.find_first_not_of(" \t\r\n\v\f");
    auto last = t.find_last_not_of(" \t\r\n\v\f");
    t = first == std::string::npos ? "" : t.substr(first, last - first + 1);
    for (char& c : t)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (t == "bulk") return std::string("Bulk");
    if (t == "standard") return std::string("Standard");
    if (t == "expedited") return std::string("Expedited");
    return fail(CliError::validation("invalid restore tier: expected Expedited, Standard, or Bulk"));
}

Result<std::string> restore_request_body(std::optional<std::uint64_t> days, const std::optional<std::string>& tier) {
    json body{{"Days", days.value_or(1)}};
    if (tier) {
        auto t = canonical_restore_tier(*tier);
        if (!t) return fail(t.error());
        body["RestoreJobParameters"] = {{"Tier", *t}};
    }
    return body.dump();
}

Result<std::string> manifest_object_key(std::string_view line, std::string_view bucket) {
    if (!line.starts_with("zub://")) return std::string(line);
    auto uri = hl::parse_zub_uri(line, false);
    if (!uri) return fail(uri.error());
    if (uri->bucket != bucket)
        return fail(CliError::validation(fmt::format("manifest object '{}' belongs to a different bucket", line)));
    return *uri->key;
}

Result<int> handle_restore(GlobalArgs& g, const ZubRuntime& runtime, const ZubClient& client,
                           const cli::RestoreArgs& a) {
    auto target = hl::resolve_object_target(a.path, a.bucket, a.key, kLabel);
    if (!target) return fail(target.error());
    // The request body is checked once, before any listing, so a bad tier or
    // day count never costs a discovery and never fails every object alike.
    if (a.days && (*a.days == 0 || *a.days > std::numeric_limits<std::uint32_t>::max()))
        return fail(CliError::validation(
            fmt::format("qo-zub restore --days must be between 1 and 4294967295, got '{}'", *a.days)));
    auto body = restore_request_body(a.days, a.tier);
    if (!body) return fail(body.error());

    if (!a.recursive && !a.manifest) {
        if (a.report_path || a.report_failures_only || a.manifest_path || a.no_manifest || a.batch_concurrency ||
            a.list_concurrency)
            return fail(CliError::validation(fmt::format("{}: --report-path/--report-failures-only/--manifest-path/"
                                                         "--no-manifest/--batch-concurrency/--list-concurrency are "
                                                         "only valid for batch mode",
                                                         kLabel)));
        auto uri = hl::parse_zub_uri(*target, false);
        if (!uri) return fail(uri.error());
        auto env = send_restore(client, uri->bucket, *uri->key, *body, a.version_id);
        if (!env) return fail(env.error());
        env->command = hl::display_command(kLabel);
        if (auto r = output_result(g, std::move(*env)); !r) return fail(r.error());
        return 0;
    }

    auto started = start_batch(g, runtime.profile, kLabel, *target, a);
    if (!started) return fail(started.error());
    BatchStart& b = *started;
    auto& prefix = b.prefix;
    auto& spinner = b.spinner;
    const bool show_bar = b.show_bar;
    const std::string prefix_text = prefix.value_or("");
    std::vector<std::string> candidates;
    if (a.manifest) {
        auto keys = read_manifest_keys(*a.manifest, b.uri.bucket);
        if (!keys) return fail(keys.error());
        candidates = std::move(*keys);
    } else {
        auto hns = hl::is_hns_bucket(client, b.uri.bucket);
        if (!hns) return fail(hns.error());
        std::optional<hl::ListMode> mode;
        if (a.recursive_list_mode)
            mode = *a.recursive_list_mode == cli::RecursiveListMode::Flat           ? hl::ListMode::Flat
                   : *a.recursive_list_mode == cli::RecursiveListMode::Hierarchical ? hl::ListMode::Hierarchical
                                                                                     : hl::ListMode::Auto;
        auto keys = hl::list_prefix_objects(b.list_limit, hl::force_hierarchical_listing(*hns, mode), client,
                                            b.uri.bucket, prefix);
        if (!keys) return fail(keys.error());
        candidates = std::move(*keys);
    }
    std::vector<std::string> items;
    std::vector<hl::ListingItem> listed;
    for (auto& key : candidates) {
        std::string_view rel = key.starts_with(prefix_text) ? std::string_view(key).substr(prefix_text.size()) : key;
        if (!selected(a, rel)) continue;
        hl::ListingItem li;
        li.source = fmt::format("zub://{}/{}", b.uri.bucket, key);
        li.relative_key = std::string(rel);
        li.item_type = key.ends_with('/') ? "directory" : "object";
        listed.push_back(std::move(li));
        items.push_back(std::move(key));
    }
    if (spinner) spinner->finish_with_message(fmt::format("{} item(s)", items.size()));
    if (b.manifest_path)
        if (auto r = hl::write_listing_manifest(*b.manifest_path, kLabel, listed); !r) return fail(r.error());
    std::optional<ProgressBar> bar;
    if (show_bar && !items.empty())
        bar.emplace("qo-zub restore [{bar:30.cyan/blue}] {pos}/{len} items ({per_sec}, ETA {eta})",
                    "{wide_bar} {pos}/{len}", std::string(kLabel), items.size());

    BatchReport report;
    if (auto r = report.open(b.report_path, kLabel, a.report_failures_only); !r) return fail(r.error());
    report.summary.planned = items.size();
    std::size_t next = 0;
    auto run = support::run_bounded<Restore, Outcome>(
        b.limit, support::interrupt_token(),
        [&]() -> std::optional<Restore> {
            // Directory markers are booked as skipped and never sent.
            while (next < items.size() && items[next].ends_with('/')) {
                if (bar) bar->inc();
                report.record_skipped("restore", fmt::format("zub://{}/{}", b.uri.bucket, items[next++]));
            }
            if (next >= items.size()) return std::nullopt;
            return Restore{items[next++]};
        },
        [&](Restore&& r) {
            auto env = send_restore(client, b.uri.bucket, r.key, *body, a.version_id);
            Outcome o{std::move(r.key), std::nullopt};
            if (!env) o.error = env.error();
            return o;
        },
        [&](Outcome&& o) -> Result<void> {
            std::string src = fmt::format("zub://{}/{}", b.uri.bucket, o.key);
            if (bar) bar->inc();
            if (o.error) report.record_failed("restore", src, *o.error);
            else report.record_succeeded("restore", src);
            return {};
        });
    if (bar) bar->finish_with_message("");
    auto fin = report.finalize();
    if (!run) return fail(run.error());
    if (!fin) return fail(fin.error());
    bool failed = report.summary.failed > 0;
    json data{{"manifest_path", b.manifest_path ? json(*b.manifest_path) : json(nullptr)},
              {"path", *target},
              {"report_path", b.report_path},
              {"status", failed ? "partial_failure" : "succeeded"},
              {"summary", summary_json(report.summary)}};
    if (auto r = output_result(g, hl::high_level_envelope("qo-zub restore batch", std::move(data))); !r)
        return fail(r.error());
    return failed ? 1 : 0;
}

}  // namespace mirel::zub::batch
