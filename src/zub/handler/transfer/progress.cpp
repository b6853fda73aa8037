#include "zub/handler/transfer/progress.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/agent/output.hpp"
#include "core/agent/progress.hpp"
#include "core/support/utf8.hpp"
#include "zub/handler/listing/targets.hpp"

namespace mirel::zub::transfer {

void print_progress_done_line(bool enabled, std::string_view operation, std::string_view target) {
    if (!enabled) return;
    std::string line = fmt::format("progress operation={} target={} status=done\n", operation,
                                   utf8::escape_controls(target));
    // Through the output writer, so a bar on the screen steps aside.
    (void)write_output(2, line);
}

high_level::DiscoveryProgress start_discovery_progress(bool enabled, std::string label, std::string_view source) {
    high_level::DiscoveryProgress d;
    d.label = path_display_name(source);
    d.spinner = start_scanning_spinner(enabled, std::move(label), d.label);
    return d;
}

void set_discovery_message(high_level::DiscoveryProgress& d, std::string_view source) {
    d.label = path_display_name(source);
    d.refresh();
}

void finish_discovery_progress(high_level::DiscoveryProgress& d, std::uint64_t count, std::string_view noun) {
    if (!d.spinner) return;
    d.spinner->finish_with_message(fmt::format("{} {} discovered ({} prefixes scanned, {} objects listed)", count,
                                               noun, d.prefixes_scanned, d.objects_listed));
    d.spinner.reset();
}

void finish_and_clear_progress(high_level::DiscoveryProgress& d) {
    if (!d.spinner) return;
    d.spinner->finish_and_clear();
    d.spinner.reset();
}

Spinner start_traverse_progress(std::string label, bool enabled, std::string_view source) {
    auto s = start_spinner(enabled, "{prefix} {spinner} traversing {msg}", std::move(label));
    if (s) s->set_message(path_display_name(source));
    return s;
}

void finish_traverse_progress(Spinner s, std::uint64_t count) {
    if (s) s->finish_with_message(fmt::format("{} item(s) traversed", count));
}

namespace {

// Counts only: no name to cut.
void set_counts(ProgressBar& bar, std::string counts) {
    const std::size_t end = counts.size();
    bar.set_message(std::move(counts), end, end);
}

}  // namespace

BatchProgress start_transfer_progress(TransferProgressSpec spec) {
    BatchProgress p;
    p.source = std::move(spec.source);
    p.destination = std::move(spec.destination);
    p.report_path = std::move(spec.report_path);
    p.manifest_path = std::move(spec.manifest_path);
    p.label = std::move(spec.label);
    p.total = spec.items;
    p.byte_granularity = spec.byte_granularity;
    if (spec.enabled && p.total != 0) {
        std::uint64_t len = std::max<std::uint64_t>(spec.byte_granularity ? spec.bytes : spec.units, 1);
        std::string tpl = spec.byte_granularity
                              ? "{prefix} [{bar:30.green/blue}] {bytes}/{total_bytes} ({bytes_per_sec}, ETA {eta}) {msg}"
                              : "{prefix} [{bar:30.green/blue}] {pos}/{len} parts ({per_sec}, ETA {eta}) {msg}";
        p.bar = std::make_shared<ProgressBar>(std::move(tpl), "{wide_bar} {pos}/{len}", p.label, len);
        set_counts(*p.bar, fmt::format("0/{}", p.total));
        // The items' transfers move it as they go, as a single transfer
        // moves its own bar.
        if (spec.batch_bar) spec.batch_bar->attach(p.bar);
    }
    return p;
}

namespace {

void item_done(BatchProgress& p) {
    ++p.done;
    if (p.bar) set_counts(*p.bar, fmt::format("{}/{}", p.done, p.total));
}

}  // namespace

void progress_item_succeeded(BatchProgress& p, std::uint64_t bytes) {
    ++p.succeeded;
    p.bytes += bytes;
    item_done(p);
}

// The bar steps before the counts replace the item's name in its message, so
// the step is shown with the item that made it.
void progress_item_failed(BatchProgress& p) {
    ++p.failed;
    if (p.bar && !p.byte_granularity) p.bar->inc(1);
    item_done(p);
}

void progress_item_skipped(BatchProgress& p) {
    ++p.skipped;
    if (p.bar && !p.byte_granularity) p.bar->inc(1);
    item_done(p);
}

void progress_add_bytes(BatchProgress& p, std::uint64_t bytes) {
    if (p.bar && p.byte_granularity) p.bar->inc(bytes);
}

void set_transfer_progress_message(BatchProgress& p, std::string_view item) {
    if (!p.bar) return;
    // The item's name, after the counts, is what a narrow terminal cuts first.
    std::string msg = fmt::format("{}/{} ", p.done, p.total);
    const std::size_t from = msg.size();
    msg += progress_item_text(item);
    p.bar->set_message(std::move(msg), from, std::string::npos);
}

void progress_item_finished(BatchProgress& p, ItemEnd end, std::uint64_t size, std::uint64_t units,
                            std::uint64_t shown) {
    const std::uint64_t planned = p.byte_granularity ? size : units;
    const std::uint64_t rest = planned - std::min(shown, planned);
    switch (end) {
        case ItemEnd::Succeeded:
            if (p.bar) p.bar->inc(rest);
            progress_item_succeeded(p, size);
            return;
        case ItemEnd::Skipped:
            if (p.byte_granularity) progress_add_bytes(p, rest);
            else if (p.bar && units > 1) p.bar->inc(units - 1);
            progress_item_skipped(p);
            return;
        case ItemEnd::Failed:
            progress_item_failed(p);
            return;
    }
}

std::string total_bytes_human(std::uint64_t bytes) {
    if (bytes < 1024) return fmt::format("{} B", bytes);
    constexpr std::string_view kPrefixes[] = {"Ki", "Mi", "Gi", "Ti", "Pi", "Ei", "Zi", "Yi"};
    double v = static_cast<double>(bytes) / 1024.0;
    std::size_t u = 0;
    while (v >= 1024.0 && u + 1 < std::size(kPrefixes)) v /= 1024.0, ++u;
    return fmt::format("{:.2f} {}B", v, kPrefixes[u]);
}

nlohmann::json batch_progress_summary(const BatchProgress& p) {
    auto opt = [](const std::optional<std::string>& s) { return s ? nlohmann::json(*s) : nlohmann::json(nullptr); };
    return nlohmann::json{{"source", p.source},
                          {"destination", p.destination},
                          {"succeeded", p.succeeded},
                          {"failed", p.failed},
                          {"skipped", p.skipped},
                          {"total_bytes", p.bytes},
                          {"total_bytes_human", total_bytes_human(p.bytes)},
                          {"report_path", opt(p.report_path)},
                          {"manifest_path", opt(p.manifest_path)}};
}

std::uint64_t progress_units_for_file(std::uint64_t size, bool byte_granularity, bool checkpoint,
                                      std::uint64_t checkpoint_threshold) {
    if (byte_granularity) return std::max<std::uint64_t>(size, 1);
    constexpr std::uint64_t kGiB = 1ull << 30, kMiB = 1ull << 20;
    std::uint64_t part = 0;
    if (size > 5 * kGiB) part = size < 10 * kGiB ? 50 * kMiB : 100 * kMiB;
    else if (checkpoint && size >= checkpoint_threshold) part = 20 * kMiB;
    if (part == 0) return 1;
    return std::max<std::uint64_t>(size / part + (size % part != 0), 1);
}

}  // namespace mirel::zub::transfer
