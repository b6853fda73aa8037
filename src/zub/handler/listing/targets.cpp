/*
 * Turns the typed arguments of the storage commands into checked values: targets, copy
 * destinations, rename plans, folder keys, ranges and filters. Most parsers trim or split the
 * text, check it and return either a value or a validation error that quotes the input. Copies run
 * in stages: check_transfer_endpoints types the two ends, then resolve_copy_destination fills in a
 * missing final name. Prefixes are compared in the form normalize_dir_prefix gives them, without a
 * leading "/" and with a trailing one, and the rename and restore logic depends on that.
 */
#include "core/support/civil_time.hpp"
#include "zub/handler/listing/targets.hpp"

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <limits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/config/resolve.hpp"
#include "core/support/ascii.hpp"
#include "core/support/local_names.hpp"
#include "core/support/safe_path.hpp"
#include "core/support/utf8.hpp"
#include "zub/handler/listing/relative_key.hpp"

namespace mirel::zub::high_level {

namespace {

// The casts matter: std::isspace is undefined for a negative char, which a UTF-8 byte can be.
std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// The whole text must be digits. A sign, trailing text or a value above 64 bits gives nullopt, so
// "12x" is refused rather than read as 12.
std::optional<std::uint64_t> decimal(std::string_view s) {
    if (s.empty()) return std::nullopt;
    std::uint64_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
    return v;
}

using support::days_from_civil;

// Reads exactly `len` digits at `pos`. The bounds test comes first, so callers may probe past the
// end, and `out` is left untouched on failure.
bool read_int(std::string_view s, std::size_t pos, std::size_t len, int& out) {
    if (pos + len > s.size()) return false;
    int v = 0;
    for (std::size_t i = pos; i < pos + len; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + (s[i] - '0');
    }
    out = v;
    return true;
}

std::optional<std::int64_t> parse_rfc3339(std::string_view s) {
    int y, mo, d, h, mi, se;
    // The length test stands before the first direct index, so the fixed positions up to 18 exist.
    // The order of these conditions therefore matters.
    if (!read_int(s, 0, 4, y) || s.size() < 19 || s[4] != '-' || !read_int(s, 5, 2, mo) || s[7] != '-' ||
        !read_int(s, 8, 2, d) || (s[10] != 'T' && s[10] != 't' && s[10] != ' ') || !read_int(s, 11, 2, h) ||
        s[13] != ':' || !read_int(s, 14, 2, mi) || s[16] != ':' || !read_int(s, 17, 2, se))
        return std::nullopt;
    // Second 60 admits a leap second; the sum below carries it into the next minute, so 23:59:60
    // equals 00:00:00 of the following day.
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || se > 60) return std::nullopt;
    std::size_t i = 19;
    if (i < s.size() && s[i] == '.') {
        ++i;
        std::size_t start = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        // A fraction needs at least one digit and is then dropped, since the result counts whole
        // seconds.
        if (i == start) return std::nullopt;
    }
    std::int64_t offset = 0;
    if (i < s.size() && (s[i] == 'Z' || s[i] == 'z')) {
        ++i;
    } else if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        int oh, om;
        if (!read_int(s, i + 1, 2, oh) || i + 3 >= s.size() || s[i + 3] != ':' || !read_int(s, i + 4, 2, om))
            return std::nullopt;
        // The offset is local time minus UTC and is subtracted at the end: 02:00:00+02:00 gives
        // 7200 - 7200, that is 00:00:00 UTC.
        offset = (oh * 3600 + om * 60) * (s[i] == '-' ? -1 : 1);
        i += 6;
    } else {
        // A time without a zone is refused rather than taken as local or UTC.
        return std::nullopt;
    }
    if (i != s.size()) return std::nullopt;
    return days_from_civil(y, mo, d) * 86400 + h * 3600 + mi * 60 + se - offset;
}

