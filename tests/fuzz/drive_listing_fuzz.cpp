// Fuzz target of the drive listing commands' outside text (see
// scripts/fuzz-drive-listing.sh): find's size, mtime and name filters, cat's
// range and download headers, mkdir -p and crt values, ls options, du's price
// and top-k values and its folding of listed names, the folder listing reply
// kept to the folder asked for with the manifest rows made of it, and the
// dry-run impact count.
// Properties: no crash, hang or sanitizer report, and each reader's own
// promises (stated at each reader).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/agent/storage_cost.hpp"
#include "core/support/csv_parts.hpp"
#include "core/support/outside_entries.hpp"
#include "filaro/domain/client.hpp"
#include "filaro/domain/pipeline.hpp"
#include "filaro/domain/records.hpp"
#include "filaro/handler/entry/plans.hpp"
#include "filaro/handler/listing/cat.hpp"
#include "filaro/handler/listing/du.hpp"
#include "filaro/handler/listing/find.hpp"
#include "filaro/handler/listing/listing.hpp"
#include "filaro/handler/listing/namespace_ops.hpp"
#include "filaro/handler/shared/target.hpp"
#include "mutation_loop.hpp"
#include "support/csv_cells.hpp"

using namespace mirel::filaro;
using fuzz::has_control;
using fuzz::require;
using fuzz::split;

