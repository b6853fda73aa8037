// One handler per object action; each sends one request and prints one result.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <fmt/format.h>

#include "core/agent/confirm.hpp"
#include "core/agent/envelope.hpp"
#include "core/agent/command_inputs.hpp"
#include "core/agent/output.hpp"
#include "core/support/crypto.hpp"
#include "core/support/fd_io.hpp"
#include "core/support/utf8.hpp"
#include "zub/cli/low_level_args.hpp"
#include "zub/domain/executor.hpp"
#include "zub/domain/records.hpp"
#include "zub/handler/group_front.hpp"
#include "zub/handler/listing/location.hpp"
#include "zub/handler/object/object.hpp"
#include "zub/handler/confirm_gate.hpp"

namespace mirel::zub::handler::object {

namespace {

using mirel::cli::Matches;
using nlohmann::json;

// Builds the command name used in envelopes, prompts and messages, for example `qo-zub object
// list` from `list`.
std::string label(std::string_view word) { return fmt::format("qo-zub object {}", word); }

// Common last step of the handlers that show a reply without table columns. It takes the Result
// itself, so a handler can pass its send call straight in and a failed request becomes the
// handler's error.
Result<void> print(const GlobalArgs& g, Result<Envelope>&& e) {
    if (!e) return fail(e.error());
    return output_result(g, *e);
}

// Hands all three arguments to one parser, so the handlers that use it accept the same ways of
// naming an object and report the same errors.
Result<ObjectTarget> target_of(const Matches& m) {
    return parse_object_target(m.value("uri"), m.value("bucket"), m.value("key"));
}

// Gives a numeric option as decimal text for a header or query. An absent option stays `nullopt`,
// so the caller can leave it out or choose a default, while a given 0 becomes "0" and is sent.
std::optional<std::string> number(const Matches& m, std::string_view id) {
    auto n = optional_u64(m, id);
    if (!n) return std::nullopt;
    return std::to_string(*n);
}

// Ties a header name to an argument id. The two often differ, as with `x-zub-acl` and `acl`, so
// both are spelled out in each call.
void opt(HeaderMap& h, const std::string& name, const Matches& m, std::string_view id) {
    insert_optional_header(h, name, m.value(id));
}
// Adds the header with "true" when the flag is set and nothing otherwise; "false" is not sent.
void flag(HeaderMap& h, const std::string& name, const Matches& m, std::string_view id) {
    if (m.flag(id)) h[name] = "true";
}

// Adds the access headers shared by the writing actions. `tagging` decides whether `x-tagging`
// goes along: upload, copy and the two link actions pass true, while append, seal-append and
// create-fetch-task pass false.
void insert_acl_headers(HeaderMap& h, const Matches& m, bool tagging) {
    opt(h, "x-zub-acl", m, "acl");
    opt(h, "x-zub-grant-full-control", m, "grant_full_control");
    opt(h, "x-zub-grant-read", m, "grant_read");
    opt(h, "x-zub-grant-read-non-list", m, "grant_read_non_list");
    opt(h, "x-zub-grant-read-acp", m, "grant_read_acp");
    opt(h, "x-zub-grant-write", m, "grant_write");
    opt(h, "x-zub-grant-write-acp", m, "grant_write_acp");
    if (tagging) opt(h, "x-tagging", m, "tagging");
}

// Used by append, seal-append and modify. The one `if_match` argument is sent under two header
// names, so both carry the same value; `if_none_match` is sent once.
void insert_if_match_twice(HeaderMap& h, const Matches& m) {
    opt(h, "if-none-match", m, "if_none_match");
    opt(h, "x-if-match", m, "if_match");
    opt(h, "if-match", m, "if_match");
}

// Every header map passes the send path's own check before anything is built.
Result<Envelope> send(const ZubClient& c, std::string_view word, std::string_view method, const ObjectTarget& t,
                      QueryMap q, HeaderMap h, OptBody body) {
    if (auto ok = check_request_headers(h); !ok) return fail(ok.error());
    return execute_object_request(c, label(word), method, t.bucket, t.key, std::move(q), std::move(h),
                                  std::move(body));
}

// Compact JSON; text that is not valid UTF-8 is a JSON error, never a crash.
Result<std::string> dump_body(const json& body) {
    try {
        return body.dump();
    } catch (const std::exception& e) {
        return fail(CliError::json(e.what()));
    }
}

// Variant of `send` for JSON bodies. The body is turned into text first, so text that cannot be
// encoded ends the action without a request.
Result<Envelope> send_json(const ZubClient& c, std::string_view word, std::string_view method, const ObjectTarget& t,
                           QueryMap q, HeaderMap h, const json& body) {
    auto bytes = dump_body(body);
    if (!bytes) return fail(bytes.error());
    return send(c, word, method, t, std::move(q), std::move(h), std::move(*bytes));
}

// Variant for bodies that come from a classified input. `replayable` tells the send path whether
// the same request may go out again: upload passes true because a repeated PUT writes the same
// object, while append and modify pass false because an attempt whose reply was lost may already
// have changed the data at that offset.
Result<Envelope> send_body(const ZubClient& c, std::string_view word, std::string_view method, const ObjectTarget& t,
                           QueryMap q, HeaderMap h, const BodyInput& body, bool replayable) {
    return send_object_body(c, label(word), method, t.bucket, t.key, std::move(q), std::move(h), body, replayable);
}

// ---- listing ----

Result<void> handle_list(const GlobalArgs& g, const ZubClient& c, const Matches& m) {
    // The target here is a bucket with an optional prefix, not an object, so `target_of` is not
    // used.
    auto t = object_list_target(m);
    if (!t) return fail(t.error());
    // Requests version 2 of the listing, with up to 1000 keys per page unless `max_keys` says
    // otherwise. One page is fetched per call.
    QueryMap q{{"list-type", "2"}, {"max-keys", number(m, "max_keys").value_or("1000")}};
    // The prefix, the delimiter and the continuation token are each left out when empty, so an
    // empty option behaves like one not given.
    if (t->prefix && !t->prefix->empty()) q["prefix"] = *t->prefix;
    if (auto d = m.value("delimiter"); d && !d->empty()) q["delimiter"] = *d;
    if (auto ct = m.value("continuation_token"); ct && !ct->empty()) q["continuation-token"] = *ct;
    // Passed into the send call, so decoding is part of the request and a failure to decode comes
    // back through the same Result.
    Decoder<ListObjectsResponse> dec = [](std::string_view body) {
        return parse_list_objects_response(body, "ListObjectsV2");
    };
    auto r = send_bucket_request_decoded<ListObjectsResponse>(c, "GET", t->bucket, std::move(q), {}, std::nullopt, dec);
    if (!r) return fail(r.error());
    Pagination p;
    // Only a truncated page offers a token. The user passes it back as `continuation_token` to get
    // the next page.
    if (r->value.is_truncated && r->value.next_continuation_token) p.next_token = r->value.next_continuation_token;
    // Counts the entries in `contents` of this page only.
    p.total_returned = r->value.contents.size();
    auto e = Envelope::make_success(label("list"), rec::to_json(r->value))
                 .with_request_id(r->request_id)
                 .with_pagination(std::move(p));
    return output_result_with_columns(
        g, std::move(e), TableColumns{std::vector<std::string>{"key", "size", "last_modified", "storage_class", "etag"}});
}

Result<void> handle_list_versions(const GlobalArgs& g, const ZubClient& c, const Matches& m) {
    auto b = cli::BucketTarget::from_arg_matches(m).require();
    if (!b) return fail(b.error());
    // The empty-valued `versions` key selects the version listing of the bucket.
    QueryMap q{{"versions", ""}};
    if (auto p = m.value("prefix"); p && !p->empty()) q["prefix"] = *p;
    Decoder<ListVersionsResponse> dec = [](std::string_view body) {
        return parse_list_versions_response(body, "ListObjectVersions");
    };
    auto r = send_bucket_request_decoded<ListVersionsResponse>(c, "GET", *b, std::move(q), {}, std::nullopt, dec);
    if (!r) return fail(r.error());
    Pagination p;
    // A position in this listing is a key plus a version, because one key can have many versions
    // and a page may end between them. That is why both markers are reported, and neither when the
    // page is complete.
    if (r->value.is_truncated) {
        p.next_token = r->value.next_key_marker;
        p.next_marker = r->value.next_version_id_marker;
    }
    // Versions and delete markers are separate lists in the reply but both count as returned
    // entries: 3 versions and 2 delete markers give 5.
    p.total_returned = r->value.versions.size() + r->value.delete_markers.size();
    auto e = Envelope::make_success(label("list-versions"), rec::to_json(r->value))
                 .with_request_id(r->request_id)
                 .with_pagination(std::move(p));
    return output_result_with_columns(
        g, std::move(e),
        TableColumns{std::vector<std::string>{"key", "version_id", "size", "last_modified", "is_latest", "storage_class"}});
}

// ---- metadata ----

Result<void> handle_head(const GlobalArgs& g, const ZubClient& c, const Matches& m) {
    auto t = target_of(m);
    if (!t) return fail(t.error());
    QueryMap q;
    // The header helper also serves query maps. The version parameter's name depends on the
    // request: it is `versionId` here, in delete and in the retention actions, but
    // `queryVersionID` in actions such as set-meta, append and get-acl.
    insert_optional_header(q, "versionId", m.value("version_id"));
    HeaderMap h;
    // The conditions and the range go out as headers, for the service to evaluate; nothing is
    // compared here.
    opt(h, "If-Modified-Since", m, "if_modified_since");
    opt(h, "If-Unmodified-Since", m, "if_unmodified_since");
    opt(h, "If-Match", m, "if_match");
    opt(h, "If-None-Match", m, "if_none_match");
    opt(h, "range", m, "range");
    opt(h, "X-Replicated-From", m, "replicated_from");
    opt(h, "X-From-Modular", m, "from_modular");
    return print(g, send(c, "head", "HEAD", *t, std::move(q), std::move(h), std::nullopt));
}

// One handler for the plain reads that differ only in a query marker: stat, status, get-acl,
// get-tagging, get-symlink and get-retention. For get-acl with version `v1` the query holds an
// empty `acl` and `queryVersionID` set to `v1`. `word` only names the command in the output, while
// `marker` picks what is read.
Result<void> handle_marker_get(const GlobalArgs& g, const ZubClient& c, const Matches& m, std::string_view word,
                               std::string_view marker, std::string_view version_key) {
    auto t = target_of(m);
    if (!t) return fail(t.error());
    QueryMap q;
    if (!marker.empty()) q[std::string(marker)] = "";
    // An empty `version_key` means the request takes no version, as for stat and status, and
    // `version_id` is then not looked up at all.
    if (!version_key.empty()) insert_optional_header(q, std::string(version_key), m.value("version_id"));
    return print(g, send(c, word, "GET", *t, std::move(q), {}, std::nullopt));
}

// Sends the metadata as a JSON body. The `metadata` marker in the query makes the POST act on the
// metadata of the object.
Result<void> handle_set_meta(const GlobalArgs& g, const ZubClient& c, const Matches& m) {
    auto t = target_of(m);
    if (!t) return fail(t.error());
    // Accepts JSON or key-value text and gives JSON either way. A missing argument is parsed as an
    // empty string, so the parser decides what that means. Parsing comes before the request is
    // built, so malformed input sends nothing.
    auto body = parse_json_or_kv(m.value("meta").value_or(""));
    if (!body) return fail(body.error());
    QueryMap q{{"metadata", ""}};
    insert_optional_header(q, "queryVersionID", m.value("version_id"));
    HeaderMap h = json_headers();
    opt(h, "x-unique-tag", m, "unique_tag");
    opt(h, "Content-Type", m, "content_type");
    return print(g, send_json(c, "set-meta", "POST", *t, std::move(q), std::move(h), *body));
}

// The time travels in the JSON body as the text the user gave, without being parsed here. The two
// timestamp headers are separate, optional values.
Result<void> handle_set_time(const GlobalArgs& g, const ZubClient& c, const Matches& m) {
    auto t = target_of(m);
    if (!t) return fail(t.error());
    HeaderMap h = json_headers();
    opt(h, "x-modify-timestamp", m, "modify_timestamp");
    opt(h, "x-modify-timestamp-ns", m, "modify_timestamp_ns");
    return print(g, send_json(c, "set-time", "POST", *t, {{"time", ""}}, std::move(h),
                              json{{"time", m.value("time").value_or("")}}));
}

// Works like `handle_set_time`, with the value in the body's `expires` member, and can also name a
// version.
Result<void> handle_set_expires(const GlobalArgs& g, const ZubClient& c, const Matches& m) {
    auto t = target_of(m);
    if (!t) return fail(t.error());
    QueryMap q{{"objectExpires", ""}};
    insert_optional_header(q, "queryVersionID", m.value("version_id"));
    return print(g, send_json(c, "set-expires", "POST", *t, std::move(q), json_headers(),
                              json{{"expires", m.value("expires").value_or("")}}));
}

// ---- writes ----

Result<void> handle_upload(const GlobalArgs& g, const ZubClient& c, const Matches& m) {
    auto t = target_of(m);
    if (!t) return fail(t.error());
    auto src = m.value("body");
    // Upload refuses a missing body outright, since falling back to an empty one would write an
    // empty object.
    if (!src) return fail(CliError::validation("`--body` is required for object upload"));
    // Gives the starting header map, which the calls below extend. It can fail on its inputs, so
    // it is checked before the body is classified.
    auto h = object_write_headers(m.value("content_type"), m.value("storage_class"), m.value("meta"),
                                  m.value("net_speed_test"));
    if (!h) return fail(h.error());
    auto body = classify_body_input(*src);
    if (!body) return fail(body.error());
    insert_acl_headers(*h, m, true);
    opt(*h, "x-object-lock-mode", m, "object_lock_mode");
    opt(*h, "x-object-lock-retain-until-date", m, "object_lock_retain_until_date");
    opt(*h, "if-none-match", m, "if_none_match");
    flag(*h, "x-zub-forbid-overwrite", m, "forbid_overwrite");
    opt(*h, "Content-MD5", m, "content_md5");
    insert_optional_header(*h, "x-traffic-limit", number(m, "traffic_limit"));
    opt(*h, "x-persistent-headers", m, "persistent_headers");
    opt(*h, "x-etag-pattern", m, "etag_pattern");
    // Marked replayable, as a second PUT of the same content ends in the same object.
    return print(g, send_body(c, "upload", "PUT", *t, {}, std::move(*h), *body, true));
}

Result<void> handle_append(const GlobalArgs& g, const ZubClient& c, const Matches& m) {
    auto t = target_of(m);
    if (!t) return fail(t.error());
    auto body = classify_body_input(m.value("body").value_or(""));
    if (!body) return fail(body.error());
    // The offset is sent in any case and starts at 0 when not given, which fits the first append
    // to a new object. For later appends the caller has to supply the position.
    QueryMap q{{"append", ""}, {"offset", number(m, "offset").value_or("0")}};
    insert_optional_header(q, "append-last-time", m.value("append_last_time"));
    insert_optional_header(q, "queryVersionID", m.value("version_id"));
    HeaderMap h;
    opt(h, "Content-Type", m, "content_type");
    opt(h, "Content-MD5", m, "content_md5");
    opt(h, "x-content-sha256", m, "content_sha256");
    insert_optional_header(h, "x-decoded-content-length", number(m, "decoded_content_length"));
    opt(h, "x-object-lock-mode", m, "object_lock_mode");
    opt(h, "x-object-lock-retain-until-date", m, "object_lock_retain_until_date");
    insert_acl_headers(h, m, false);
    opt(h, "x-persistent-headers", m, "persistent_headers");
    insert_optional_header(h, "x-traffic-limit", number(m, "traffic_limit"));
    insert_if_match_twice(h, m);
    // Not replayable: if the first attempt was applied and its reply lost, a repeat would offer
    // the same bytes again at an offset that has already been written.
    return print(g, send_body(c, "append", "POST", *t, std::move(q), std::move(h), *body, false));
}

Result<void> handle_seal_append(const GlobalArgs& g, const ZubClient& c, const Matches& m) {
    auto t = target_of(m);
    if (!t) return fail(t.error());
    QueryMap q{{"seal", ""}};
    // There is no default here, unlike in append. Without `--offset` the parameter is left out, so
    // a position of 0 is not claimed by accident.
    insert_optional_header(q, "offset", number(m, "offset"));
    insert_optional_header(q, "queryVersionID", m.value("version_id"));
    HeaderMap h;
    insert_acl_headers(h, m, false);
    insert_if_match_twice(h, m);
    // Sealing only changes the state of the object, so the POST has no body.
    return print(g, send(c, "seal-append", "POST", *t, std::move(q), std::move(h), std::nullopt));
}

Result<void> handle_modify(const GlobalArgs& g, const ZubClient& c, const Matches& m) {
    auto t = target_of(m);
    if (!t) return fail(t.error());
    auto body = classify_body_input(m.value("body").value_or(""));
    if (!body) return fail(body.error());
    // Same form as append with the `modify` marker: the body is written from `offset`, which is 0
    // when not given.
    QueryMap q{{"modify", ""}, {"offset", number(m, "offset").value_or("0")}};
    insert_optional_header(q, "queryVersionID", m.value("version_id"));
    HeaderMap h;
    opt(h, "Content-Type", m, "content_type");
    opt(h, "Content-MD5", m, "content_md5");
    insert_optional_header(h, "x-traffic-limit", number(m, "traffic_limit"));
    insert_if_match_twice(h, m);
    // Not replayable, as with append.
    return print(g, send_body(c, "modify", "POST", *t, std::move(q), std::move(h), *body, false));
}

// ---- delete ----

Result<void> handle_delete(const GlobalArgs& g, const ZubClient& c, const ObjectAction& a) {
    const Matches& m = *a.matches;
    // Takes the target from the action rather than parsing the arguments again. It is a Result, so
    // it has to be checked before the gate below reads the bucket and key.
    const auto& t = a.target();
    if (!t) return fail(t.error());
    if (auto ok = ensure_object_force(g, m.flag("force"), label("delete"),
                                               fmt::format("zub://{}/{}", t->bucket, t->key));
        !ok)
        return fail(ok.error());
    QueryMap q;
    // With a version id the request addresses that one version; without it the parameter is
    // absent.
    insert_optional_header(q, "versionId", m.value("version_id"));
    HeaderMap h;
    opt(h, "X-From-Modular", m, "from_modular");
    opt(h, "X-If-Match-Expires", m, "if_match_expires");
    opt(h, "Last-Modified", m, "last_modified");
    opt(h, "X-If-Match-CreateTime", m, "if_match_create_time");
    opt(h, "If-Match", m, "if_match");
    opt(h, "X-If-Match-Tags", m, "if_match_tags");
    opt(h, "X-If-Match-AccessTime", m, "if_match_access_time");
    // The two directives are plain flags and appear only when set. The conditions around them
    // carry values and are passed on for the service to check.
    flag(h, "x-lifecycle-directly-delete-versions", m, "lifecycle_directly_delete_versions");
    opt(h, "x-if-match-inode-id", m, "if_match_inode_id");
    opt(h, "x-parent-inode-id", m, "parent_inode_id");
    flag(h, "x-only-put-delete-marker", m, "only_put_delete_marker");
    opt(h, "X-Inner-Properties-TimeStamp", m, "inner_properties_timestamp");
    opt(h, "X-Inner-Properties-TimeStampNsec", m, "inner_properties_timestamp_nsec");
    return print(g, send(c, "delete", "DELETE", *t, std::move(q), std::move(h), std::nullopt));
}

// A delete names an object: an empty key in the list names none, so the
// request is refused before anything is sent.
Result<void> check_batch_delete_keys(const json& body) {
    // Recognises an empty name in either form of entry: `""` and `{"Key":""}` give true. An entry
    // of another shape, such as a number or an object without a string `Key`, gives false and is
    // left for the service to judge.
    auto empty_key = [](const json& entry) {
        // Reads the string in place without a copy. `get_ref` throws on another type, so the
        // `is_string` test has to come first, here and for `Key` below.
        if (entry.is_string()) return entry.get_ref<const std::string&>().empty();
        if (!entry.is_object()) return false;
        auto k = entry.find("Key");
        return k != entry.end() && k->is_string() && k->get_ref<const std::string&>().empty();
    };
    // The keys may be the top-level array or the `Objects` member of an object. A pointer is used
    // so that either can be walked without copying the document. Input of another shape passes,
    // because this check looks only for empty keys.
    const json* entries = &body;
    if (body.is_object()) {
        auto it = body.find("Objects");
        if (it == body.end()) return {};
        entries = &*it;
    }
    if (!entries->is_array()) return {};
    for (const auto& entry : *entries)
        if (empty_key(entry))
            return fail(CliError::validation(
                label("batch-delete") + ": --keys holds an empty key; every key must name an object"));
    return {};
}

Result<void> handle_batch_delete(const GlobalArgs& g, const ZubClient& c, const Matches& m) {
    auto b = cli::BucketTarget::from_arg_matches(m).require();
    if (!b) return fail(b.error());
    // `lead` and `rest` are views into this string, so it has to stay alive and unchanged until
    // the keys are parsed.
    const std::string keys = m.value("keys").value_or("");
    json body;
    // Skips leading whitespace only to look at the first visible character. The original text, not
    // this view, goes on to the JSON reader or the comma split.
    std::string_view lead = keys;
    while (!lead.empty() && (lead.front() == ' ' || lead.front() == '\t' || lead.front() == '\n' ||
                             lead.front() == '\r' || lead.front() == '\f' || lead.front() == '\v'))
        lead.remove_prefix(1);
    // A leading `[` or `{` means JSON, and other text is a comma-separated list. So `
    // [{"Key":"a"}]` is read as JSON and `a.txt, b.txt` as two names. A key that itself begins
    // with one of these characters, or contains a comma, has to be given in the JSON form.
    if (lead.starts_with('[') || lead.starts_with('{')) {
        auto j = read_json_input(keys);
        if (!j) return fail(j.error());
        body = std::move(*j);
    } else {
        json objects = json::array();
        std::string_view rest = keys;
        for (;;) {
            auto comma = rest.find(',');
            // When no comma is left, `comma` is `npos` and `substr` takes the whole rest, so the
            // last name is handled before the loop ends. The pieces are trimmed and empty ones
            // dropped: `a.txt, ,b.txt` gives two entries.
            std::string_view piece = utf8::trim(rest.substr(0, comma));
            if (!piece.empty()) objects.push_back({{"Key", std::string(piece)}});
            if (comma == std::string_view::npos) break;
            rest.remove_prefix(comma + 1);
        }
        // Brings the list into the object form, with `Quiet` off. JSON from the user is not
        // changed and keeps its own settings.
        body = {{"Objects", objects}, {"Quiet", false}};
    }
    // In practice this concerns JSON input, as the comma split has already dropped its empty
    // pieces.
    if (auto ok = check_batch_delete_keys(body); !ok) return fail(ok.error());
    // Asked once the keys are known to be readable: a yes always leads to a run.
    if (auto ok = ensure_object_force(g, m.flag("force"), label("batch-delete"), "zub://" + *b); !ok)
        return fail(ok.error());
    QueryMap q{{"delete", ""}};
    if (m.flag("recursive")) q["queryRecursive"] = "true";
    if (m.flag("skip_trash")) q["querySkipTrash"] = "true";
    HeaderMap h = json_headers();
    opt(h, "Content-MD5", m, "content_md5");
    // This request goes to the bucket address through `execute_bucket_request` and so bypasses
    // `send`, which runs the header check for object requests. It therefore has to be made here.
    if (auto ok = check_request_headers(h); !ok) return fail(ok.error());
    auto bytes = dump_body(body);
    if (!bytes) return fail(bytes.error());
    return print(g, execute_bucket_request(c, label("batch-delete"), "POST", *b, std::move(q), std::move(h),
                                           std::move(*bytes)));
}

// ---- copy and rename ----

Result<void> handle_copy(const GlobalArgs& g, const ZubClient& c, const Matches& m) {
    // Both ends are given as single addresses. The two `nullopt` arguments say that there is no
    // separate bucket or key option to fall back on.
    auto src = parse_object_target(m.value("source"), std::nullopt, std::nullopt);
    if (!src) return fail(src.error());
    auto dst = parse_object_target(m.value("destination"), std::nullopt, std::nullopt);
    if (!dst) return fail(dst.error());
    HeaderMap h{{"x-zub-copy-source", copy_source_header(src->bucket, src->key)}};
    opt(h, "range", m, "range");
    // The `copy-source` conditions concern the object being read, while `if-match`,
    // `if-none-match` and `x-if-unmodified-since` further down are sent without that prefix.
    opt(h, "x-zub-copy-source-if-modified-since", m, "copy_source_if_modified_since");
    opt(h, "x-zub-copy-source-if-unmodified-since", m, "copy_source_if_unmodified_since");
    opt(h, "x-etag-pattern", m, "etag_pattern");
    opt(h, "x-unique-tag", m, "unique_tag");
    opt(h, "x-zub-copy-source-last-modified", m, "copy_source_last_modified");
    opt(h, "x-data-id", m, "data_id");
    opt(h, "x-finger-print", m, "finger_print");
    opt(h, "x-internal-metadata-directive", m, "internal_metadata_directive");
    opt(h, "x-crr-source-timestamp-nsec", m, "crr_source_timestamp_nsec");
    opt(h, "x-crr-proxy", m, "crr_proxy");
    opt(h, "x-crr-source-bucket-version-status", m, "crr_source_bucket_version_status");
    insert_optional_header(h, "x-traffic-limit", number(m, "traffic_limit"));
    opt(h, "x-object-lock-mode", m, "object_lock_mode");
    opt(h, "x-object-lock-retain-until-date", m, "object_lock_retain_until_date");
    opt(h, "x-if-unmodified-since", m, "if_unmodified_since");
    opt(h, "if-none-match", m, "if_none_match");
    opt(h, "if-match", m, "if_match");
    opt(h, "x-persistent-headers", m, "persistent_headers");
    opt(h, "x-zub-metadata-directive", m, "metadata_directive");
    opt(h, "x-tagging-directive", m, "tagging_directive");
    insert_acl_headers(h, m, true);
    return print(g, send(c, "copy", "PUT", *dst, {}, std::move(h), std::nullopt));
}

Result<void> handle_rename(const GlobalArgs& g, const ZubClient& c, const ObjectAction& a) {
    const Matches& m = *a.matches;
    // Both ends come from the action already worked out, as one Result, so a problem with either
    // is returned before the request is built.
    const auto& ends = a.rename_ends();
    if (!ends) return fail(ends.error());
    const ObjectTarget& src = ends->source;
    HeaderMap h;
    flag(h, "x-zub-recursive-mkdir", m, "recursive_mkdir");
    flag(h, "x-not-update-timestamp", m, "not_update_timestamp");
    flag(h, "x-zub-forbid-overwrite", m, "forbid_overwrite");
    opt(h, "X-Tracer-Traceid", m, "trace_id");
    // The direction is the reverse of copy: the PUT goes to the source, and the new name is a
    // query value. Only the destination's key is sent, so a rename of `a.txt` to `b.txt` is a PUT
    // on `a.txt` with `name` set to `b.txt`.
    return print(g, send(c, "rename", "PUT", src, {{"rename", ""}, {"name", ends->destination.key}}, std::move(h),
                         std::nullopt));
}

// ---- restore, ACL, tagging, links and symbolic links ----

Result<void> handle_restore(const GlobalArgs& g, const ZubClient& c, const Matches& m) {
    auto t = target_of(m);
    if (!t) return fail(t.error());
    QueryMap q{{"restore", ""}};
    insert_optional_header(q, "queryVersionID", m.value("version_id"));
    HeaderMap h = json_headers();
    opt(h, "Content-MD5", m, "content_md5");
    // `days` is written as a JSON number, not as text, which is why `optional_u64` is used here
    // instead of `number`. Without the option the body is `{"days":1}`.
    return print(g, send_json(c, "restore", "POST", *t, std::move(q), std::move(h),
                              json{{"days", optional_u64(m, "days").value_or(1)}}));
}

// Sets the ACL through a header and an empty `acl` marker, without a body. Of the access arguments
// only `acl` is read here, not the grants that `insert_acl_headers` adds elsewhere.
Result<void> handle_set_acl(const GlobalArgs& g, const ZubClient& c, const Matches& m) {
    auto t = target_of(m);
    if (!t) return fail(t.error());
    QueryMap q{{"acl", ""}};
    insert_optional_header(q, "queryVersionID", m.value("version_id"));
    HeaderMap h;
    opt(h, "x-zub-acl", m, "acl");
    return print(g, send(c, "set-acl", "PUT", *t, std::move(q), std::move(h), std::nullopt));
}

Result<void> handle_set_tagging(const GlobalArgs& g, const ZubClient& c, const Matches& m) {
    auto t = target_of(m);
    if (!t) return fail(t.error());
    // Reads the tags the same way set-meta reads metadata: JSON or key-value text, turned into
    // JSON before anything is sent.
    auto body = parse_json_or_kv(m.value("tags").value_or(""));
    if (!body) return fail(body.error());
    return print(g, send_json(c, "set-tagging", "PUT", *t, {{"tagging", ""}}, json_headers(), *body));
}

Result<void> handle_delete_tagging(const GlobalArgs& g, const ZubClient& c, const ObjectAction& a) {
    const Matches& m = *a.matches;
    const auto& t = a.target();
    if (!t) return fail(t.error());
    // Removing tags goes through the same gate as deleting an object, and the prompt names the
    // object whose tags would go.
    if (auto ok = ensure_object_force(g, m.flag("force"), label("delete-tagging"),
                                               fmt::format("zub://{}/{}", t->bucket, t->key));
        !ok)
        return fail(ok.error());
    // The `tagging` marker is essential: the same DELETE without it addresses the object itself.
    return print(g, send(c, "delete-tagging", "DELETE", *t, {{"tagging", ""}}, {}, std::nullopt));
}

// Creates either kind of link. The request is a PUT on the new link, and a header names what it
// points to. A symbolic link is addressed by bucket and key alone, so `uri` is not consulted for
// it, and it may name a bucket for its target; a plain link sends only the source key.
Result<void> handle_link(const GlobalArgs& g, const ZubClient& c, const Matches& m, bool symlink) {
    auto t = parse_object_target(symlink ? std::nullopt : m.value("uri"), m.value("bucket"), m.value("key"));
    if (!t) return fail(t.error());
    HeaderMap h;
    if (symlink) {
        opt(h, "x-symlink-target", m, "target_key");
        opt(h, "x-symlink-bucket", m, "target_bucket");
    } else {
        opt(h, "x-link-target", m, "source_key");
    }
    insert_acl_headers(h, m, true);
    // The query marker is `symlink`, while the command word is `create-symlink`, so the two are
    // chosen separately.
    std::string marker = symlink ? "symlink" : "link";
    return print(g, send(c, symlink ? "create-symlink" : "link", "PUT", *t, {{marker, ""}}, std::move(h),
                         std::nullopt));
}

// ---- fetch tasks and retention ----

Result<void> handle_get_fetch_task(const GlobalArgs& g, const ZubClient& c, const Matches& m) {
    auto b = cli::BucketTarget::from_arg_matches(m).require();
    if (!b) return fail(b.error());
    QueryMap q{{"fetchTask", ""}};
    // A task belongs to the bucket, so no object is parsed. The task id narrows the query when
    // given and is left out otherwise.
    insert_optional_header(q, "taskId", m.value("task_id"));
    return print(g, execute_bucket_request(c, label("get-fetch-task"), "GET", *b, std::move(q), {}, std::nullopt));
}

Result<void> handle_create_fetch_task(const GlobalArgs& g, const ZubClient& c, const Matches& m) {
    // The object to be created is named in the body next to the source URL, because this request
    // is addressed to the bucket. `handle_fetch` differs in this: it puts the key in the request
    // address.
    json body{{"Object", m.value("key").value_or("")}, {"URL", m.value("source_url").value_or("")}};
    HeaderMap h = json_headers();
    opt(h, "x-etag-pattern", m, "etag_pattern");
    insert_optional_header(h, "x-traffic-limit", number(m, "traffic_limit"));
    opt(h, "x-if-unmodified-since", m, "if_unmodified_since");
    opt(h, "if-none-match", m, "if_none_match");
    opt(h, "if-match", m, "if_match");
    opt(h, "x-object-lock-mode", m, "object_lock_mode");
    opt(h, "x-object-lock-retain-until-date", m, "object_lock_retain_until_date");
    insert_acl_headers(h, m, false);
    auto b = cli::BucketTarget::from_arg_matches(m).require();
    if (!b) return fail(b.error());
    // Checked here for the same reason as in batch-delete: the bucket request does not pass
    // through `send`.
    if (auto ok = check_request_headers(h); !ok) return fail(ok.error());
    auto bytes = dump_body(body);
    if (!bytes) return fail(bytes.error());
    return print(g, execute_bucket_request(c, label("create-fetch-task"), "POST", *b, {{"fetchTask", ""}},
                                           std::move(h), std::move(*bytes)));
}

Result<void> handle_fetch(const GlobalArgs& g, const ZubClient& c, const Matches& m) {
    json body{{"URL", m.value("source_url").value_or("")}};
    // Optional members are added only when given, so the service does not receive empty values.
    // `Meta` is stored as one string exactly as typed, without the parsing that set-meta does.
    if (auto sc = m.value("storage_class")) body["StorageClass"] = *sc;
    if (auto meta = m.value("meta")) body["Meta"] = *meta;
    auto b = cli::BucketTarget::from_arg_matches(m).require();
    if (!b) return fail(b.error());
    // The target is put together from the bucket and the key argument, so `send_json` can be used
    // as for other object requests.
    ObjectTarget t{*b, m.value("key").value_or("")};
    return print(g, send_json(c, "fetch", "POST", t, {{"fetch", ""}}, json_headers(), body));
}

Result<void> handle_set_retention(const GlobalArgs& g, const ZubClient& c, const Matches& m) {
    auto t = target_of(m);
    if (!t) return fail(t.error());
    std::string mode(utf8::trim(m.value("mode").value_or("")));
    // Upper-cases ASCII letters only, so the result does not depend on the locale. ` compliance `
    // is trimmed and becomes `COMPLIANCE`, which passes the test below; another mode is refused
    // before a request is made.
    for (auto& ch : mode)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    if (mode != "COMPLIANCE")
        return fail(CliError::validation("qo-zub object set-retention only supports --mode COMPLIANCE"));
    // Member order is fixed here (Mode first), and the digest covers exactly
    // the bytes sent.
    auto date = dump_body(json(m.value("retain_until_date").value_or("")));
    if (!date) return fail(date.error());
    // The date was dumped as a JSON string, so it brings its own quotes and escapes and must not
    // be quoted again in the format. The doubled braces are how the format library writes single
    // ones. A date of `2030-01-01T00:00:00Z` gives
    // `{"Mode":"COMPLIANCE","RetainUntilDate":"2030-01-01T00:00:00Z"}`.
    std::string body = fmt::format(R"({{"Mode":"COMPLIANCE","RetainUntilDate":{}}})", *date);
    HeaderMap h{{"Content-Type", "application/json"}};
    // A digest supplied by the user takes precedence and is sent as given; otherwise it is
    // computed from `body`. The text must not be changed after this line, or the digest no longer
    // matches what is sent.
    h["Content-MD5"] = m.value("content_md5").value_or(crypto::base64_encode(crypto::md5(body)));
    QueryMap q{{"retention", ""}};
    insert_optional_header(q, "versionId", m.value("version_id"));
    return print(g, send(c, "set-retention", "PUT", *t, std::move(q), std::move(h), std::move(body)));
}

}  // namespace

// Declared outside the anonymous namespace to give it external linkage. Inside, the name would be
// local to this translation unit.
Result<void> handle_download(const GlobalArgs& g, const ZubClient& c, const Matches& m);

// Picks the handler by the exact action word. Most handlers get only the parsed arguments; delete,
// rename and delete-tagging get the whole action because they use the target or the ends it holds.
// `a.matches` is dereferenced at once, so it must be set.
Result<void> run_object_action(const GlobalArgs& g, const ZubClient& c, const ObjectAction& a) {
    const auto& m = *a.matches;
    const std::string& w = a.word;
    if (w == "list") return handle_list(g, c, m);
    if (w == "list-versions") return handle_list_versions(g, c, m);
    if (w == "head") return handle_head(g, c, m);
    // The word doubles as the query marker here, so `stat` sends `stat` and `status` sends
    // `status`. The empty last argument means no version is passed on.
    if (w == "stat" || w == "status") return handle_marker_get(g, c, m, w, w, "");
    if (w == "set-meta") return handle_set_meta(g, c, m);
    if (w == "set-time") return handle_set_time(g, c, m);
    if (w == "set-expires") return handle_set_expires(g, c, m);
    if (w == "upload") return handle_upload(g, c, m);
    if (w == "append") return handle_append(g, c, m);
    if (w == "seal-append") return handle_seal_append(g, c, m);
    if (w == "modify") return handle_modify(g, c, m);
    if (w == "download") return handle_download(g, c, m);
    if (w == "delete") return handle_delete(g, c, a);
    if (w == "batch-delete") return handle_batch_delete(g, c, m);
    if (w == "copy") return handle_copy(g, c, m);
    if (w == "rename") return handle_rename(g, c, a);
    if (w == "form-upload") return handle_form_upload(g, c, m);
    if (w == "restore") return handle_restore(g, c, m);
    // The last argument is the name of the version parameter: `queryVersionID` for the ACL,
    // tagging and symlink reads, but `versionId` for get-retention.
    if (w == "get-acl") return handle_marker_get(g, c, m, w, "acl", "queryVersionID");
    if (w == "set-acl") return handle_set_acl(g, c, m);
    if (w == "get-tagging") return handle_marker_get(g, c, m, w, "tagging", "queryVersionID");
    if (w == "set-tagging") return handle_set_tagging(g, c, m);
    if (w == "delete-tagging") return handle_delete_tagging(g, c, a);
    if (w == "link") return handle_link(g, c, m, false);
    if (w == "get-symlink") return handle_marker_get(g, c, m, w, "symlink", "queryVersionID");
    if (w == "create-symlink") return handle_link(g, c, m, true);
    if (w == "get-fetch-task") return handle_get_fetch_task(g, c, m);
    if (w == "create-fetch-task") return handle_create_fetch_task(g, c, m);
    if (w == "fetch") return handle_fetch(g, c, m);
    if (w == "set-retention") return handle_set_retention(g, c, m);
    if (w == "get-retention") return handle_marker_get(g, c, m, w, "retention", "versionId");
    // Reached by a word that matched none of the comparisons. It is reported as a validation error
    // that names the word, and no request is sent.
    return fail(CliError::validation(fmt::format("`qo-zub object {}` is not available in this build", w)));
}

}  // namespace mirel::zub::handler::object