std::optional<std::int64_t> parse_rfc2822(std::string_view s) {
    // [Day, ]DD Mon YYYY HH:MM:SS (GMT|UT|Z|+HHMM|-HHMM)
    if (auto comma = s.find(','); comma != std::string_view::npos) s = trim(s.substr(comma + 1));
    std::vector<std::string_view> parts;
    // Trimming the rest after each space makes a run of spaces count as one separator, so "Mon,  1
    // Jan 2024 ..." still gives five parts.
    while (!s.empty()) {
        auto sp = s.find(' ');
        parts.push_back(s.substr(0, sp));
        if (sp == std::string_view::npos) break;
        s = trim(s.substr(sp + 1));
    }
    if (parts.size() != 5) return std::nullopt;
    constexpr std::string_view kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                            "jul", "aug", "sep", "oct", "nov", "dec"};
    int d = 0, y = 0, h, mi, se;
    auto dd = decimal(parts[0]);
    auto yy = decimal(parts[2]);
    if (!dd || !yy || *dd < 1 || *dd > 31 || *yy > 9999) return std::nullopt;
    d = static_cast<int>(*dd);
    y = static_cast<int>(*yy);
    unsigned mo = 0;
    // The month name is matched in any case, and the index plus one is the month, so 0 can stand
    // for "not found".
    for (unsigned i = 0; i < 12; ++i)
        if (ascii::lower(parts[1]) == kMonths[i]) mo = i + 1;
    if (mo == 0) return std::nullopt;
    auto t = parts[3];
    if (t.size() != 8 || !read_int(t, 0, 2, h) || t[2] != ':' || !read_int(t, 3, 2, mi) || t[5] != ':' ||
        !read_int(t, 6, 2, se) || h > 23 || mi > 59 || se > 60)
        return std::nullopt;
    std::int64_t offset = 0;
    auto z = parts[4];
    // These names mean a zero offset, which is already set, so the branch has nothing to do.
    if (z == "GMT" || z == "UT" || z == "UTC" || z == "Z") {
    } else if (z.size() == 5 && (z[0] == '+' || z[0] == '-')) {
        int oh, om;
        if (!read_int(z, 1, 2, oh) || !read_int(z, 3, 2, om)) return std::nullopt;
        offset = (oh * 3600 + om * 60) * (z[0] == '-' ? -1 : 1);
    } else {
        return std::nullopt;
    }
    return days_from_civil(y, mo, static_cast<unsigned>(d)) * 86400 + h * 3600 + mi * 60 + se - offset;
}

}  // namespace

// A positional path wins and is returned unparsed, with the bucket and key ignored. Otherwise the
// two options are assembled into a URI for the caller to parse.
Result<std::string> resolve_object_target(const std::optional<std::string>& path,
                                          const std::optional<std::string>& bucket,
                                          const std::optional<std::string>& key, std::string_view command) {
    if (path) return *path;
    if (!bucket)
        return fail(CliError::validation(
            fmt::format("{}: missing target; provide zub://bucket/key positional argument or --bucket", command)));
    // Tested before the general name check, which would also refuse a URI for its "/" but with a
    // less helpful message.
    if (names_object(*bucket))
        return fail(CliError::validation(fmt::format(
            "{}: --bucket expects a bucket name only; use the positional zub://bucket/key form for URI targets",
            command)));
    if (trim(*bucket).empty() || bucket->find('/') != std::string::npos)
        return fail(CliError::validation(fmt::format("{}: --bucket expects a bucket name only", command)));
    std::string t = "zub://" + *bucket;
    if (key) t += "/" + *key;
    return t;
}

bool has_parent_segment(std::string_view path) {
    std::size_t start = 0;
    // The loop runs one step past the last byte so that the final segment is tested as well. Both
    // slashes separate: "a/../b" and "a\.." match, while "a..b" does not.
    for (std::size_t i = 0; i <= path.size(); ++i)
        if (i == path.size() || path[i] == '/' || path[i] == '\\') {
            if (path.substr(start, i - start) == "..") return true;
            start = i + 1;
        }
    return false;
}

