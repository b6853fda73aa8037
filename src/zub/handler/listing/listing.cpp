/*
 * Reads the service's JSON or XML list replies into objects, folders, versions, uploads and parts,
 * and drives the paging that gathers them. A reply is normalized, read by a tolerant reader and,
 * where it names keys, cut to the requested prefix before results reach a caller. Each paging loop
 * asks check_page_advance before it sends a new marker, so a service that stands still ends in an
 * error. On top of the pages sit a flat listing, a folder by folder listing and an ordered walk;
 * bucket type and edition decide whether source objects are listed by folder.
 */
#include "zub/handler/listing/listing.hpp"
#include "zub/handler/listing/relative_key.hpp"

#include "core/support/utf8.hpp"
#include "core/support/prefix_walk.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <iterator>
#include <map>
#include <set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/agent/output.hpp"
#include "core/config/resolve.hpp"
#include "core/support/ascii.hpp"
#include "core/support/json_depth.hpp"
#include "core/support/outside_entries.hpp"
#include "core/support/saturating.hpp"
#include "core/support/xml.hpp"
#include "zub/domain/bucket_ops.hpp"
#include "zub/domain/executor.hpp"
#include "zub/client/raw_response.hpp"
#include "zub/handler/listing/reply_headers.hpp"

namespace mirel::zub::high_level {

namespace {

using nlohmann::json;

// Any one of these at the top of a value marks it as the list body and stops the unwrapping. They
// are in snake_case because the keys are converted before the test. Flags and counts are included
// so that an empty listing, which has no items, is still recognised.
constexpr std::string_view kListKeys[] = {
    "contents", "objects", "common_prefixes", "common_prefix", "uploads", "upload", "parts", "part",
    "versions", "version", "delete_markers", "delete_marker", "is_truncated", "key_count",
    "next_continuation_token", "next_marker"};
// Tried in this order at each step, so where two wrappers stand side by side the earlier name is
// followed and the other is ignored.
constexpr std::string_view kWrapperKeys[] = {"result", "data", "body", "payload", "response", "list_bucket_result",
                                             "list_objects_result"};

bool holds_list_key(const json& v) {
    for (auto k : kListKeys)
        if (v.contains(std::string(k))) return true;
    return false;
}

// The pointer leads into v and is good only while v lives unchanged. Null means either that v is
// no object or that it has no such member.
const json* member(const json& v, std::string_view key) {
    if (!v.is_object()) return nullptr;
    auto it = v.find(std::string(key));
    return it == v.end() ? nullptr : &*it;
}

// The unsigned case comes first because is_number_integer is true for unsigned values too, and
// reading one above the signed range as int64 would turn it negative. Negative numbers, fractions
// and text that is not digits give nothing.
std::optional<std::uint64_t> json_u64(const json& v) {
    if (v.is_number_unsigned()) return v.get<std::uint64_t>();
    if (v.is_number_integer()) {
        auto i = v.get<std::int64_t>();
        if (i >= 0) return static_cast<std::uint64_t>(i);
        return std::nullopt;
    }
    if (v.is_string()) return ascii::parse_plus_digits(v.get_ref<const std::string&>());
    return std::nullopt;
}

// Members of an XML page whose text names nothing (numbers, flags, dates,
// tags, classes): blanks around them are layout and go. Every other text,
// keys, prefixes, markers, tokens and ids among them, stays exactly as sent.
constexpr std::string_view kLayoutMembers[] = {
    "is_truncated", "key_count", "max_keys", "max_uploads", "max_parts", "size", "content_length",
    "part_number", "part_id", "part_number_marker", "next_part_number_marker", "is_latest", "last_modified",
    "initiated", "etag", "e_tag", "storage_class", "hash_crc64ecma", "object_type", "encoding_type"};

// Works on names already in snake_case. For example " 12 " under "size" becomes "12", while " a "
// under "key" keeps its blanks, since they belong to the object's name. Strings that are direct
// array elements have no member name and stay as they are.
void trim_layout_members(json& v) {
    if (v.is_array()) {
        for (auto& item : v) trim_layout_members(item);
        return;
    }
    if (!v.is_object()) return;
    for (auto& [k, child] : v.items()) {
        if (child.is_string()) {
            for (auto name : kLayoutMembers)
                if (k == name) {
                    child = std::string(xml::trim_space(child.get_ref<const std::string&>()));
                    break;
                }
        } else {
            trim_layout_members(child);
        }
    }
}

Result<json> decode_page(std::string_view op, std::string_view body) { return normalize_list_response(body, op); }

// The name is moved into the lambda, so the decoder owns it and can be run after the caller's
// string is gone.
Decoder<json> decoder_for(std::string op) {
    return [op = std::move(op)](std::string_view body) { return decode_page(op, body); };
}

// The names are alternatives and are not merged: the first that holds an array or object supplies
// all items.
std::vector<const json*> object_items(const json& v) { return json_array_items(v, {"contents", "Contents", "objects"}); }
std::vector<const json*> prefix_items(const json& v) {
    return json_array_items(v, {"common_prefixes", "CommonPrefixes", "commonPrefixes", "common_prefix", "commonPrefix"});
}
// A missing or unreadable flag counts as the last page, so the loops stop there without asking for
// a marker.
bool is_truncated(const json& v) { return json_bool_field(v, {"is_truncated", "IsTruncated"}).value_or(false); }

// unique removes only neighbours, so the sort has to come first.
void dedup_sorted(std::vector<std::string>& v) {
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
}

// The sort is stable, so where a key was listed twice the entry that came first is the one kept.
void dedup_objects(std::vector<ListedObject>& v) {
    sort_by_key(v);
    v.erase(std::unique(v.begin(), v.end(), [](const ListedObject& a, const ListedObject& b) { return a.key == b.key; }),
            v.end());
}

// What a reply names outside the prefix it was asked for goes here, before
// any command can delete, move, download or write it.
bool under(std::string_view key, const std::optional<std::string>& prefix) {
    // A plain byte comparison: the prefix "log" admits "logs/a" as well as "log/a". With no prefix
    // everything belongs.
    return !prefix || key.starts_with(*prefix);
}
void drop_prefixes_outside(std::vector<std::string>& prefixes, const std::optional<std::string>& prefix) {
    support::drop_outside(prefixes, [&](const std::string& p) { return under(p, prefix); });
}

}  // namespace

// ---- tolerant reading ----

Result<json> normalize_list_response(std::string_view body, std::string_view operation) {
    json value;
    std::size_t i = 0;
    while (i < body.size() && (body[i] == ' ' || body[i] == '\t' || body[i] == '\r' || body[i] == '\n')) ++i;
    // Leading blanks are skipped so that the first real byte can tell XML from JSON. An empty body
    // goes to the JSON parser, which reports the failure.
    std::string_view rest = body.substr(i);
    const bool is_xml = !rest.empty() && rest.front() == '<';
    if (is_xml) {
        auto r = xml_to_json(rest, value);
        if (!r) return fail(CliError::validation(fmt::format("{} response XML parse failed: {}", operation, r.error())));
    } else {
        auto parsed = parse_json_bounded(rest);
        if (!parsed)
            return fail(CliError::validation(fmt::format("{} response must be JSON or XML: {}", operation, parsed.error())));
        value = std::move(*parsed);
    }
    // After this both formats carry the same names, so "NextContinuationToken" is found as
    // "next_continuation_token". The capitalised spellings the readers also try cover values that
    // did not pass through here.
    value = snake_case_json_keys(std::move(value));
    // Limited to XML: text in a JSON reply is taken exactly as sent.
    if (is_xml) trim_layout_members(value);
    // Peels one wrapper per round, at most eight, until a list key shows.
    // {"data":{"result":{"contents":[]}}} takes two rounds. When no wrapper is found the value is
    // returned as it stands, and the readers then see an empty listing.
    for (int depth = 0; depth < 8 && value.is_object() && !holds_list_key(value); ++depth) {
        const json* next = nullptr;
        for (auto k : kWrapperKeys) {
            const json* w = member(value, k);
            // Only an object or a string can hold the list body, so a wrapper name with a number,
            // null or array under it is passed over for the next name.
            if (w && (w->is_object() || w->is_string())) {
                next = w;
                break;
            }
        }
        if (!next) break;
        if (next->is_string()) {
            // A wrapper may hold the reply as text. It is parsed as a body of its own, in either
            // format, and the loop then goes on with the result.
            auto inner = normalize_list_response(next->get_ref<const std::string&>(), "embedded response body");
            if (!inner) return inner;
            value = std::move(*inner);
        } else {
            // next points into value, so the inner object is copied out before value is replaced.
            json copy = *next;
            value = std::move(copy);
        }
    }
    return value;
}

// Returns pointers into v, so v must outlive them. A lone object counts as a list of one, which
// covers an XML element that occurs once. The first name holding an array or object ends the
// search, even if the array is empty; a name holding anything else is passed over.
std::vector<const json*> json_array_items(const json& v, std::initializer_list<std::string_view> keys) {
    std::vector<const json*> out;
    for (auto k : keys) {
        const json* m = member(v, k);
        if (!m) continue;
        if (m->is_array()) {
            for (const auto& item : *m) out.push_back(&item);
            return out;
        }
        if (m->is_object()) {
            out.push_back(m);
            return out;
        }
    }
    return out;
}

// Reads true booleans and the words "true" and "false" in any case, as XML has only text. Any
// other value moves on to the next spelling, and nothing is returned when none can be read.
std::optional<bool> json_bool_field(const json& v, std::initializer_list<std::string_view> keys) {
    for (auto k : keys) {
        const json* m = member(v, k);
        if (!m) continue;
        if (m->is_boolean()) return m->get<bool>();
        if (m->is_string()) {
            auto s = ascii::lower(m->get_ref<const std::string&>());
            if (s == "true") return true;
            if (s == "false") return false;
        }
    }
    return std::nullopt;
}

// A number that is not negative is given as its digits, so a marker sent as 1000 can go back in a
// query as "1000". Other types are passed over for the next spelling.
std::optional<std::string> json_string_field(const json& v, std::initializer_list<std::string_view> keys) {
    for (auto k : keys) {
        const json* m = member(v, k);
        if (!m) continue;
        if (m->is_string()) return m->get<std::string>();
        if (m->is_number_unsigned() || (m->is_number_integer() && m->get<std::int64_t>() >= 0))
            return std::to_string(m->get<std::uint64_t>());
    }
    return std::nullopt;
}

std::optional<std::uint32_t> json_u32_field(const json& v, std::initializer_list<std::string_view> keys) {
    for (auto k : keys) {
        const json* m = member(v, k);
        if (!m) continue;
        if (m->is_number_float()) continue;
        auto n = json_u64(*m);
        // A number above 4294967295 is not cut down to 32 bits, which would name a different
        // value; the next spelling is tried instead.
        if (n && *n <= 0xFFFFFFFFull) return static_cast<std::uint32_t>(*n);
    }
    return std::nullopt;
}

// A folder may come as a bare string or as an object with a prefix member. Any other shape gives
// nothing, and the callers skip that item.
std::optional<std::string> common_prefix_string(const json& v) {
    if (v.is_string()) return v.get<std::string>();
    if (!v.is_object()) return std::nullopt;
    const json* p = member(v, "Prefix");
    if (!p) p = member(v, "prefix");
    if (p && p->is_string()) return p->get<std::string>();
    return std::nullopt;
}

// An entry without a key cannot be acted on and gives nothing. All other fields are optional: one
// that is missing or unreadable leaves the entry usable.
std::optional<ListedObject> read_listed_object(const json& item) {
    auto key = json_string_field(item, {"key", "Key"});
    if (!key) return std::nullopt;
    ListedObject o;
    o.key = std::move(*key);
    // The first spelling with a readable size wins. If none can be read, the size keeps its
    // default and the object is still listed.
    for (auto k : {"size", "Size", "content_length", "ContentLength"}) {
        const json* m = member(item, k);
        if (!m || m->is_number_float()) continue;
        if (auto n = json_u64(*m)) {
            o.size = *n;
            break;
        }
    }
    o.last_modified = json_string_field(item, {"last_modified", "LastModified"});
    o.etag = json_string_field(item, {"etag", "e_tag", "ETag"});
    o.storage_class = json_string_field(item, {"storage_class", "StorageClass"});
    return o;
}

std::optional<std::uint16_t> status_code_field(const json& v) {
    const json* m = member(v, "status_code");
    if (!m || !(m->is_number_unsigned() || m->is_number_integer())) return std::nullopt;
    // Negative values are dropped before the unsigned read below, which would turn them into huge
    // numbers.
    if (m->is_number_integer() && m->get<std::int64_t>() < 0) return std::nullopt;
    auto n = m->get<std::uint64_t>();
    // The result has 16 bits, so anything above 65535 is refused and not cut down.
    if (n > 0xFFFF) return std::nullopt;
    return static_cast<std::uint16_t>(n);
}

namespace {

// The first string under `name`: the value itself, then array elements in
// order and object members in name order, depth first.
const std::string* find_json_string(const json& v, std::string_view name, std::size_t depth = 0) {
    // Stops below 64 levels, so a reply nested deeper cannot exhaust the stack; a name further
    // down is treated as absent.
    if (depth > 64) return nullptr;
    if (v.is_object()) {
        // A member that has the name but is not a string does not end the search: its children and
        // siblings are still looked through.
        if (const json* m = member(v, name); m && m->is_string()) return &m->get_ref<const std::string&>();
        for (const auto& [k, child] : v.items())
            if (auto* s = find_json_string(child, name, depth + 1)) return s;
    } else if (v.is_array()) {
        for (const auto& child : v)
            if (auto* s = find_json_string(child, name, depth + 1)) return s;
    }
    return nullptr;
}

}  // namespace

// The response header wins, and the body is searched only when there is none. The whole body is
// searched for "etag" before "e_tag" is tried, so a deep "etag" beats a shallow "e_tag". A null
// reply gives nothing.
std::optional<std::string> entry_etag(const Envelope* reply) {
    if (!reply) return std::nullopt;
    if (auto e = etag_header(reply_headers(*reply))) return e;
    const json& data = *reply->data;
    const json* body = member(data, "body");
    if (!body || !(body->is_object() || body->is_array())) return std::nullopt;
    for (auto name : {"etag", "e_tag"})
        if (auto* s = find_json_string(*body, name)) return *s;
    return std::nullopt;
}

// parse_listing_time gives whole seconds and decides whether the text is a time at all; the
// fraction is then read from the text a second time.
std::optional<ListingInstant> parse_listing_instant(std::string_view text) {
    auto seconds = parse_listing_time(text);
    if (!seconds) return std::nullopt;
    ListingInstant t{*seconds, 0};
    // RFC 3339 fractions, to the nanosecond.
    std::string_view s = text;
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    // "2024-01-02T03:04:05" fills 19 bytes, so a fraction has its point at index 19. ".25" adds 2
    // x 100000000 and 5 x 10000000, giving 250000000 nanoseconds. After nine digits the scale has
    // become 0, so further digits add nothing.
    if (s.size() > 20 && s[19] == '.') {
        std::uint32_t scale = 100000000;
        for (std::size_t i = 20; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, scale /= 10)
            t.nanos += static_cast<std::uint32_t>(s[i] - '0') * scale;
    }
    return t;
}

// Gives nothing for a null reply, a missing header or a date that cannot be read, so callers
// cannot tell these three apart.
std::optional<ListingInstant> response_last_modified(const Envelope* reply) {
    if (!reply) return std::nullopt;
    auto headers = reply_headers(*reply);
    auto it = headers.find("last-modified");
    if (it == headers.end()) return std::nullopt;
    return parse_listing_instant(it->second);
}


// The bucket's creation date fills last_modified, so bucket rows and object rows share one shape.
ListingEntry bucket_listing_entry(std::string_view name, const std::optional<std::string>& creation_date) {
    return ListingEntry{.source = fmt::format("zub://{}", name),
                        .relative_key = std::string(name),
                        .last_modified = creation_date,
                        .item_type = "bucket"};
}

// The source keeps the full key, while relative_key is worked out against the listed prefix. A
// missing prefix is treated as an empty one.
ListingEntry object_listing_entry(std::string_view bucket, const std::optional<std::string>& prefix,
                                  const ListedObject& o) {
    return ListingEntry{.source = fmt::format("zub://{}/{}", bucket, o.key),
                        .relative_key = transfer::listed_relative_key(o.key, prefix.value_or("")),
                        .etag = o.etag,
                        .last_modified = o.last_modified,
                        .storage_class = o.storage_class,
                        .item_type = "object",
                        .size = o.size};
}

// The version id is part of the source, so two versions of one key get different sources although
// their relative keys are equal.
ListingEntry version_listing_entry(std::string_view bucket, const std::optional<std::string>& prefix,
                                   std::string_view key, std::string_view version_id) {
    return ListingEntry{.source = fmt::format("zub://{}/{}?versionId={}", bucket, key, version_id),
                        .relative_key = transfer::listed_relative_key(key, prefix.value_or("")),
                        .version_id = std::string(version_id),
                        .item_type = "version"};
}

// For callers that hold just a key: size, etag and date stay at their defaults, so such entries
// add no real byte count to a summary.
ListingEntry key_listing_entry(std::string_view bucket, const std::optional<std::string>& prefix,
                               std::string_view key) {
    return ListingEntry{.source = fmt::format("zub://{}/{}", bucket, key),
                        .relative_key = transfer::listed_relative_key(key, prefix.value_or("")),
                        .item_type = "object"};
}

// The entries are counted first and moved into the summary last; moving them earlier would leave
// nothing to count.
ListSummary summarize_list_items(std::vector<ListingEntry> entries) {
    ListSummary s;
    for (const auto& e : entries) {
        ++s.total;
        // Versions count as objects. An entry of another type, such as a bucket, raises total
        // alone, so total can exceed objects plus directories.
        if (e.item_type == "object" || e.item_type == "version") ++s.objects;
        else if (e.item_type == "directory") ++s.directories;
        // Added with saturation, so sizes that would overflow stop at the maximum and do not wrap
        // to a small total.
        s.bytes = support::saturating_add(s.bytes, e.size);
    }
    s.entries = std::move(entries);
    return s;
}

// Each filter that is set must pass, and a filter that is not set lets everything through.
bool find_object_matches(const ListedObject& o, const std::optional<std::string>& name,
                         const std::optional<std::string>& storage_class, const std::optional<SizeFilter>& size,
                         const std::optional<TimeFilter>& mtime) {
    if (name && !name_matches(*name, o.key)) return false;
    // An object listed without a storage class differs from any requested one and is left out.
    if (storage_class && o.storage_class != *storage_class) return false;
    if (size) {
        bool ok = size->relation == SizeRelation::AtLeast  ? o.size >= size->bytes
                  : size->relation == SizeRelation::AtMost ? o.size <= size->bytes
                                                           : o.size == size->bytes;
        if (!ok) return false;
    }
    if (mtime) {
        // An object whose time is missing or unreadable fails every time filter, whatever its
        // sign.
        auto t = o.last_modified ? parse_listing_time(*o.last_modified) : std::nullopt;
        if (!t) return false;
        // '+' keeps times at or before the cutoff and '-' those at or after it. Without a sign the
        // match is a window one unit wide: with cutoff 1000000 and unit 86400, the times from
        // 913601 to 1000000 pass.
        return mtime->sign == '+'   ? *t <= mtime->cutoff
               : mtime->sign == '-' ? *t >= mtime->cutoff
                                    : (*t > mtime->cutoff - mtime->unit && *t <= mtime->cutoff);
    }
    return true;
}

json to_json(const ListedObject& o) {
    // Missing values are written as null and not left out, so each row has the same members.
    auto opt = [](const std::optional<std::string>& s) { return s ? json(*s) : json(nullptr); };
    return json{{"key", o.key}, {"size", o.size}, {"last_modified", opt(o.last_modified)}, {"etag", opt(o.etag)},
                {"storage_class", opt(o.storage_class)}};
}

// Stable, so entries with the same key keep their arrival order; dedup_objects relies on this to
// keep the first.
void sort_by_key(std::vector<ListedObject>& objects) {
    std::stable_sort(objects.begin(), objects.end(),
                     [](const ListedObject& a, const ListedObject& b) { return a.key < b.key; });
}

// Call this after a truncated page and before the next request. pages counts the pages read so
// far, sent is the marker that fetched the last one (none for the first), and next is the marker
// about to be used. A repeat is noticed only against the marker just sent; a longer cycle of
// markers runs until the page limit ends it.
Result<void> check_page_advance(std::string_view operation, std::size_t pages, const std::optional<std::string>& sent,
                                const std::string& next) {
    if (next.empty())
        return fail(CliError::validation(
            fmt::format("truncated {} response carries an empty continuation marker; the listing cannot advance",
                        operation)));
    if (sent && *sent == next)
        return fail(CliError::validation(fmt::format(
            "truncated {} response repeats the continuation marker just sent; the listing does not advance",
            operation)));
    if (pages >= kMaxListPages)
        return fail(CliError::validation(
            fmt::format("{} listing stopped after {} pages without reaching its end", operation, kMaxListPages)));
    return {};
}

// ---- ListObjects v2 ----

Result<ObjectPage> fetch_object_page(const ZubClient& client, std::string_view bucket,
                                     const std::optional<std::string>& prefix,
                                     const std::optional<std::string>& delimiter,
                                     const std::optional<std::string>& token, std::uint32_t page_size) {
    // Optional parts are added only when given, so the first request carries no token.
    StrMap query{{"list-type", "2"}, {"max-keys", std::to_string(page_size)}};
    if (prefix) query["prefix"] = *prefix;
    if (delimiter) query["delimiter"] = *delimiter;
    if (token) query["continuation-token"] = *token;
    auto r = send_bucket_request_decoded<json>(client, "GET", bucket, std::move(query), {}, std::nullopt,
                                               decoder_for("ListObjects"));
    if (!r) return fail(r.error());
    auto page = read_object_page(r->value);
    if (!page) return page;
    // Done right after reading and with the same prefix as the request, so every caller of this
    // function gets a page already cut to that prefix.
    drop_outside_prefix(*page, prefix);
    page->request_id = std::move(r->request_id);
    return page;
}

void drop_outside_prefix(ObjectPage& page, const std::optional<std::string>& prefix) {
    support::drop_outside(page.objects, [&](const ListedObject& o) { return under(o.key, prefix); });
    drop_prefixes_outside(page.prefixes, prefix);
}

// Entries without a key and folders without a readable prefix are skipped without an error.
Result<ObjectPage> read_object_page(const json& v) {
    ObjectPage page;
    for (const json* item : object_items(v))
        if (auto o = read_listed_object(*item)) page.objects.push_back(std::move(*o));
    for (const json* item : prefix_items(v))
        if (auto p = common_prefix_string(*item)) page.prefixes.push_back(std::move(*p));
    page.truncated = is_truncated(v);
    if (page.truncated) {
        // Read only for a truncated page, and its absence there is an error. Callers may therefore
        // dereference next_token whenever truncated is true.
        page.next_token =
            json_string_field(v, {"next_continuation_token", "NextContinuationToken", "next_marker", "NextMarker"});
        if (!page.next_token)
            return fail(CliError::validation("truncated ListObjects JSON response is missing a continuation token"));
    }
    return page;
}

Result<void> for_each_object_page(const ZubClient& client, std::string_view bucket,
                                  const std::optional<std::string>& prefix,
                                  const std::optional<std::string>& delimiter, const PageSink& sink,
                                  std::optional<std::string> token) {
    // A token passed in means the caller has read the first page itself, so the count starts at 2
    // and the page limit still covers the whole listing.
    for (std::size_t pages = token ? 2 : 1;; ++pages) {
        auto page = fetch_object_page(client, bucket, prefix, delimiter, token, 1000);
        if (!page) return fail(page.error());
        // truncated and the token are copied out first, because the page is moved into the sink.
        bool truncated = page->truncated;
        std::optional<std::string> next = page->next_token;
        auto go_on = sink(std::move(*page));
        if (!go_on) return fail(go_on.error());
        // A sink that answers false ends the listing as a success; an error from the sink is
        // passed on as a failure.
        if (!*go_on || !truncated) return {};
        if (auto ok = check_page_advance("ListObjects", pages, token, *next); !ok) return ok;
        token = std::move(next);
    }
}

namespace {

// One level with the delimiter "/", page by page; inside a page the objects
// and folders are merged by key and each folder walked before what follows
// it, which yields the flat listing's order.
Result<bool> walk_level_in_order(const ZubClient& client, std::string_view bucket, const std::string& prefix,
                                 const ObjectSink& sink, std::size_t depth) {
    // A key holds at most 1024 bytes, so no real tree is deeper; a service
    // that keeps answering deeper folders is refused.
    if (depth > 1024)
        return fail(CliError::validation(fmt::format("listing of zub://{}/{} nests folders too deep", bucket, prefix)));
    // Shared by the page loop and the merge loop: once the sink says stop, no further entry of
    // this page is handed over and no further page is fetched.
    bool go_on = true;
    auto r = for_each_object_page(client, bucket, prefix.empty() ? std::nullopt : std::optional<std::string>(prefix),
                                  std::string("/"), [&](ObjectPage&& page) -> Result<bool> {
                                      sort_by_key(page.objects);
                                      std::sort(page.prefixes.begin(), page.prefixes.end());
                                      std::size_t o = 0, p = 0;
                                      while (go_on && (o < page.objects.size() || p < page.prefixes.size())) {
                                          // Takes the smaller name by byte order. With keys
                                          // "a.txt" and "a0" and the folder "a/", the order is
                                          // "a.txt", all below "a/", then "a0", because "." sorts
                                          // before "/" and "/" before "0". When the objects have
                                          // run out, the rest are folders.
                                          const bool folder =
                                              o == page.objects.size() ||
                                              (p < page.prefixes.size() && page.prefixes[p] < page.objects[o].key);
                                          if (!folder) {
                                              auto more = sink(std::move(page.objects[o++]));
                                              if (!more) return fail(more.error());
                                              go_on = *more;
                                              continue;
                                          }
                                          const std::string& child = page.prefixes[p++];
                                          // A folder that does not lie below this level would loop.
                                          if (child.size() <= prefix.size() || !child.starts_with(prefix)) continue;
                                          auto more = walk_level_in_order(client, bucket, child, sink, depth + 1);
                                          if (!more) return fail(more.error());
                                          // A stop from deep inside comes back as false and ends
                                          // each enclosing level in turn.
                                          go_on = *more;
                                      }
                                      return go_on;
                                  });
    if (!r) {
        // A cancelled listing is told once, by the run's closing line.
        if (!r.error().cancelled()) write_stderr_text(scan_failure_line(bucket, prefix, r.error().message()));
        return fail(r.error());
    }
    return go_on;
}

}  // namespace

// Hands the objects over one at a time and keeps none, so memory does not grow with the listing.
// The flat branch relies on the service listing keys in order; the hierarchical one produces that
// order itself.
Result<void> for_each_object_in_order(const ZubClient& client, bool hierarchical, std::string_view bucket,
                                      const std::optional<std::string>& prefix, const ObjectSink& sink) {
    std::string last;
    bool any = false;
    ObjectSink once = [&](ListedObject&& o) -> Result<bool> {
        // In an ordered listing equal keys stand next to each other, so comparing with the last
        // key is enough to drop repeats. The any flag keeps a first object with an empty key from
        // being taken for a repeat of the empty start value.
        if (any && o.key == last) return true;
        any = true;
        // Copied before the object is moved into the sink.
        last = o.key;
        return sink(std::move(o));
    };
    if (hierarchical) {
        auto r = walk_level_in_order(client, bucket, prefix.value_or(""), once, 0);
        if (!r) return fail(r.error());
        return {};
    }
    return for_each_object_page(client, bucket, prefix, std::nullopt, [&](ObjectPage&& page) -> Result<bool> {
        for (auto& o : page.objects) {
            auto more = once(std::move(o));
            if (!more || !*more) return more;
        }
        return true;
    });
}

std::string scan_failure_line(std::string_view bucket, std::string_view prefix, std::string_view message) {
    // Keys and service text are escaped whole, line feeds included, so a key
    // cannot forge a second diagnostic line.
    return fmt::format("error: failed to scan zub://{}/{}: {}\n", utf8::escape_controls(bucket),
                       utf8::escape_controls(prefix), utf8::escape_controls(message));
}

// Reads all pages of one folder before returning, so the level is held whole in memory. Objects
// and child folders are sorted after the last page and come out in key order whatever the order of
// the reply.
Result<LevelResult> list_prefix_level(const ZubClient& client, std::string_view bucket, const std::string& prefix) {
    LevelResult level;
    level.prefix = prefix;
    auto r = for_each_object_page(client, bucket, prefix, std::string("/"), [&](ObjectPage&& page) -> Result<bool> {
        for (auto& o : page.objects) level.objects.push_back(std::move(o));
        for (auto& p : page.prefixes) level.prefixes.push_back(std::move(p));
        return true;
    });
    if (!r) {
        // A cancelled listing is told once, by the run's closing line.
        if (!r.error().cancelled()) write_stderr_text(scan_failure_line(bucket, prefix, r.error().message()));
        return fail(r.error());
    }
    sort_by_key(level.objects);
    std::sort(level.prefixes.begin(), level.prefixes.end());
    return level;
}

Result<void> scan_prefix_hierarchy(const ZubClient& client, std::string_view bucket, const std::string& prefix,
                                   std::size_t limit, const LevelSink& sink) {
    return walk_prefixes<LevelResult>(
        prefix, limit, [&](const std::string& p) { return list_prefix_level(client, bucket, p); },
        [&](LevelResult&& level, std::vector<std::string>& children) {
            // The child folders are copied, not moved, because the sink receives the level whole
            // and may read its prefixes too.
            children = level.prefixes;
            return sink(std::move(level));
        });
}

void DiscoveryProgress::refresh() const {
    // The source's name is what a narrow terminal cuts first, not the counts.
    if (spinner)
        spinner->set_message(fmt::format("{} | prefixes: {} scanned/{} found, objects: {}", label, prefixes_scanned,
                                         prefixes_found, objects_listed),
                             0, label.size());
}

namespace {

// The top-level folder of a key below `prefix`, or nothing for a key that
// lies directly in it.
std::optional<std::string_view> top_folder(std::string_view key, std::string_view prefix) {
    // With the prefix "a/", "a/b/c.txt" gives "a/b/" and "a/x.txt" gives nothing. The result is a
    // view into key and must not outlive it.
    if (!key.starts_with(prefix)) return std::nullopt;
    auto slash = key.find('/', prefix.size());
    if (slash == std::string_view::npos) return std::nullopt;
    return key.substr(0, slash + 1);
}

// A flat listing of more than a page. Pages of one listing come one after
// another, so where the first page shows large folders (it holds the keys of
// at most two), the level itself is listed with the delimiter "/" and every
// folder below it flat, `limit` folders at once: about as many requests, run
// side by side. Otherwise the flat listing goes on from its first page.
Result<void> list_flat_by_folder(std::size_t limit, const ZubClient& client, std::string_view bucket,
                                 const std::optional<std::string>& prefix, DiscoveryProgress* progress,
                                 std::vector<ListedObject>& out) {
    auto first = fetch_object_page(client, bucket, prefix, std::nullopt, std::nullopt, 1000);
    if (!first) return fail(first.error());
    const std::string root = prefix.value_or("");
    // The set holds views into the keys of the first page, so it may be used only until that page
    // is moved.
    std::set<std::string_view> folders;
    for (const auto& o : first->objects)
        if (auto f = top_folder(o.key, root)) folders.insert(*f);
    // Goes on flat when the listing is complete, when no key lies in a folder, when the page
    // already touches three or more folders, which suggests many small ones, or when only one
    // request may run at a time.
    if (!first->truncated || folders.empty() || folders.size() > 2 || limit < 2) {
        auto add = [&](ObjectPage&& page) {
            if (progress) {
                progress->objects_listed += page.objects.size();
                progress->refresh();
            }
            for (auto& o : page.objects) out.push_back(std::move(o));
        };
        // The token and the flag are read before the page is moved into add.
        std::optional<std::string> token = first->next_token;
        const bool more = first->truncated;
        add(std::move(*first));
        if (!more) return {};
        // The first page was fetched outside for_each_object_page, so its marker has to be checked
        // here before that loop goes on from it.
        if (auto ok = check_page_advance("ListObjects", 1, std::nullopt, *token); !ok) return ok;
        return for_each_object_page(client, bucket, prefix, std::nullopt, [&](ObjectPage&& page) -> Result<bool> {
            add(std::move(page));
            return true;
        }, std::move(token));
    }
    // What one request chain yields: the objects found, and the folders to list next.
    struct Listed {
        std::vector<ListedObject> objects;
        std::vector<std::string> folders;
    };
    // The split starts over from the root, so the objects of the first page are not added here;
    // the listings below return them again.
    return walk_prefixes<Listed>(
        root, limit,
        [&](const std::string& p) -> Result<Listed> {
            Listed l;
            // Only the root is asked with the delimiter. Each folder below it is listed flat,
            // which returns its whole subtree at once.
            const bool level = p == root;
            std::optional<std::string> at = p.empty() ? std::nullopt : std::optional<std::string>(p);
            auto r = for_each_object_page(client, bucket, at, level ? std::optional<std::string>("/") : std::nullopt,
                                          [&](ObjectPage&& page) -> Result<bool> {
                                              for (auto& o : page.objects) l.objects.push_back(std::move(o));
                                              for (auto& f : page.prefixes)
                                                  // Only folders below the level; anything else would loop.
                                                  if (f.size() > root.size() && f.starts_with(root))
                                                      l.folders.push_back(std::move(f));
                                              return true;
                                          });
            if (!r) return fail(r.error());
            return l;
        },
        [&](Listed&& l, std::vector<std::string>& children) {
            if (progress) progress->update(l.objects.size(), l.folders.size());
            for (auto& o : l.objects) out.push_back(std::move(o));
            // The folders found at the root become the next listings to run.
            children = std::move(l.folders);
            return true;
        });
}

}  // namespace

// With a cap the result holds at most cap + 1 objects, so a caller can tell "more than cap" from
// "exactly cap" without listing the rest: with a cap of 100, a size of 101 means there is more.
// Objects come back sorted by key in all three branches.
Result<std::vector<ListedObject>> list_objects_paged(std::size_t list_concurrency, bool hierarchical,
                                                     const ZubClient& client, std::string_view bucket,
                                                     const std::optional<std::string>& prefix,
                                                     DiscoveryProgress* progress, std::optional<std::size_t> cap) {
    std::vector<ListedObject> out;
    // True only once the cap has been passed, not when it is just reached, so the one extra object
    // gets collected.
    auto over_cap = [&] { return cap && out.size() > *cap; };
    if (!hierarchical && !cap) {
        if (progress) progress->update(0, 0);
        auto split = list_flat_by_folder(list_concurrency, client, bucket, prefix, progress, out);
        if (!split) return fail(split.error());
        // Folders are listed side by side, so their objects can arrive in any order and need
        // sorting at the end.
        dedup_objects(out);
        return out;
    }
    if (!hierarchical) {
        if (progress) progress->update(0, 0);
        auto r = for_each_object_page(client, bucket, prefix, std::nullopt, [&](ObjectPage&& page) -> Result<bool> {
            if (progress) {
                progress->objects_listed += page.objects.size();
                progress->refresh();
            }
            for (auto& o : page.objects) out.push_back(std::move(o));
            // Stops asking for pages once the cap is passed. The page in hand is added whole, so
            // the list may be longer than cap + 1 until it is cut below.
            return !over_cap();
        });
        if (!r) return fail(r.error());
        sort_by_key(out);
        if (cap && out.size() > *cap + 1) out.resize(*cap + 1);
        return out;
    }
    // At least one worker is needed, so a concurrency of 0 is raised to 1.
    auto r = scan_prefix_hierarchy(client, bucket, prefix.value_or(""), std::max<std::size_t>(list_concurrency, 1),
                                   [&](LevelResult&& level) {
                                       if (progress) progress->update(level.objects.size(), level.prefixes.size());
                                       for (auto& o : level.objects) out.push_back(std::move(o));
                                       return !over_cap();
                                   });
    if (!r) return fail(r.error());
    dedup_objects(out);
    // Which objects remain after a cap depends on the folders read before the stop; they need not
    // be the first keys of the whole tree.
    if (cap && out.size() > *cap + 1) out.resize(*cap + 1);
    return out;
}

Result<std::vector<std::string>> list_prefix_objects(std::size_t list_concurrency, bool hierarchical,
                                                     const ZubClient& client, std::string_view bucket,
                                                     const std::optional<std::string>& prefix) {
    auto objects = list_objects_paged(list_concurrency, hierarchical, client, bucket, prefix);
    if (!objects) return fail(objects.error());
    // The keys keep the order of list_objects_paged, sorted and without repeats, as no cap is
    // passed.
    std::vector<std::string> keys;
    keys.reserve(objects->size());
    for (auto& o : *objects) keys.push_back(std::move(o.key));
    return keys;
}

// A missing or non-text type counts as not hns, while a failed request is an error and not a
// false, so a caller cannot pick a listing style by mistake.
Result<bool> is_hns_bucket(const ZubClient& client, std::string_view bucket) {
    auto head = head_bucket(client, bucket);
    if (!head) return fail(head.error());
    const json& data = *head->data;
    const json* type = member(data, "bucket_type");
    return type && type->is_string() && ascii::lower(type->get_ref<const std::string&>()) == "hns";
}

bool force_hierarchical_listing(const EditionContext& edition, bool bucket_is_hns, std::optional<ListMode> mode) {
    // The edition outranks the requested mode: under hierarchical_listing or the internal edition
    // even ListMode::Flat gives true. Otherwise the mode decides, and the bucket type counts only
    // when neither Flat nor Hierarchical was asked for.
    if (edition.hierarchical_listing || edition.internal()) return true;
    if (mode == ListMode::Flat) return false;
    if (mode == ListMode::Hierarchical) return true;
    return bucket_is_hns;
}

bool hierarchical_listing_env(const EditionContext& edition, bool flag) {
    if (edition.hierarchical_listing) return true;
    auto b = edition.config_binary;
    // The Zub and QoZub configurations switch this on by themselves; for any other one the flag
    // decides.
    return b == ConfigBinary::Zub || b == ConfigBinary::QoZub || flag;
}

Result<std::vector<ListedObject>> list_source_objects(const ZubClient& client, std::string_view bucket,
                                                      const std::optional<std::string>& prefix,
                                                      std::size_t list_concurrency, DiscoveryProgress* progress,
                                                      std::optional<std::size_t> cap) {
    // The bucket's type is asked before any listing, so an unreachable bucket fails here, before
    // any progress is shown.
    auto hns = is_hns_bucket(client, bucket);
    if (!hns) return fail(hns.error());
    bool hierarchical = force_hierarchical_listing(client.edition(), *hns, std::nullopt);
    return list_objects_paged(list_concurrency, hierarchical, client, bucket, prefix, progress, cap);
}

Result<std::vector<ListedObject>> discover_preview_objects(const ZubClient& client, std::string_view bucket,
                                                           const std::optional<std::string>& prefix,
                                                           std::optional<std::size_t> cap) {
    // Uses a fixed concurrency of 4 and shows no progress.
    return list_source_objects(client, bucket, prefix, 4, nullptr, cap);
}

// ---- ls level ----

std::uint32_t clamp_listing_page(std::uint32_t returned, std::uint32_t max_keys) {
    // Tests before subtracting, since an unsigned difference below zero would wrap to a huge page
    // size. For 2500 keys the pages asked for are 1000, 1000 and 500.
    std::uint32_t left = returned > max_keys ? 0 : max_keys - returned;
    return std::min<std::uint32_t>(left, 1000);
}

// Lists a single level for ls. Objects and folders both count towards max_keys, and next_token is
// set only when the service has more after the last page read.
Result<LsLevel> list_ls_level(const ZubClient& client, std::string_view bucket,
                              const std::optional<std::string>& prefix, std::uint32_t max_keys,
                              const std::optional<std::string>& continuation_token) {
    LsLevel out;
    std::uint32_t returned = 0;
    std::optional<std::string> request = continuation_token;
    std::size_t pages = 0;
    while (returned < max_keys) {
        std::uint32_t size = clamp_listing_page(returned, max_keys);
        // A moved-from optional still counts as holding a value, so request is reset by hand;
        // otherwise an empty token could be sent later.
        std::optional<std::string> sent = std::move(request);
        request.reset();
        auto page = fetch_object_page(client, bucket, prefix, std::string("/"), sent, size);
        if (!page) return fail(page.error());
        ++pages;
        for (auto& o : page->objects) {
            if (returned >= max_keys) break;
            out.objects.push_back(std::move(o));
            ++returned;
        }
        for (auto& p : page->prefixes) {
            if (returned >= max_keys) break;
            out.prefixes.push_back(std::move(p));
            ++returned;
        }
        if (!page->truncated) {
            // Clears the token kept from an earlier page, so a finished listing does not offer to
            // continue.
            out.next_token.reset();
            break;
        }
        if (auto ok = check_page_advance("ListObjects", pages, sent, *page->next_token); !ok) return fail(ok.error());
        // Kept in the result even when max_keys has been reached, so the caller can go on from
        // there; request is set only if another page is needed now.
        out.next_token = page->next_token;
        if (returned < max_keys) request = out.next_token;
    }
    // Repeats are removed after counting, so the level can hold fewer rows than max_keys.
    dedup_objects(out.objects);
    dedup_sorted(out.prefixes);
    return out;
}

// ---- versions ----

void read_version_entries(const json& page, std::vector<std::pair<std::string, std::string>>& out) {
    // XML replies name each entry in the singular ("Version", "DeleteMarker");
    // some JSON replies use the plural list names. Both are read.
    auto take = [&](std::initializer_list<std::string_view> keys) {
        // An entry needs both a key and a version id, as one without the other does not name a
        // version. Delete markers go into the same list as ordinary versions.
        for (const json* item : json_array_items(page, keys)) {
            auto key = json_string_field(*item, {"key", "Key"});
            auto vid = json_string_field(*item, {"version_id", "VersionId"});
            if (key && vid) out.emplace_back(std::move(*key), std::move(*vid));
        }
    };
    take({"versions", "Versions"});
    take({"version", "Version"});
    take({"delete_markers", "DeleteMarkers"});
    take({"delete_marker", "DeleteMarker"});
}

void read_version_page(const json& page, const std::optional<std::string>& prefix, VersionListing& out) {
    // The page is read into a fresh list and filtered there, so entries gathered from earlier
    // pages are not tested again.
    std::vector<std::pair<std::string, std::string>> entries;
    read_version_entries(page, entries);
    support::drop_outside(entries, [&](const auto& e) { return under(e.first, prefix); });
    std::move(entries.begin(), entries.end(), std::back_inserter(out.entries));
    std::vector<std::string> prefixes;
    for (const json* item : prefix_items(page))
        if (auto p = common_prefix_string(*item)) prefixes.push_back(std::move(*p));
    drop_prefixes_outside(prefixes, prefix);
    std::move(prefixes.begin(), prefixes.end(), std::back_inserter(out.prefixes));
}

Result<VersionListing> list_object_versions_paged(const ZubClient& client, std::string_view bucket,
                                                  const std::optional<std::string>& prefix,
                                                  const std::optional<std::string>& delimiter) {
    VersionListing out;
    std::optional<std::string> key_marker, vid_marker;
    // Pages are counted from 1 because check_page_advance is asked after a page has been read.
    for (std::size_t pages = 1;; ++pages) {
        StrMap query{{"versions", ""}, {"max-keys", "1000"}};
        if (prefix) query["prefix"] = *prefix;
        if (delimiter) query["delimiter"] = *delimiter;
        if (key_marker) query["key-marker"] = *key_marker;
        if (vid_marker) query["version-id-marker"] = *vid_marker;
        auto r = send_bucket_request_decoded<json>(client, "GET", bucket, std::move(query), {}, std::nullopt,
                                                   decoder_for("ListObjectVersions"));
        if (!r) return fail(r.error());
        const json& v = r->value;
        read_version_page(v, prefix, out);
        if (!is_truncated(v)) break;
        auto nk = json_string_field(v, {"next_key_marker", "NextKeyMarker"});
        auto nv = json_string_field(v, {"next_version_id_marker", "NextVersionIdMarker"});
        // Either marker alone is enough to go on, since both take part in the comparison below.
        if (!nk && !nv)
            return fail(CliError::validation("truncated ListObjectVersions response is missing pagination markers"));
        // The pair of markers must move; one marker alone may stay put.
        std::optional<std::string> sent;
        // The markers are joined into one text for check_page_advance. Many versions of one key
        // may span pages: going from "a\n1" to "a\n2" counts as progress although the key stays
        // "a". The first page has sent nothing, so sent stays empty.
        if (key_marker || vid_marker) sent = key_marker.value_or("") + '\n' + vid_marker.value_or("");
        std::string next = nk.value_or("") + '\n' + nv.value_or("");
        if (auto ok = check_page_advance("ListObjectVersions", pages, sent, next); !ok) return fail(ok.error());
        // Both markers are replaced together, so one missing from this reply is not carried over
        // from the page before.
        key_marker = std::move(nk);
        vid_marker = std::move(nv);
    }
    // Pairs compare by key and then by version id, so all versions of a key end up side by side.
    std::stable_sort(out.entries.begin(), out.entries.end());
    dedup_sorted(out.prefixes);
    return out;
}

// ---- multipart uploads ----

void read_upload_page(const json& page, const std::optional<std::string>& prefix, std::vector<UploadEntry>& out) {
    // The first spelling present decides, even if its value is not text; it then reads as empty,
    // and the entry is dropped below.
    auto first_text = [](const json& item, std::initializer_list<std::string_view> keys) -> std::string {
        for (auto k : keys)
            if (const json* m = member(item, k)) return m->is_string() ? m->get<std::string>() : std::string();
        return {};
    };
    std::vector<UploadEntry> listed;
    for (const json* item : json_array_items(page, {"uploads", "upload", "Uploads", "Upload"})) {
        // Normalised replies carry snake_case names; the raw spellings are kept as fallbacks.
        std::string key = first_text(*item, {"Key", "key"});
        std::string id = first_text(*item, {"UploadId", "upload_id", "uploadId", "uploadID"});
        // An upload needs both its key and its id to be addressed, so an entry lacking either is
        // skipped.
        if (!key.empty() && !id.empty()) listed.push_back({std::move(key), std::move(id)});
    }
    support::drop_outside(listed, [&](const UploadEntry& u) { return under(u.key, prefix); });
    std::move(listed.begin(), listed.end(), std::back_inserter(out));
}

// Entries keep the order in which the service sent them; unlike versions they are neither sorted
// nor freed of repeats here.
Result<std::vector<UploadEntry>> list_multipart_uploads_paged(const ZubClient& client, std::string_view bucket,
                                                              const std::optional<std::string>& prefix) {
    std::vector<UploadEntry> out;
    std::optional<std::string> key_marker, id_marker;
    for (std::size_t pages = 1;; ++pages) {
        StrMap query{{"uploads", ""}, {"max-uploads", "1000"}};
        if (prefix) query["prefix"] = *prefix;
        if (key_marker) query["key-marker"] = *key_marker;
        if (id_marker) query["upload-id-marker"] = *id_marker;
        auto r = send_bucket_request_decoded<json>(client, "GET", bucket, std::move(query), {}, std::nullopt,
                                                   decoder_for("ListMultipartUploads"));
        if (!r) return fail(r.error());
        const json& v = r->value;
        read_upload_page(v, prefix, out);
        if (!is_truncated(v)) break;
        auto nk = json_string_field(v, {"next_key_marker", "NextKeyMarker"});
        auto nu = json_string_field(v, {"next_upload_id_marker", "NextUploadIdMarker"});
        // A truncated page without a key marker cannot be continued; taking
        // it as the last page would silently leave uploads behind.
        if (!nk)
            return fail(CliError::validation("truncated ListMultipartUploads response is missing the next key marker"));
        // As with versions, key and id form one marker, because several uploads of the same key
        // can span two pages.
        std::optional<std::string> sent;
        if (key_marker || id_marker) sent = key_marker.value_or("") + '\n' + id_marker.value_or("");
        if (auto ok = check_page_advance("ListMultipartUploads", pages, sent, *nk + '\n' + nu.value_or("")); !ok)
            return fail(ok.error());
        key_marker = std::move(nk);
        id_marker = std::move(nu);
    }
    return out;
}

// ---- parts ----

std::string_view upload_id_param_name(const ZubClient& client) {
    // The two editions spell the parameter differently, in the last letter only. Queries that
    // carry an upload id should take the name from here.
    return client.edition().internal() ? "uploadID" : "uploadId";
}

// The DELETE names both the object and the upload id; the id is what makes it end an upload. The
// reply's content is dropped and only success or failure is passed on.
Result<void> abort_put_multipart(const ZubClient& client, std::string_view bucket, std::string_view key,
                                 std::string_view upload_id) {
    auto r = execute_object_request(client, "qo-zub put multipart abort", "DELETE", bucket, key,
                                    StrMap{{std::string(upload_id_param_name(client)), std::string(upload_id)}}, {},
                                    std::nullopt);
    if (!r) return fail(r.error());
    return {};
}

Result<std::set<std::uint32_t>> list_parts_paged(const ZubClient& client, std::string_view bucket,
                                                 std::string_view key, std::string_view upload_id) {
    // A set gives the part numbers in rising order and takes a number repeated on two pages just
    // once.
    std::set<std::uint32_t> out;
    std::optional<std::string> marker;
    bool internal = client.edition().internal();
    for (std::size_t pages = 1;; ++pages) {
        StrMap query{{std::string(upload_id_param_name(client)), std::string(upload_id)}};
        // The internal edition sends the upload id alone; page size and marker belong to the other
        // edition's query.
        if (!internal) {
            query["max-parts"] = "1000";
            if (marker) query["part-number-marker"] = *marker;
        }
        auto r = send_object_request_decoded<json>(client, "GET", bucket, key, std::move(query), {}, std::nullopt,
                                                   decoder_for("ListParts"));
        if (!r) return fail(r.error());
        const json& v = r->value;
        // A part whose number is missing or does not fit in 32 bits is passed over, so the result
        // can hold fewer numbers than the reply had parts.
        for (const json* item : json_array_items(v, {"parts", "part", "Parts", "Part"}))
            if (auto n = json_u32_field(*item, {"part_number", "part_id", "PartNumber"})) out.insert(*n);
        if (!is_truncated(v)) break;
        auto next = json_string_field(v, {"next_part_number_marker", "NextPartNumberMarker"});
        if (!next) return fail(CliError::validation("truncated ListParts JSON response is missing next part marker"));
        // The internal edition's query carries no marker, so a truncated
        // reply there would repeat the same page forever.
        if (internal && marker) return fail(CliError::validation("truncated ListParts response cannot be continued"));
        if (auto ok = check_page_advance("ListParts", pages, marker, *next); !ok) return fail(ok.error());
        marker = std::move(next);
    }
    return out;
}

}  // namespace mirel::zub::high_level
