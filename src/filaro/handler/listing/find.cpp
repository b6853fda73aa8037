/*
 * Finds the files under a drive folder that pass a name pattern, a size filter and an age filter,
 * and reports them as JSON and as manifest rows. filaro_find parses the filters first, then
 * walk_folder_files goes through the tree with a stack of prefixes and passes files to a callback
 * that tests and records them. list_folder_level does the paging for one folder and returns its
 * child prefixes. It and walk_start_prefix keep no state between calls and also serve the walk of
 * du, which runs levels as separate tasks.
 */
#include "filaro/handler/listing/find.hpp"

#include <chrono>
#include <limits>
#include <set>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/agent/envelope.hpp"
#include "core/support/ascii.hpp"
#include "core/support/utf8.hpp"
#include "filaro/domain/errors.hpp"
#include "filaro/domain/operations.hpp"
#include "filaro/handler/listing/listing.hpp"
#include "filaro/handler/shared/context.hpp"
#include "filaro/handler/shared/output.hpp"
#include "filaro/handler/shared/progress.hpp"
#include "filaro/handler/shared/router.hpp"

namespace mirel::filaro {

using nlohmann::json;

namespace {

// Changes ASCII letters only; the bytes of other UTF-8 characters pass through untouched.
std::string lower(std::string_view s) {
    std::string out(s);
    for (auto& ch : out)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    return out;
}

// The leading sign (the very first character only), then the rest trimmed of
// white space: decimal digits and the unit after them, trimmed and lowered.
// False when there are no digits or the number overflows.
bool split_number(std::string_view text, Comparison& cmp, std::uint64_t& n, std::string& unit) {
    cmp = Comparison::Exactly;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        cmp = text.front() == '+' ? Comparison::AtLeast : Comparison::AtMost;
        // Only one sign is taken, so "+-5" finds no digits and fails, while "+ 5 MB" gives
        // AtLeast, 5 and "mb".
        text.remove_prefix(1);
    }
    text = utf8::trim(text);
    std::size_t i = 0;
    n = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        const std::uint64_t d = static_cast<std::uint64_t>(text[i] - '0');
        // Tested before multiplying, since an unsigned overflow would wrap unnoticed. With n at
        // 1844674407370955161 a further digit 5 just fits the 64-bit maximum, and 6 is refused.
        if (n > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return false;
        n = n * 10 + d;
        ++i;
    }
    if (i == 0) return false;
    // Whatever follows the digits becomes the unit, so "1.5gb" yields 1 and ".5gb", which the
    // callers refuse as an unknown unit.
    unit = lower(utf8::trim(text.substr(i)));
    return true;
}

// Dividing the maximum by b finds the overflow without causing it. On false, out is left as it
// was.
bool checked_mul(std::uint64_t a, std::uint64_t b, std::uint64_t& out) {
    if (b != 0 && a > std::numeric_limits<std::uint64_t>::max() / b) return false;
    out = a * b;
    return true;
}

}  // namespace

// Units are powers of 1024 whichever spelling is used: "+10KB" and "+10kib" both become AtLeast
// 10240 bytes. A number without a unit is bytes.
Result<FilaroSizeFilter> parse_size_filter(std::string_view text) {
    auto bad = [&] {
        return fail(CliError::validation(
            fmt::format("invalid --size filter '{}': expected [+|-]<number>[B|KB|MB|GB|TB]", text)));
    };
    FilaroSizeFilter f;
    std::uint64_t n = 0;
    std::string unit;
    if (!split_number(text, f.cmp, n, unit)) return bad();
    std::uint64_t mult = 0;
    if (unit.empty() || unit == "b") mult = 1;
    else if (unit == "k" || unit == "kb" || unit == "kib") mult = 1ULL << 10;
    else if (unit == "m" || unit == "mb" || unit == "mib") mult = 1ULL << 20;
    else if (unit == "g" || unit == "gb" || unit == "gib") mult = 1ULL << 30;
    else if (unit == "t" || unit == "tb" || unit == "tib") mult = 1ULL << 40;
    else return bad();
    // The product must fit 64 bits too: 16777215t passes, 16777216t is exactly 2^64 and is
    // refused.
    if (!checked_mul(n, mult, f.bytes)) return bad();
    return f;
}