Result<std::string> require_bucket_only_target(std::string_view target) {
    auto uri = parse_zub_uri(target, true);
    if (!uri) return fail(uri.error());
    // The parse accepts a URI with a key too, so a key has to be turned down here.
    if (uri->key)
        return fail(CliError::validation("bucket target must be zub://bucket; pass object/prefix parameters separately"));
    return std::move(uri->bucket);
}

std::string normalize_dir_prefix(std::string_view k) {
    while (k.starts_with('/')) k.remove_prefix(1);
    // Nothing left means the bucket root, which stays empty instead of becoming "/". Otherwise
    // "/a/b" and "a/b/" both give "a/b/".
    if (k.empty()) return {};
    return k.ends_with('/') ? std::string(k) : std::string(k) + "/";
}

namespace {

// The final component of a local path as the system names it: a backslash
// is a byte of the name there, so "tb\" is named "tb\", never "tb".
std::optional<std::string> local_final_component(std::string_view path) { return support::local_final_name(path); }

// The part of a key after its last "/" once trailing "/" are cut.
std::string last_key_segment(std::string_view key) {
    while (key.ends_with('/')) key.remove_suffix(1);
    // "a/b/" gives "b" and "b" gives "b"; a key of slashes alone gives an empty string, which the
    // callers treat as having no name.
    auto slash = key.rfind('/');
    return std::string(slash == std::string_view::npos ? key : key.substr(slash + 1));
}

}  // namespace

Result<std::string> source_file_name(const Endpoint& source) {
    const ObjectLocation* o = source.object();
    if (!o) {
        auto name = local_final_component(source.text());
        if (!name)
            return fail(CliError::validation(
                fmt::format("source path '{}' does not include a valid file name", source.text())));
        return std::move(*name);
    }
    // This has to precede the next line, which dereferences the key.
    if (auto r = require_key(*o); !r) return fail(r.error());
    std::string name = last_key_segment(*o->key);
    if (name.empty())
        return fail(CliError::validation(fmt::format("source URI '{}' does not include a file name", o->text)));
    return name;
}

// A destination naming an exact object or file comes back unchanged; a bucket, a key ending in "/"
// or a local directory gets the source's file name added. Copying an object onto itself is refused
// in both object cases.
Result<Endpoint> resolve_copy_destination(const Endpoint& source, const Endpoint& destination) {
    const ObjectLocation* src = source.object();
    if (const ObjectLocation* dest = destination.object()) {
        if (dest->key && !dest->key->ends_with('/')) {
            // Not a folder; an object copied onto itself is still refused.
            if (src && src->bucket == dest->bucket && src->key == dest->key)
                return fail(CliError::validation("source and destination resolve to the same ZUB object"));
            return destination;
        }
        auto name = source_file_name(source);
        if (!name) return fail(name.error());
        // A local file's own name becomes the key's last name: it must come
        // back down as it is, or nothing is sent (and a move keeps the file).
        if (!src)
            if (auto refused = support::refuse_unreturnable_upload(source.text(), *name)) return fail(std::move(*refused));
        // With "docs/" and "a.txt" this is "docs/a.txt"; a bare bucket gives "a.txt".
        std::string key = transfer::join_object_key(dest->key.value_or(""), *name);
        // `src->key` can be dereferenced because source_file_name has already failed for an object
        // without a key.
        if (src && src->bucket == dest->bucket && *src->key == key)
            return fail(CliError::validation("source and destination resolve to the same ZUB object"));
        return Endpoint(object_location(dest->bucket, std::move(key)));
    }
    const std::string& text = destination.text();
    std::error_code ec;
    const std::filesystem::path dest{text};
    // A trailing slash marks a directory even if it does not exist yet. The error_code overload
    // keeps a failed lookup from throwing, and it then counts as not a directory.
    if (text.empty() || !(text.ends_with('/') || text.ends_with('\\') || std::filesystem::is_directory(dest, ec)))
        return destination;
    auto name = source_file_name(source);
    if (!name) return fail(name.error());
    return Endpoint(LocalPath{utf8::lossy((dest / *name).string())});
}

