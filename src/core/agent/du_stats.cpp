/*
 * Gathers usage statistics file by file and turns them into JSON. A run starts from `new_stats`,
 * folds files in with `add_file`, joins partial results with `merge`, and finally reads the totals
 * through `categories_json` and `cost_estimate`. Both folding paths go through `add_category` and
 * `push_sample`, so the limits on keys and samples hold for partial and joined results alike.
 * Nothing here locks, so a `Stats` must not be changed by two threads at once.
 */
#include "core/agent/du_stats.hpp"

#include <limits>

#include <nlohmann/json.hpp>

#include "core/agent/storage_cost.hpp"
#include "core/support/ascii.hpp"
#include "core/support/bounded_top.hpp"
#include "core/support/saturating.hpp"

namespace mirel::du {

using nlohmann::json;

namespace {

// The value does not fit in 32 bits, so the constant has to stay a 64-bit type.
constexpr std::int64_t kOldSampleMs = 7'776'000'000;  // 90 days

// The comparison puts the preferred sample first: the earliest time for the oldest list, the
// largest size otherwise. A missing time counts as the latest possible one, and ties fall back to
// the name so that equal sizes or times still have a fixed order.
void push_sample(std::vector<Sample>& list, Sample s, std::size_t top_k, bool by_age) {
    push_bounded(list, std::move(s), top_k, [by_age](const Sample& a, const Sample& b) {
        if (by_age) {
            const auto ta = a.time_ms.value_or(std::numeric_limits<std::int64_t>::max());
            const auto tb = b.time_ms.value_or(std::numeric_limits<std::int64_t>::max());
            if (ta != tb) return ta < tb;
        } else if (a.size != b.size) {
            return a.size > b.size;
        }
        return a.name < b.name;
    });
}

}  // namespace

// The limit is tested only for a key not found, so known keys keep growing after the map is full.
// With 1,024 keys present, the first new key creates "(other)" as entry 1,025; later new keys find
// that entry through `try_emplace` and add to it.
void add_category(Categories& m, const std::string& key, Counts c) {
    auto it = m.find(key);
    if (it == m.end()) it = m.try_emplace(m.size() >= kCategoryLimit ? std::string(kOtherCategory) : key).first;
    it->second.count = support::saturating_add(it->second.count, c.count);
    it->second.bytes = support::saturating_add(it->second.bytes, c.bytes);
}

Stats new_stats(std::size_t top_k) {
    Stats s;
    s.top_k = top_k;
    // These names must match the ones `size_bucket` returns. Creating them up front makes an empty
    // bucket show as zero instead of being missing.
    for (auto k : {"0-1K", "1K-1M", "1M-100M", ">100M"}) s.size_histogram[k] = {};
    return s;
}

// Upper bounds are inclusive: 1024 bytes is "0-1K", 1025 is "1K-1M", and 104857600 is still
// "1M-100M".
std::string_view size_bucket(std::uint64_t size) {
    if (size <= 1024) return "0-1K";
    if (size <= 1048576) return "1K-1M";
    if (size <= 104857600) return "1M-100M";
    return ">100M";
}

// Cutting at the last slash first keeps a dot in a directory from counting: "a.d/file" gives
// "(none)", "x/b.TAR.GZ" gives "gz". A trailing dot or slash also gives "(none)", while ".profile"
// gives "profile".
std::string file_type(std::string_view name) {
    auto slash = name.rfind('/');
    std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
    auto dot = last.rfind('.');
    if (dot == std::string_view::npos || dot + 1 == last.size()) return "(none)";
    return ascii::lower(last.substr(dot + 1));
}

std::string storage_class_key(std::string_view storage_class) {
    if (storage_class.empty()) return "STANDARD";
    std::string out(storage_class);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

void add_file(Stats& s, Sample sample, const std::optional<std::string>& directory) {
    const Counts one{1, sample.size};
    s.count += 1;
    s.total_bytes = support::saturating_add(s.total_bytes, sample.size);
    add_category(s.file_types, file_type(sample.name), one);
    if (directory) add_category(s.directories, *directory, one);
    add_category(s.size_histogram, std::string(size_bucket(sample.size)), one);
    sample.storage_class = storage_class_key(sample.storage_class.value_or(""));
    add_category(s.storage_classes, *sample.storage_class, one);
    // The oldest list takes a copy, so this must come before the next line moves the sample away.
    if (sample.time_ms) push_sample(s.oldest, sample, s.top_k, true);
    push_sample(s.largest, std::move(sample), s.top_k, false);
}

// Samples are moved out of `part`, which should not be used afterwards. The limit of `total`
// decides how many are kept, whatever `part` was created with.
void merge(Stats& total, Stats&& part) {
    total.count = support::saturating_add(total.count, part.count);
    total.total_bytes = support::saturating_add(total.total_bytes, part.total_bytes);
    for (const auto& [k, c] : part.file_types) add_category(total.file_types, k, c);
    for (const auto& [k, c] : part.directories) add_category(total.directories, k, c);
    for (const auto& [k, c] : part.size_histogram) add_category(total.size_histogram, k, c);
    for (const auto& [k, c] : part.storage_classes) add_category(total.storage_classes, k, c);
    for (auto& x : part.largest) push_sample(total.largest, std::move(x), total.top_k, false);
    for (auto& x : part.oldest) push_sample(total.oldest, std::move(x), total.top_k, true);
}

json categories_json(const Categories& m, std::string_view count_name) {
    json o = json::object();
    for (const auto& [k, c] : m) o[k] = json{{"bytes", c.bytes}, {std::string(count_name), c.count}};
    return o;
}

json cost_estimate(const Stats& s, const std::map<std::string, double>& prices, std::int64_t now_ms,
                   const CostHints& hints) {
    json by = json::object();
    double total = 0;
    for (const auto& [cls, c] : s.storage_classes) {
        const double gb = static_cast<double>(c.bytes) / 1073741824.0;
        auto it = prices.find(cls);
        const double price = it == prices.end() ? 0.0 : it->second;
        by[cls] = json{{"bytes", c.bytes},
                       {"estimated_cny_month", round4(price * gb)},
                       {"gb", round4(gb)},
                       {"price_cny_per_gb_month", price},
                       {"priced", it != prices.end()}};
        // Sums the unrounded products, so rounding in the class entries does not build up in the
        // total.
        total += price * gb;
    }
    json notes = json::array();
    auto st = s.storage_classes.find("STANDARD");
    if (st != s.storage_classes.end() && st->second.bytes > 0)
        for (const auto& o : s.oldest)
            // The clock is far above the lowest time, so this cannot overflow
            // whatever time a listing claims.
            if (o.time_ms && *o.time_ms < now_ms - kOldSampleMs) {
                notes.push_back(hints.old_standard);
                // One old sample is enough; stopping here keeps the hint from being repeated.
                break;
            }
    if (!hints.unknown_class.empty() && s.storage_classes.count("UNKNOWN")) notes.push_back(hints.unknown_class);
    return json{{"by_storage_class", std::move(by)},
                {"currency", "CNY"},
                {"disclaimer", "估算值，仅包含存储容量单价，不含请求、流量、取回、数据处理等费用；以实际账单为准。"},
                {"estimated_total_cny_month", round4(total)},
                {"period", "month"},
                {"savings_opportunities", std::move(notes)}};
}

}  // namespace mirel::du