// Turns "+7d" into AtLeast with an age of 604800000 ms and a unit of 86400000 ms. A number without
// a unit is seconds, and "m" is minutes.
Result<FilaroMtimeFilter> parse_mtime_filter(std::string_view text) {
    auto bad = [&] {
        return fail(CliError::validation(fmt::format(
            "invalid --mtime filter '{}': expected [+|-]<number>[s|m|h|d] or <number>[s|m|h|d]", text)));
    };
    FilaroMtimeFilter f;
    std::uint64_t n = 0;
    std::string unit;
    if (!split_number(text, f.cmp, n, unit)) return bad();
    // A leading "+" asks for older files, "-" for newer ones.
    struct Unit {
        std::string_view name;
        std::int64_t ms;
    };
    static constexpr Unit kUnits[] = {
        {"", 1000},        {"s", 1000},         {"sec", 1000},      {"secs", 1000},        {"second", 1000},
        {"seconds", 1000}, {"m", 60000},        {"min", 60000},     {"mins", 60000},       {"minute", 60000},
        {"minutes", 60000}, {"h", 3600000},     {"hr", 3600000},    {"hrs", 3600000},      {"hour", 3600000},
        {"hours", 3600000}, {"d", 86400000},    {"day", 86400000},  {"days", 86400000},
    };
    bool found = false;
    for (const auto& u : kUnits)
        if (unit == u.name) {
            // The unit is kept beside the age because an exact match accepts a window one unit
            // wide.
            f.unit_ms = u.ms;
            found = true;
            break;
        }
    if (!found) return bad();
    std::uint64_t age = 0;
    // The age must also fit a signed 64-bit value, as mtime_matches subtracts it from a signed
    // time.
    if (!checked_mul(n, static_cast<std::uint64_t>(f.unit_ms), age) ||
        age > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return bad();
    f.age_ms = static_cast<std::int64_t>(age);
    return f;
}

// Matches case-sensitively against the whole text, and a star also spans slashes. Without a star
// the pattern may stand anywhere: "log" matches old/log/x. With one, both ends are anchored:
// "*.txt" matches a/b.txt but not a/b.txt.bak.
bool glob_match(std::string_view pattern, std::string_view text) {
    if (pattern == "*") return true;
    if (pattern.find('*') == std::string_view::npos) return text.find(pattern) != std::string_view::npos;
    // The literal pieces between stars, empty ones included: "*.txt" gives "" and ".txt". A star
    // is certain here, so there are at least two pieces and the first and last are different ones.
    std::vector<std::string_view> pieces;
    for (std::size_t s = 0;;) {
        auto star = pattern.find('*', s);
        pieces.push_back(pattern.substr(s, star == std::string_view::npos ? std::string_view::npos : star - s));
        if (star == std::string_view::npos) break;
        s = star + 1;
    }
    const std::string_view first = pieces.front(), last = pieces.back();
    if (!text.starts_with(first)) return false;
    std::size_t pos = first.size();
    for (std::size_t i = 1; i + 1 < pieces.size(); ++i) {
        // Taking the leftmost hit is enough, because it leaves the most text for the pieces after
        // it. An empty piece from "**" matches where it stands.
        auto at = text.find(pieces[i], pos);
        if (at == std::string_view::npos) return false;
        pos = at + pieces[i].size();
    }
    // The length test keeps the last piece from reusing characters already matched: "ab*bc" must
    // not match "abc", where pos is 2 and two more characters are needed.
    return text.size() >= pos + last.size() && text.ends_with(last);
}

bool size_matches(const FilaroSizeFilter& f, std::int64_t size) {
    // A negative size counts as 0, as it does in the reported match.
    const std::uint64_t s = size < 0 ? 0 : static_cast<std::uint64_t>(size);
    switch (f.cmp) {
        case Comparison::AtLeast: return s >= f.bytes;
        case Comparison::AtMost: return s <= f.bytes;
        case Comparison::Exactly: return s == f.bytes;
    }
    return false;
}

bool mtime_matches(const FilaroMtimeFilter& f, std::int64_t t, std::int64_t now) {
    // A file without a usable time matches no age filter, not even "older than".
    if (t <= 0) return false;
    // The limit is the moment age_ms before now, held at the smallest value where the subtraction
    // would overflow.
    const std::int64_t limit =
        now < std::numeric_limits<std::int64_t>::min() + f.age_ms ? std::numeric_limits<std::int64_t>::min()
                                                                  : now - f.age_ms;
    switch (f.cmp) {
        case Comparison::AtMost: return t >= limit;   // newer
        case Comparison::AtLeast: return t <= limit;  // older
        // Exact means the age in whole units: for "2m" and now at 10000000 the limit is 9880000,
        // and times above 9820000 up to 9880000 match, so files from 2 to just under 3 minutes
        // old.
        case Comparison::Exactly: return t <= limit && t > limit - f.unit_ms;
    }
    return false;
}

// The closing slash keeps a walk of logs from taking in logs-old/x. An empty path stays empty and
// means the whole space.
std::string walk_start_prefix(const FilaroTarget& root) {
    return root.path.empty() || root.path.ends_with('/') ? root.path : root.path + "/";
}

// Lists one level page by page, handing files to the callback as pages arrive and returning the
// child prefixes. After a failure the callback has already seen the files of earlier pages, so a
// caller must discard what it gathered.
Result<std::vector<std::string>> list_folder_level(const FilaroClient& c, const FilaroTarget& root,
                                                   const std::string& prefix,
                                                   const std::function<void(FileInfo&&)>& each) {
    std::optional<std::string> marker;
    std::set<std::string, std::less<>> sent;
    std::vector<std::string> children;
    for (;;) {
        auto in = ListFilesInput::make(root.instance, root.space);
        in.limit = 1000;
        // The delimiter makes the service group deeper paths into folders instead of listing the
        // files in them.
        in.delimiter.emplace(1, '/');
        if (!prefix.empty()) in.prefix = prefix;
        in.marker = marker;
        auto page = list_files(c, in);
        if (!page) return fail(filaro_error_to_cli_error(page.error()));
        std::vector<FileInfo> files = std::move(page->files);
        std::vector<FolderInfo> folders = std::move(page->folders);
        build_file_listing_rows(files, folders, prefix);
        for (auto& f : folders) {
            // Children get the closing slash so that they can serve as prefixes for the next level
            // and be compared with this one.
            std::string child = f.folder.ends_with('/') ? f.folder : f.folder + "/";
            // Only folders below this one: a hostile listing cannot send
            // the walk back up or in circles.
            if (child.size() > prefix.size() && child.starts_with(prefix)) children.push_back(std::move(child));
        }
        for (auto& f : files) each(std::move(f));
        // A page that claims to be truncated but names no marker also ends the loop, as there is
        // nothing to continue from.
        if (!page->is_truncated || page->next_marker.empty()) break;
        // A marker already sent, at once or after a round of pages, would
        // list the same pages for ever.
        if (!sent.insert(page->next_marker).second) break;
        marker = page->next_marker;
    }
    return children;
}

// Walks depth first from a stack: with children a/ and b/, everything under b/ comes before a/.
// The first level that fails ends the walk.
Result<void> walk_folder_files(const FilaroClient& c, const FilaroTarget& root,
                               const std::function<void(FileInfo&&)>& each) {
    std::vector<std::string> pending{walk_start_prefix(root)};
    std::set<std::string> visited;
    while (!pending.empty()) {
        std::string prefix = std::move(pending.back());
        pending.pop_back();
        // A folder can be reported on more than one page; without this check its files would reach
        // the callback again.
        if (!visited.insert(prefix).second) continue;
        auto children = list_folder_level(c, root, prefix, each);
        if (!children) return fail(children.error());
        for (auto& ch : *children) pending.push_back(std::move(ch));
    }
    return {};
}

Result<int> filaro_find(const GlobalArgs& g, const FilaroClient& c, const cli::FindArgs& a, FilaroTarget target) {
    if (a.by_name) {
        if (auto r = resolve_target_names(c, target); !r) return fail(r.error());
    }
    const FilaroTarget* t = &target;
    // Filters are parsed before the walk, so a malformed one fails before any folder is listed.
    std::optional<FilaroSizeFilter> size;
    std::optional<FilaroMtimeFilter> mtime;
    if (a.size) {
        auto f = parse_size_filter(*a.size);
        if (!f) return fail(f.error());
        size = *f;
    }
    if (a.mtime) {
        auto f = parse_mtime_filter(*a.mtime);
        if (!f) return fail(f.error());
        mtime = *f;
    }
    // Read once, so that every file is judged against the same moment however long the walk takes.
    const std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    json matches = json::array();
    std::vector<FilaroListingRow> rows;
    auto spinner = start_traversal_spinner("qo-filaro find", format_filaro_uri(*t),
                                           scan_displays(g, a.list_echo, a.progress, stderr_is_terminal()).list_echo);
    // A file must pass all the filters given; one that is absent lets everything through. The name
    // pattern sees the full path, not just the last segment.
    auto walked = walk_folder_files(c, *t, [&](FileInfo&& f) {
        if (a.name && !glob_match(*a.name, f.file_path)) return;
        if (size && !size_matches(*size, f.size)) return;
        if (mtime && !mtime_matches(*mtime, f.updated_at, now)) return;
        const std::uint64_t bytes = f.size < 0 ? 0 : static_cast<std::uint64_t>(f.size);
        // A type that is empty or only white space is reported as "file".
        const bool blank = f.file_type.find_first_not_of(" \t\r\n") == std::string::npos;
        matches.push_back(json{{"etag", f.etag},
                               {"file_path", f.file_path},
                               {"file_type", blank ? std::string("file") : f.file_type},
                               {"is_folder", false},
                               {"size", bytes},
                               {"storage_class", f.storage_class},
                               {"updated_at", f.updated_at}});
        rows.push_back(remote_file_row("find", f, t->instance, t->space));
    });
    spinner.reset();  // cleared before anything else is written
    // A failed walk drops the matches found so far; no partial result or manifest is written.
    if (!walked) return fail(walked.error());
    const auto manifest_path = expand_optional_filaro_path(a.manifest_path);
    auto listing = FilaroListing::with_totals(std::move(rows));
    // The manifest comes before the result, so a failed write is reported as an error and not
    // after a success.
    if (auto r = write_manifest_csv("qo-filaro find", manifest_path, &listing); !r) return fail(r.error());
    Pagination p;
    // Must be read before matches is moved into the data below.
    p.total_returned = matches.size();
    json data{{"manifest_path", manifest_path ? json(*manifest_path) : json(nullptr)},
              {"matches", std::move(matches)},
              {"target", format_filaro_uri(*t)}};
    if (auto r = emit_filaro_result(
            g, to_value(Envelope::make_success("qo-filaro find", std::move(data)).with_pagination(p)),
            std::vector<std::string>{"file_path", "size", "file_type", "updated_at", "is_folder"});
        !r)
        return fail(r.error());
    return 0;
}

void register_filaro_find() {
    register_filaro_high_level<cli::FindArgs>(
        [](const GlobalArgs& g, FilaroCommandContext& ctx, const cli::FilaroCommand& cmd) -> Result<int> {
            auto t = made_target<FilaroTarget>(ctx.target);
            if (!t) return fail(t.error());
            // std::get throws if the command holds other arguments, so this handler must stay
            // registered for FindArgs.
            return filaro_find(g, ctx.client, std::get<cli::FindArgs>(cmd), std::move(*t));
        });
}

}  // namespace mirel::filaro