Result<TransferEnds> check_transfer_endpoints(std::string_view source, std::string_view destination,
                                              bool bucket_only_source) {
    if (trim(source).empty() || trim(destination).empty())
        return fail(CliError::validation("source and destination must not be empty"));
    // Compares the texts as typed, so "a" and "./a" pass as different.
    if (source == destination) return fail(CliError::validation("source and destination must be different"));
    TransferEnds out;
    // `bucket_only_source` relaxes the source alone; the destination goes through make_endpoint.
    if (names_object(source)) {
        auto o = parse_zub_uri(source, bucket_only_source);
        if (!o) return fail(o.error());
        out.source = std::move(*o);
    } else {
        out.source = LocalPath{std::string(source)};
    }
    auto d = make_endpoint(destination);
    if (!d) return fail(d.error());
    out.destination = std::move(*d);
    return out;
}

namespace {

std::optional<std::string> prefix_segment(const ObjectLocation& o) {
    std::string name = last_key_segment(normalize_dir_prefix(o.key.value_or("")));
    if (name.empty()) return std::nullopt;
    return name;
}

}  // namespace

// Without the flag this succeeds with an empty optional. With it, a missing segment is an error,
// so an empty success tells the caller that no parent was asked for.
Result<std::optional<std::string>> include_parent_segment(const Endpoint& source, bool include_parent) {
    if (!include_parent) return std::optional<std::string>{};
    const ObjectLocation* o = source.object();
    std::optional<std::string> segment = o ? prefix_segment(*o) : local_final_component(source.text());
    if (!segment)
        return fail(CliError::validation("--include-parent requires a source directory or prefix with a final path segment"));
    return segment;
}

// An empty plan means that a prefix rename does not apply: the buckets differ, or a prefix is the
// bucket root. An error means that the move itself is refused. With source "a/b", destination "x"
// and the parent included, the segment is "b/" and the plan moves "a/b/" to "x/b/".
Result<std::optional<MvPrefixRenamePlan>> plan_mv_prefix_rename(const ObjectLocation& src, const ObjectLocation& dst,
                                                                bool include_parent) {
    using Plan = std::optional<MvPrefixRenamePlan>;
    if (src.bucket != dst.bucket || !src.key) return Plan{};
    std::string source_prefix = normalize_dir_prefix(src.key.value_or(""));
    if (source_prefix.empty()) return Plan{};
    auto segment = include_parent_segment(Endpoint(src), include_parent);
    if (!segment) return fail(segment.error());
    std::string segment_prefix = *segment ? normalize_dir_prefix(transfer::join_object_key(**segment, "")) : "";
    std::string destination_prefix =
        normalize_dir_prefix(transfer::join_object_key(normalize_dir_prefix(dst.key.value_or("")), segment_prefix));
    if (destination_prefix.empty()) return Plan{};
    // Has to come before the next test, which an equal prefix would also meet and report with the
    // wrong message.
    if (destination_prefix == source_prefix)
        return fail(CliError::validation("source and destination resolve to the same ZUB prefix"));
    // The trailing "/" makes this a test by segment: "a/b/c/" lies inside "a/b/", but "a/bc/" does
    // not.
    if (destination_prefix.starts_with(source_prefix))
        return fail(CliError::validation("recursive mv destination must not be inside the source prefix"));
    MvPrefixRenamePlan p;
    p.bucket = src.bucket;
    p.source_uri = fmt::format("zub://{}/{}", src.bucket, source_prefix);
    p.destination_uri = fmt::format("zub://{}/{}", dst.bucket, destination_prefix);
    // Taken before the next line moves `source_prefix` away. The prefix is known to be non-empty,
    // so the subtraction cannot wrap.
    p.source_prefix_trimmed = source_prefix.substr(0, source_prefix.size() - 1);
    p.source_prefix = std::move(source_prefix);
    p.destination_prefix = std::move(destination_prefix);
    return Plan{std::move(p)};
}