namespace {

// The two ends of the int64 range are the values hostile sizes and times are pushed to, and kMax
// also caps unsigned bounds before they are cast to a signed size.
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// A number out of hostile text: the edges of int64 by name, else what
// strtoll makes of it (saturating).
std::int64_t number(const std::string& s) {
    // Without these two names strtoll would read "min" and "max" as 0, since neither holds a
    // digit. Spelled this way, a short seed reaches the edge exactly.
    if (s == "min") return kMin;
    if (s == "max") return kMax;
    // Text after the digits is ignored and text without digits gives 0, so "12ab" becomes 12 and
    // an empty field becomes 0. No input is refused here.
    return std::strtoll(s.c_str(), nullptr, 10);
}

// Keeps an absent option apart from an empty one: a field of just \x1f, or an index past the end,
// is absent, while an empty field is a value that was given but holds nothing.
std::optional<std::string> opt(const std::vector<std::string>& parts, std::size_t i) {
    if (i >= parts.size() || parts[i] == "\x1f") return std::nullopt;
    return parts[i];
}

// Fields: size filter, mtime filter, name pattern, name, size, time, now.
void filters(std::string_view text) {
    auto p = split(text, '\x1e');
    // Short input is padded with empty fields and extra fields are dropped, so the fixed indexes
    // below stay in range.
    p.resize(7);
    if (auto f = parse_size_filter(p[0])) {
        (void)size_matches(*f, number(p[4]));
        // The bound is unsigned but a size is signed, so the probe is capped at kMax. A bound that
        // fits must match itself under each comparison. A bound of 2^63 is probed with 2^63-1,
        // which lies below it, so only AtMost may match.
        require(size_matches(*f, static_cast<std::int64_t>(std::min<std::uint64_t>(f->bytes, kMax))) ==
                    (f->bytes <= static_cast<std::uint64_t>(kMax) || f->cmp == Comparison::AtMost),
                "a size matches its own bound");
    }
    if (auto f = parse_mtime_filter(p[1])) {
        // An age of 0 is allowed, a unit of 0 is not.
        require(f->age_ms >= 0 && f->unit_ms > 0, "an accepted age is not negative");
        const std::int64_t t = number(p[5]), now = number(p[6]);
        const bool m = mtime_matches(*f, t, now);
        // Checks one direction only: a match implies a time above 0, whatever now is. A file with
        // a valid time may still fail the filter, and that is no error.
        require(!m || t > 0, "a file without a time never matches");
    }
    (void)glob_match(p[2], p[3]);
    // This holds for patterns with stars too, because a star in the pattern can take the star in
    // the text: "a*b" matches "a*b".
    require(glob_match(p[2], p[2]), "a pattern matches its own text");
    // The lone star must also take an empty name and one with slashes, such as "a/b/c.pdf". In the
    // second test the star takes the "x", and stars within the name act as pattern characters that
    // match themselves.
    require(glob_match("*", p[3]) && glob_match("*" + p[3], "x" + p[3]), "a leading star matches any head");
}

// A header list: lines "name:value".
mirel::net::HeaderList headers_of(std::string_view text) {
    mirel::net::HeaderList h;
    for (const auto& line : split(text, '\n')) {
        // The split is at the first colon, so a value may hold further colons. Nothing is trimmed:
        // "X: y" keeps the blank before y, and a trailing carriage return stays in the value.
        auto colon = line.find(':');
        // A line without a colon has no name to file it under and is skipped.
        if (colon == std::string::npos) continue;
        h.emplace_back(line.substr(0, colon), line.substr(colon + 1));
    }
    return h;
}

// First line: a --range value; the rest: the reply's headers.
void range(std::string_view text) {
    auto nl = text.find('\n');
    // Without a newline nl is npos, and substr then takes the whole text as the range value.
    const std::string value(text.substr(0, nl));
    const std::string r = normalize_filaro_range(value);
    require(r.starts_with("bytes="), "a range starts with bytes=");
    // Six characters is "bytes=" alone, which is what may be left of a blank value.
    require(r.size() == 6 || (r.back() != ' ' && r.back() != '\t'), "a range ends trimmed");
    // A range holding a line break or NUL may come out of the normalizing step, but then no
    // headers may be built from it. The view is given its length of 3 because a plain literal
    // would end at the NUL.
    if (download_request_headers(r, std::nullopt))
        require(r.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos, "a sent range holds no line break");
    if (nl == std::string_view::npos) return;
    const auto info = parse_file_headers(200, headers_of(text.substr(nl + 1)));
    // The checksum may be armed only when a nonzero hash was read and the reply has no content
    // range, since a part of a file can't be held against the checksum of the whole.
    require(!info.crc_armed() || (info.hash_crc64_ecma != 0 && !info.content_range), "the check is armed soundly");
    // headers_of splits at newlines, so a carriage return is the break that can really arrive
    // here, for example from a line ending in "\r\n".
    for (const auto& [k, v] : info.meta.headers) require(v.find_first_of("\r\n") == std::string::npos, "no line break");
}

// Fields: folder path, owner id, login user, instance, space, uri.
void names(std::string_view text) {
    auto p = split(text, '\x1e');
    // Missing fields are padded with \x1f so that opt reads them as absent. Where a field is used
    // as a number instead, the padding reads as 0.
    p.resize(6, "\x1f");
    for (bool parents : {false, true}) {
        std::size_t count = 0;
        std::string last;
        // With parents set, "//a//b//" must yield "a" and then "a/b". Without it, the callback
        // gets the path once and unchanged, even when it is empty.
        each_mkdir_prefix(p[0], parents, [&](const std::string& prefix) {
            if (!parents) {
                require(prefix == p[0], "without -p the path alone");
            } else {
                require(!prefix.empty() && !prefix.starts_with('/') && !prefix.ends_with('/') &&
                            prefix.find("//") == std::string::npos,
                        "a prefix has no empty segment");
                // Parents have to come before their children, because a folder can only be made
                // inside one that is already there. The added slash stops "ab" from passing as an
                // extension of "a".
                require(last.empty() || prefix.starts_with(last + "/"), "each prefix extends the last");
                last = prefix;
            }
            // The 64th call returns false, so the walk must end there with count at 64. This tests
            // early stopping as well as bounding the work on long paths.
            return ++count < 64;  // the caller stops at its first failure
        });
        std::size_t segments = 0;
        for (const auto& s : split(p[0], '/')) segments += !s.empty();
        // Empty pieces between slashes don't count as segments, so a path of 4000 slashes gives no
        // call with parents set. The cap of 64 mirrors the callback's stop.
        require(count == (parents ? std::min<std::size_t>(segments, 64) : 1), "a folder per segment");
    }
    cli::CreateArgs a;
    a.owner_id = opt(p, 1);
    a.path = opt(p, 5);
    a.instance = opt(p, 3);
    a.space = opt(p, 4);
    // Both login kinds are tried on the same arguments. A refused request, or one without an owner
    // id, passes; only an id that is really present is held to the promise.
    for (bool oauth : {false, true}) {
        if (auto in = build_create_space_request("i", "s", a, oauth, opt(p, 2))) {
            if (in->owner_id) {
                const auto& id = *in->owner_id;
                // The emptiness test comes first because back() on an empty string is undefined.
                // The first search returns 0 only if the leading character is a blank, so npos
                // passes.
                require(!id.empty() && id.find_first_of(" \t\r\n\v\f") != 0 &&
                            std::string_view(" \t\r\n\v\f").find(id.back()) == std::string_view::npos,
                        "an owner id is trimmed and not empty");
            }
        }
    }
    (void)parse_crt_target(a);
    cli::DeleteArgs d;
    // Only the shared target options are copied through the base reference; the delete command's
    // other fields keep their defaults.
    static_cast<cli::TargetOptions&>(d) = a;
    if (auto t = validate_del_target(d)) require(!t->target.instance.empty(), "del names an instance");
    cli::LsArgs ls;
    static_cast<cli::TargetOptions&>(ls) = a;
    // The group type is left out only when the owner field is given and empty. A missing field was
    // padded with \x1f and so counts as set.
    ls.owner_type = p[1].empty() ? std::nullopt : std::optional(cli::OwnerType::Group);
    for (bool oauth : {false, true}) (void)validate_ls_options(ls, oauth);
    const std::int64_t keys = number(p[2]);
    // Clamping keeps the sign where a plain narrowing cast could wrap: 2147483648 becomes
    // INT32_MAX rather than a negative number.
    const auto max_keys = static_cast<std::int32_t>(std::clamp<std::int64_t>(keys, INT32_MIN, INT32_MAX));
    require(validate_max_keys(max_keys).has_value() == (max_keys > 0), "max-keys above 0");
    const auto collected = static_cast<std::int32_t>(std::clamp<std::int64_t>(number(p[3]), INT32_MIN, INT32_MAX));
    const auto page = next_page_size(collected, max_keys);
    require(page <= 1000, "a page asks for at most 1000");
    // A page of 0 would leave a listing that still wants entries without progress. With 5
    // collected of 7 wanted, the page must lie between 1 and 1000. A negative count, or a limit
    // already reached, is exempt.
    require(collected < 0 || collected >= max_keys || page > 0, "a page asks for what is still wanted");
}

// Cells that are missing become empty text or 0, so a record of a path alone is still a file.
// Negative sizes and times are kept as they are, for the code under test to handle.
FileInfo file_of(const std::vector<std::string>& f) {
    FileInfo i;
    i.file_path = f.size() > 0 ? f[0] : "";
    i.size = f.size() > 1 ? number(f[1]) : 0;
    i.storage_class = f.size() > 2 ? f[2] : "";
    i.updated_at = f.size() > 3 ? number(f[3]) : 0;
    i.etag = f.size() > 4 ? f[4] : "";
    return i;
}

// Compares against the room left before adding, so the sum itself can't wrap. With a at the
// maximum and b at 1, a exceeds maximum - 1 and the result stays at the maximum.
std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// Records split at '\x1e'. The first: prices split at '\x1d', then top-k,
// root, max depth; every other: a file (path, size, class, time, etag at
// '\x1d').
void du(std::string_view text) {
    auto recs = split(text, '\x1e');
    // The first record is cut at \x1f, one level above the \x1d that parts the prices, so the
    // price list arrives as a single cell. Reading recs[0] relies on split giving at least one
    // piece for empty text.
    auto head = split(recs[0], '\x1f');
    head.resize(4);
    auto prices = mirel::parse_storage_prices(split(head[0], '\x1d'));
    // A refused price list doesn't end the run; the folding below is still checked, only the cost
    // estimate is left out.
    if (prices)
        for (const auto& [k, v] : *prices) require(std::isfinite(v) && v >= 0, "a price is finite, not negative");
    const std::int64_t k = number(head[1]);
    // A negative number is mapped to 2^63, a value above the int64 range, to try the upper end of
    // the unsigned parameter. If the value is refused, folding goes on with 10.
    auto top = validate_filaro_du_top_k(k < 0 ? std::uint64_t{1} << 63 : static_cast<std::uint64_t>(k));
    const std::size_t top_k = top ? *top : 10;
    std::optional<std::uint32_t> depth;
    // An empty field means no depth is passed, which differs from depth 0. The mask keeps the
    // value within 0 to 255, so 256 becomes 0 and -1 becomes 255.
    if (!head[3].empty()) depth = static_cast<std::uint32_t>(number(head[3]) & 0xff);
    // Two accumulators with the same top-k share the records so that the merge is tested along
    // with the folding.
    auto a = new_filaro_du_stats(top_k), b = new_filaro_du_stats(top_k);
    std::uint64_t files = 0, bytes = 0;
    for (std::size_t i = 1; i < recs.size(); ++i) {
        const FileInfo f = file_of(split(recs[i], '\x1d'));
        // Odd records go to a and even ones to b. The merged result must equal what counting in
        // one pass gives.
        du_fold_entry(i % 2 ? a : b, f, "i", "s", head[2], depth);
        // Each third record's path is also added as a folder. It must not raise the file count or
        // the row count checked below.
        if (i % 3 == 0) du_add_folder(i % 2 ? a : b, f.file_path);
        ++files;
        // A negative size adds 0. Saturated sums of non-negative numbers don't depend on grouping:
        // four files of 2^63-1 give 2^64-2 in each accumulator, and the merge caps at 2^64-1, as
        // the running sum here does.
        bytes = sat_add(bytes, f.size > 0 ? static_cast<std::uint64_t>(f.size) : 0);
    }
    merge_filaro_du_stats(a, std::move(b));
    require(a.count == files, "every file counted");
    require(a.total_bytes == bytes, "the total is the sum of the sizes (saturated)");
    require(a.largest.size() <= top_k && a.oldest.size() <= top_k, "samples at most top-k");
    // The four buckets must be present even when no file was folded in.
    require(a.size_histogram.size() == 4, "four size buckets");
    std::uint64_t in_buckets = 0, by_class = 0;
    for (const auto& [key, v] : a.size_histogram) in_buckets += v.count;
    for (const auto& [key, v] : a.storage_classes) by_class += v.count;
    // A file with an empty or unknown storage class must still land under some class, or the
    // second sum would fall short.
    require(in_buckets == files && by_class == files, "each file in one bucket and one class");
    for (const auto& [key, v] : a.directories) require(!key.empty(), "a depth key is not empty");
    // A file without an extension needs a key that is not empty, and a slash in the key would mean
    // a dot in a folder name was taken for the start of an extension.
    for (const auto& [key, v] : a.file_types) require(!key.empty() && key.find('/') == std::string::npos, "ext");
    for (const auto& s : a.oldest) require(s.time_ms && *s.time_ms > 0, "an oldest sample has a time");
    if (prices) {
        // The top-k number doubles as the third argument, with negatives raised to 0. The replace
        // handler is needed because names may hold invalid UTF-8, on which a strict dump throws.
        const auto cost = du_cost_estimate(a, *prices, std::max<std::int64_t>(number(head[1]), 0));
        (void)cost.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    // The rows are moved out of the statistics, so this comes after the other checks on a. The
    // totals are rebuilt from the rows and must agree with the folded count.
    auto listing = FilaroListing::with_totals(std::move(a.rows));
    require(listing.count == files, "a row per file");
}

// A ListFiles reply body, the listed folder after a first '\x1e'; or, when
// the body does not start with '{', files (path, size, etag, type, crc at
// '\x1d') split at '\x1e' with the listed folder first, so hostile cells
// reach the rows whether or not they would survive the JSON reader.
void reply(std::string_view text) {
    std::optional<ListFilesOutput> page;
    std::string prefix;
    if (text.starts_with('{')) {
        auto sep = text.find('\x1e');
        // Without a separator the folder is empty, which means nothing is dropped as outside and
        // the checks on that are skipped.
        prefix = sep == std::string_view::npos ? "" : text.substr(sep + 1);
        auto decoded = decode_reply<ListFilesOutput>(text.substr(0, sep));
        // Refusing a malformed body is a valid outcome, so the run ends here without a failure.
        if (!decoded) return;
        page = std::move(*decoded);
    } else {
        auto recs = split(text, '\x1e');
        prefix = recs[0];
        page.emplace();
        for (std::size_t i = 1; i < recs.size(); ++i) {
            auto f = split(recs[i], '\x1d');
            f.resize(5);
            FileInfo info;
            info.file_path = f[0];
            info.size = number(f[1]);
            info.etag = f[2];
            info.file_type = f[3];
            // A checksum uses the full unsigned range, which number would cut off at the int64
            // maximum. Here 18446744073709551615 is kept exactly.
            info.hash_crc64_ecma = std::strtoull(f[4].c_str(), nullptr, 10);
            page->files.push_back(std::move(info));
            // Each fourth file is listed as a folder under the same name too, so that folder
            // entries among the files collide with folders already listed.
            if (i % 4 == 0) page->folders.push_back({f[0], 0});
        }
    }
    // What the reply names outside the folder asked for goes first: only a
    // path under it, or the folder itself, stays, and every other is counted.
    if (!prefix.empty()) {
        // Dropping works in place, so a copy is kept to work out independently which entries
        // should stay.
        const ListFilesOutput all = *page;
        // The counter keeps running over earlier inputs, so only its difference across the call
        // says how many entries were dropped.
        const std::uint64_t dropped_before = mirel::support::outside_entries();
        drop_listed_outside(*page, prefix);
        // Covers the folder named without its slash: for the prefix "d/", the name "d" doesn't
        // start with it yet is the folder itself. For files this counts only with a folder entry;
        // a plain file "d" is outside.
        auto itself = [&](const std::string& name) { return prefix.ends_with('/') && name + "/" == prefix; };
        std::size_t files = 0, folders = 0;
        for (const auto& f : all.files) files += f.file_path.starts_with(prefix) || (is_folder_entry(f) && itself(f.file_path));
        for (const auto& f : all.folders) folders += f.folder.starts_with(prefix) || itself(f.folder);
        // The count alone could hide a swap of an inside entry for an outside one. Together with
        // the two loops below it shows that nothing inside was lost and nothing outside was kept.
        require(page->files.size() == files && page->folders.size() == folders, "every entry inside stays");
        for (const auto& f : page->files)
            require(f.file_path.starts_with(prefix) || (is_folder_entry(f) && itself(f.file_path)),
                    "no file outside the folder stays");
        for (const auto& f : page->folders)
            require(f.folder.starts_with(prefix) || itself(f.folder), "no folder outside the folder stays");
        require(mirel::support::outside_entries() - dropped_before ==
                    all.files.size() + all.folders.size() - files - folders,
                "every entry dropped is counted");
    }
    // Taken after the dropping and before the rows are built, since building may move or remove
    // entries but must not add to their sum.
    const std::size_t before = page->files.size() + page->folders.size();
    // Folders made from markers are appended after the listed ones, so this index parts the two
    // groups in the check below.
    const std::size_t listed_folders = page->folders.size();
    build_file_listing_rows(page->files, page->folders, prefix);
    // A marker becomes a folder once, never the listed folder itself.
    {
        // Names are compared without trailing slashes, so "a", "a/" and "a//" count as one folder
        // and "/" becomes empty.
        auto trimmed = [](std::string s) {
            while (s.ends_with('/')) s.pop_back();
            return s;
        };
        const std::string self = trimmed(prefix);
        std::set<std::string> known;
        // Listed folders may repeat or name the folder itself and are not checked, but their names
        // go into the set. A marker "d" after a listed "d/" would therefore fail as not fresh.
        for (std::size_t i = 0; i < page->folders.size(); ++i) {
            const std::string name = trimmed(page->folders[i].folder);
            const bool fresh = known.insert(name).second;
            if (i >= listed_folders) require(!name.empty() && name != self && fresh, "a marker folder is new");
        }
    }
    // A marker that turns into a folder leaves the files and joins the folders, so the sum stays
    // equal; a duplicate may vanish and lower it.
    require(page->files.size() + page->folders.size() <= before, "no entry made up");
    for (const auto& f : page->files) require(!is_folder_entry(f), "no folder left among the files");
    for (const auto& f : page->files) {
        (void)serialize_file_info(f).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        auto row = remote_file_row("find", f, "i", "s");
        require(row.size == (f.size < 0 ? 0 : static_cast<std::uint64_t>(f.size)), "a size never below 0");
        // Values that are absent become empty cells, so the row keeps seven columns and the
        // comparison below stays aligned.
        const std::vector<std::string> cells{"qo-filaro find", row.operation, row.source, row.destination.value_or(""),
                                             std::to_string(row.size), row.etag.value_or(""),
                                             row.crc64 ? std::to_string(*row.crc64) : std::string()};
        std::string line = mirel::csv_line(cells);
        require(line.ends_with('\n'), "a row ends its line");
        // The line end is not part of the last cell and has to go before splitting. The comparison
        // then shows that commas, quotes and line breaks inside names survive the quoting.
        line.pop_back();
        require(mirel::test::split_csv(line) == cells, "a manifest row reads back cell for cell");
    }
}

// Sizes split at ',', then the folder count and whether folders are items.
void plan(std::string_view text) {
    auto p = split(text, '\x1e');
    p.resize(3);
    PlanTreeListing l;
    std::uint64_t bytes = 0;
    std::size_t n = 0;
    for (const auto& s : split(p[0], ',')) {
        const std::int64_t v = number(s);
        l.file_sizes.push_back(v);
        // Only the first 10000 sizes go into the expected bytes, matching the preview limit
        // checked below. Negative sizes add 0.
        if (n++ < 10000) bytes = sat_add(bytes, v > 0 ? static_cast<std::uint64_t>(v) : 0);
    }
    // The clamp bounds memory for hostile counts, yet 20000 still goes well past the preview
    // limit.
    l.folders.assign(static_cast<std::size_t>(std::clamp<std::int64_t>(number(p[1]), 0, 20000)), "f/");
    auto i = count_plan_impact(l, !p[2].empty(), p[2] == "d");
    // The expected sum takes no account of folders, so when they count as items they must neither
    // add bytes nor use up the preview ahead of the files.
    require(i.affected_bytes == bytes, "bytes of the counted files, saturated");
    require(i.affected_objects <= 10000, "at most the preview");
    // Unlike the affected count, the scanned count is not capped. Folders are in it only when the
    // last field is not empty.
    require(i.scanned_count == l.file_sizes.size() + (p[2].empty() ? 0 : l.folders.size()), "all scanned");
}

}  // namespace

int main(int argc, char** argv) {
    // The first is the largest int64 value, the second is beyond 64 bits, signed or unsigned, and
    // so tests overflow in each parser it reaches.
    const std::string big = "9223372036854775807", huge = "99999999999999999999999";
    // Literals are broken up after \x1e where the next character is a hex digit. A hex escape
    // takes in as many hex digits as follow, so "\x1e0" would be read as one escape. Keep the
    // breaks when changing seeds.
    const std::vector<std::string> filter_seeds = {
        "+1KB\x1e-7d\x1e*.pdf\x1e" "a/b/c.pdf\x1e" "2048\x1e" "1700000000000\x1e" "1800000000000",
        "0\x1e" "0\x1e*\x1e\x1e" "0\x1e" "0\x1e" "0",
        "18014398509481984T\x1e" "106751991167d\x1e" "a*b*c\x1e" "a-x-b-y-c\x1e" "max\x1e" "1\x1e" "0",
        "-16777215TB\x1e+9223372036854775s\x1e**\x1e\x1e" "min\x1e" "max\x1e" "min",
        "+" + huge + "\x1e-" + huge + "h\x1e" + std::string(300, '*') + "\x1e" + std::string(3000, 'a') + "\x1e" + big +
            "\x1e" + big + "\x1e" + big,
        "1GiB\x1e" "9223372036854775d\x1e\xff*\xc3\x1e\xff\xc3\xa9\x1e-1\x1e-1\x1e" "1",
        "1\x01" "b\x1e" "1 d\x1e*\x01*\x1e\x01\x02\x1e" "1\x1e" "1\x1e" "0",
        "0\x1e" "9223372036854775s\x1e*\x1e\x1e" "0\x1e" "1\x1e" "0"};
    const std::vector<std::string> range_seeds = {
        "0-99\ncontent-length:100\nx-zqd-file-hash-crc64-ecma:123",
        "  bytes=5-  \nx-zqd-file-size:18446744073709551616\ncontent-range:bytes 0-1/2",
        "\r\n\x7f:\xff",
        "bytes=1-2\r\nX: y\nx-zqd-file-size:-9223372036854775808\nx-zqd-meta-x-zqd-meta-a:\x01",
        "\t\nx-zqd-file-hash-crc64-ecma:+18446744073709551615\nx-zqd-file-updated-at:9223372036854775808",
        std::string(5000, ' ') + "\nx-zqd-meta-" + std::string(2000, 'k') + ":v\nx-zqd-file-is-folder:true"};
    const std::vector<std::string> name_seeds = {
        "a/b/c\x1eo-1\x1euser-1\x1ei\x1es\x1e" "filaro://i/s",
        "//a//b//\x1e  \x1e \t\x1e\x1f\x1e\x1f\x1e" "filaro://i",
        std::string(4000, '/') + "\x1e\x01\x1e" "2147483648\x1e" "-2147483649\x1e" "x\x1e" "filaro://" +
            std::string(300, 'a'),
        "\xff/\xc3\xa9/\x01\x1e\x0b x \x0c\x1e" "0\x1e" "999\x1e\x1f\x1e" "filaro://i/s/../x",
        "a\x1e\x1e" "1000\x1e" "min\x1e" "sp\x1e\x1f", "\x1e\x1emax\x1emax\x1e\x1e" "filaro://i//"};
    // Several sizes come in pairs one byte apart, such as 1024 and 1025 or 1048576 and 1048577, so
    // that a limit off by one puts a file in the wrong place.
    const std::vector<std::string> du_seeds = {
        "standard=0.2\x1d" "IA=1e-1\x1f" "10\x1f" "docs\x1f" "1\x1e" "docs/a/b.txt\x1d" "1024\x1d\x1d" "5\x1e"
        "docs/c.TXT\x1d" "1025\x1dia\x1d" "1",
        "=1\x1dX=1e308\x1d" "a=-0\x1f" "0\x1f\x1f\x1e" "x/.\x1dmax\x1d" "deep\x1dmax\x1e" "y\x1dmax\x1d\x1dmin\x1e"
        "z\x1dmax\x1d\x1d" "1\x1e" "w\x1dmax",
        "p=1e-400\x1d" "q=.5\x1dr=5.\x1ds=1e\x1f" "1001\x1f/\x1f" "255\x1e\xff.\xc3\x1d" "104857600\x1e"
        "a//b/c\x1d" "104857601\x1d\x01\x1d-5",
        "\x1f" "2\x1f" "x/\x1f" "0\x1e" "x/" + std::string(2000, '/') + "y.z\x1d" "1048576\x1e" +
            std::string(3000, '.') + "\x1d" "1048577\x1d" "STANDARD\x1d" "7776000001",
        "A=1\x1d" "A=2\x1d" "a=" + huge + "\x1f-1\x1f\x1f\x1e\x1e\x1e"};
    const std::vector<std::string> reply_seeds = {
        R"j({"Files":[{"FilePath":"a.txt","Size":5,"Etag":"\"e\"","HashCrc64Ecma":7},{"Path":"d/","Type":"folder"}],)"
        R"("Folders":[{"Folder":"d/"}],"NextMarker":"m","IsTruncated":true})j" "\x1e" "d/",
        R"j({"files":[{"path":"=HYPERLINK(\"x\")","size":-1,"etag":"a,b\r\nc"},{"file_path":"\u0001\n,\"","type":"FOLDER"}]})j",
        R"j({"Files":[{"FilePath":"x","Size":9223372036854775807,"HashCrc64Ecma":18446744073709551615,"Etag":"@+-="}]})j",
        R"j({"Files":[{"FilePath":"x","Size":9223372036854775808}],"Folders":null,"IsTruncated":"yes"})j",
        R"j({"Files":[{"FilePath":"\ud800","Size":1e3,"Meta":{"k":"\u0000"}}],"Folders":[{"Folder":"/"}]})j" "\x1e/",
        R"j({"Files":[{"Path":"a/"},{"Path":"a"},{"Path":"a//"},{"Type":"Folder","Path":"b"}],"Folders":[{"Folder":"a"}]})j"
        "\x1e" "a",
        "d/\x1e=HYPERLINK(\"x\")\x1d-1\x1d@SUM(A1)\x1d" "file\x1e" "d/\xff\xc3\x1dmax\x1d\"\"\r\n,\x1d\x1d"
        "18446744073709551615\x1e+cmd|' /C calc'!A0\x1dmin\x1d\x01\x7f\x1d" "FOLDER\x1e" "d//\x1d" "0\x1d\x1d\x1d" "1",
        "\x1e\x1e\x1e/\x1e//\x1e" + std::string(3000, '"') + "\x1d" + big + "\x1d" + std::string(3000, ',')};
    // The last seed's 10001 commas make 10002 empty sizes, just past the preview limit. In the
    // second, three int64 maxima already saturate the sum, and the negative values after them add
    // nothing.
    const std::vector<std::string> plan_seeds = {
        "1,2,3\x1e" "5\x1e" "d", big + "," + big + "," + big + ",-1,min\x1e" "0\x1e",
        "max,max,max,max\x1e" "20000\x1ex", std::string(10001, ',') + "\x1e" "1\x1e" "d"};
    // A new reader needs an entry here with its name, function and seeds. The character string
    // includes the separators the readers split at, so one that splits at a new character needs it
    // added there.
    return fuzz::run_readers(argc, argv,
                             {{"filters", {filters, filter_seeds}},
                              {"range", {range, range_seeds}},
                              {"names", {names, name_seeds}},
                              {"du", {du, du_seeds}},
                              {"reply", {reply, reply_seeds}},
                              {"plan", {plan, plan_seeds}}},
                             "+-*/.,:=\"{}[]\\0123456789eEKkMGTBbdhmsIiAaxyz \t\r\n\x1d\x1e\x1f\x01\x7f\xff\xc3\xa9",
                             65536);
}