bool restore_key_selected(const std::optional<std::string>& include, const std::optional<std::string>& exclude,
                          std::string_view key, const Endpoint& source) {
    std::string_view rel = key;
    std::string prefix;
    if (const ObjectLocation* o = source.object(); o && o->key) {
        prefix = normalize_dir_prefix(o->key.value_or(""));
        // The patterns see the key relative to the source prefix: with source "logs", key
        // "logs/a.txt" is matched as "a.txt". A key outside the prefix is matched whole.
        if (rel.starts_with(prefix)) rel.remove_prefix(prefix.size());
        while (rel.starts_with('/')) rel.remove_prefix(1);
    }
    // Exclusion is tested first, so a key matching both patterns is left out.
    if (exclude && name_matches(*exclude, rel)) return false;
    return !include || name_matches(*include, rel);
}

std::string format_command_label(ConfigBinary edition, std::string_view label) {
    // 7 is the length of "qo-zub " with its space, so "qo-zub ls" becomes "zub ls".
    if (edition == ConfigBinary::Zub && label.starts_with("qo-zub ")) return fmt::format("zub {}", label.substr(7));
    return std::string(label);
}

std::string display_command(const EditionContext& edition, std::string_view label) {
    return format_command_label(edition.config_binary, label);
}

Envelope high_level_envelope(std::string_view label, nlohmann::json data) {
    // The output step names the command in the running edition.
    return Envelope::make_success(std::string(label), std::move(data));
}

std::optional<std::string> expand_optional_path(const std::optional<std::string>& path) {
    if (!path) return path;
    // A lone "~" and forms such as "~name/x" stay as typed, and so does "~/x" when HOME is unset.
    if (path->size() > 1 && path->starts_with("~/")) {
        if (const char* home = std::getenv("HOME")) return std::string(home) + "/" + path->substr(2);
    }
    return path;
}

Result<MkdirPlan> plan_mkdir(const std::optional<std::string>& path, const std::optional<std::string>& bucket,
                             const std::optional<std::string>& key) {
    auto target = resolve_object_target(path, bucket, key, "qo-zub mkdir");
    if (!target) return fail(target.error());
    auto uri = parse_zub_uri(*target, false);
    if (!uri) return fail(uri.error());
    std::string k = *uri->key;
    while (!k.empty() && k.front() == '/') k.erase(0, 1);
    // Leading slashes are gone by now, so this refuses "/" and blank keys and guarantees that the
    // back() below has a character to read.
    if (trim(k).empty() || k.find_first_not_of('/') == std::string::npos)
        return fail(CliError::validation("qo-zub mkdir requires a non-empty folder key"));
    if (k.back() != '/') k += '/';
    return MkdirPlan{uri->bucket, k};
}

// With `parents` the keys run from the outermost folder inward: "a/b/c/" gives "a/", "a/b/" and
// "a/b/c/". Empty segments are skipped, so "a//b/" gives "a/" and "a/b/".
std::vector<std::string> parent_folder_keys(std::string_view folder_key, bool parents) {
    if (!parents) return {std::string(folder_key)};
    std::vector<std::string> out;
    std::string acc;
    std::string_view rest = folder_key;

    while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
    while (!rest.empty()) {
        auto sl = rest.find('/');
        auto seg = rest.substr(0, sl);
        if (!seg.empty()) {
            acc += std::string(seg) + "/";
            out.push_back(acc);
        }
        if (sl == std::string_view::npos) break;
        rest.remove_prefix(sl + 1);
    }
    // A key of nothing but slashes yields no segments; it is handed back as it is so that the list
    // is not empty.
    if (out.empty()) out.emplace_back(folder_key);
    return out;
}

Result<std::string> parse_range_option(std::string_view text) {
    std::string_view t = trim(text);
    if (t.starts_with("bytes=")) t.remove_prefix(6);
    auto dash = t.find('-');
    if (dash == std::string_view::npos)
        return fail(CliError::validation(
            fmt::format("invalid --range '{}': expected START-END or bytes=START-END", text)));
    auto a = t.substr(0, dash), b = t.substr(dash + 1);
    auto all_digits = [](std::string_view s) {
        return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
    };
    // Both bounds are required, so "5-" and "-5" are refused. Checking digits first also means
    // that a failure of decimal() below can only be overflow.
    if (!all_digits(a) || !all_digits(b))
        return fail(CliError::validation(fmt::format("invalid --range '{}': range bounds must be decimal bytes", text)));
    auto sa = decimal(a);
    if (!sa) return fail(CliError::validation(fmt::format("invalid --range '{}': start is out of range", text)));
    auto sb = decimal(b);
    if (!sb) return fail(CliError::validation(fmt::format("invalid --range '{}': end is out of range", text)));
    if (*sa > *sb) return fail(CliError::validation(fmt::format("invalid --range '{}': start must be <= end", text)));
    // Rebuilt from the numbers, which normalizes the text: " 007-9 " becomes "bytes=7-9".
    return fmt::format("bytes={}-{}", *sa, *sb);
}

Result<std::string> parse_presign_method(std::string_view text) {
    std::string up;
    for (char c : text) up += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    if (up == "GET" || up == "PUT" || up == "HEAD" || up == "DELETE") return up;
    return fail(CliError::validation(
        fmt::format("unsupported presign method '{}': expected GET, PUT, HEAD, or DELETE", text)));
}

// An absent option passes. The list of allowed values grows during the search and is complete by
// the time the error needs it.
Result<void> validate_choice_option(std::string_view option, const std::optional<std::string>& value,
                                    std::initializer_list<std::string_view> allowed) {
    if (!value) return {};
    std::string list;
    for (auto a : allowed) {
        if (*value == a) return {};
        list += (list.empty() ? "" : ", ") + std::string(a);
    }
    return fail(CliError::validation(fmt::format("invalid --{} '{}': expected one of {}", option, *value, list)));
}

Result<SizeFilter> parse_zub_size_filter(std::string_view text) {
    auto bad = [&] {
        return CliError::validation(
            fmt::format("invalid --size filter '{}': expected [+|-]<number>[B|KB|MB|GB|TB]", text));
    };
    std::string_view t = trim(text);
    SizeFilter f;
    // The sign is cut off before the number is parsed: "+10MB" becomes AtLeast with "10MB".
    // Without a sign the default relation of SizeFilter stands.
    if (!t.empty() && t.front() == '+') f.relation = SizeRelation::AtLeast, t.remove_prefix(1);
    else if (!t.empty() && t.front() == '-') f.relation = SizeRelation::AtMost, t.remove_prefix(1);
    // The size grammar of every size option: 10m, 10MB and 10MiB alike.
    auto bytes = ascii::parse_size_string(t);
    if (!bytes) return fail(bad());
    f.bytes = *bytes;
    return f;
}

Result<TimeFilter> parse_zub_mtime_filter(std::string_view text, std::chrono::system_clock::time_point now) {
    auto bad = [&] {
        return CliError::validation(fmt::format(
            "invalid --mtime filter '{}': expected [+|-]<number>[s|m|h|d] or <number>[s|m|h|d]", text));
    };
    std::string_view t = trim(text);
    TimeFilter f;
    if (!t.empty() && (t.front() == '+' || t.front() == '-')) f.sign = t.front(), t.remove_prefix(1);
    // Blanks may follow the sign, and the unit is trimmed as well, so "- 7 d" reads like "-7d".
    t = trim(t);
    std::size_t n = 0;
    while (n < t.size() && t[n] >= '0' && t[n] <= '9') ++n;
    auto num = decimal(t.substr(0, n));
    if (!num) return fail(bad());
    std::string unit = ascii::lower(trim(t.substr(n)));
    if (unit.empty() || unit == "s" || unit == "sec" || unit == "secs" || unit == "second" || unit == "seconds")
        f.unit = 1;
    else if (unit == "m" || unit == "min" || unit == "mins" || unit == "minute" || unit == "minutes")
        f.unit = 60;
    else if (unit == "h" || unit == "hr" || unit == "hrs" || unit == "hour" || unit == "hours")
        f.unit = 3600;
    else if (unit == "d" || unit == "day" || unit == "days")
        f.unit = 86400;
    else
        return fail(bad());
    // Keep the cutoff inside the range the clock can represent.
    constexpr std::int64_t kLimit = 1ll << 40;
    // Dividing the limit avoids overflow in the product below. For days the largest count is
    // 12725829, and one more is refused.
    if (*num > static_cast<std::uint64_t>(kLimit / f.unit)) return fail(bad());
    auto now_s = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    // The sign does not affect the cutoff; it is kept for the comparison. With now at 1000000,
    // "+7d" and "-7d" both give 1000000 - 604800 = 395200.
    f.cutoff = now_s - static_cast<std::int64_t>(*num) * f.unit;
    return f;
}

std::optional<std::int64_t> parse_listing_time(std::string_view text) {
    auto t = trim(text);
    // Tries the stricter fixed layout first; nullopt from both parsers means that the time is
    // unreadable.
    if (auto r = parse_rfc3339(t)) return r;
    return parse_rfc2822(t);
}

// Matches without recursion by remembering the latest star alone. "/" gets no special treatment,
// so a star can run across folders.
bool glob_match(std::string_view p, std::string_view s) {
    std::size_t pi = 0, si = 0, star = std::string_view::npos, mark = 0;
    while (si < s.size()) {
        if (pi < p.size() && (p[pi] == '?' || p[pi] == s[si])) {
            ++pi, ++si;
        } else if (pi < p.size() && p[pi] == '*') {
            // The star first stands for nothing, and `mark` records where its text begins.
            star = pi++;
            mark = si;
        } else if (star != std::string_view::npos) {
            // On a mismatch the star takes one more byte and the rest of the pattern is retried.
            // For "*ab" on "aab" the first try fails at the second "a", then the retry from
            // position 1 matches to the end.
            pi = star + 1;
            si = ++mark;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == '*') ++pi;
    // The text is used up, so the pattern must be too, apart from trailing stars.
    return pi == p.size();
}

bool name_matches(std::string_view pattern, std::string_view key) {
    // A wildcard pattern has to cover the whole key, while a plain one may occur anywhere in it:
    // "log" matches "catalog/a", and an empty pattern matches every key.
    if (pattern.find_first_of("*?") != std::string_view::npos) return glob_match(pattern, key);
    return key.find(pattern) != std::string_view::npos;
}

std::string human_size(std::uint64_t bytes) {
    if (bytes < 1024) return fmt::format("{} B", bytes);
    constexpr std::string_view kUnits[] = {"KiB", "MiB", "GiB", "TiB"};
    // The first division is done here, so index 0 is already KiB: 1536 gives "1.50 KiB". The loop
    // stops at TiB, and larger sizes just show a bigger number, such as "5120.00 TiB".
    double v = static_cast<double>(bytes) / 1024.0;
    std::size_t u = 0;
    while (v >= 1024.0 && u < 3) v /= 1024.0, ++u;
    return fmt::format("{:.2f} {}", v, kUnits[u]);
}

}  // namespace mirel::zub::high_level
