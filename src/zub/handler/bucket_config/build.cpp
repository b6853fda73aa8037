// One builder for every row of the operation table, and the hooks of the rows
// whose request is more than their columns say: acl set (header or body
// mode), the trash and CDN-notification payload rules, and the target
// redundancy that travels in the query.
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/agent/command_inputs.hpp"
#include "core/support/ascii.hpp"
#include "core/support/utf8.hpp"
#include "zub/cli/bucket_config_args.hpp"
#include "zub/handler/bucket_config/operation.hpp"

namespace mirel::zub::handler::bucket_config {

using nlohmann::json;

namespace {

using PL = ParameterLocation;

// Tells which query values name one particular item inside the bucket. build_from_values copies
// those into the operation's identity; a storage class or continuation token goes into the query
// alone.
bool identifying(ValueFrom f) {
    return f == ValueFrom::Id || f == ValueFrom::Domain || f == ValueFrom::TaskId || f == ValueFrom::RuleId;
}

// Returns a reference into v or to the static below, so v has to outlive the result. Flag yields a
// present but empty string, which makes add() write the key with an empty value instead of leaving
// it out.
const std::optional<std::string>& value_of(const ActionValues& v, ValueFrom f) {
    static const std::optional<std::string> flag = std::string();
    switch (f) {
        case ValueFrom::Id: return v.id;
        case ValueFrom::Domain: return v.domain;
        case ValueFrom::TaskId: return v.task_id;
        case ValueFrom::ContinuationToken: return v.continuation_token;
        case ValueFrom::RuleId: return v.rule_id;
        case ValueFrom::StorageClass: return v.storage_class;
        case ValueFrom::Flag: break;
    }
    return flag;
}

// The row chooses the wording. For a "qo-zub trash set" row, PayloadMode names the group "trash",
// while RequiresConfig leaves the switch and quotes the whole command.
CliError missing_config_error(const OpRow& row) {
    switch (row.missing) {
        case MissingConfig::PayloadMode: return payload_mode_error(row.group());
        case MissingConfig::UseServiceTopic:
            return CliError::validation(fmt::format("qo-zub {} set requires --use-service-topic", row.group()));
        case MissingConfig::RequiresConfig: break;
    }
    return CliError::validation(fmt::format("{} requires --config JSON body", std::string(row.command)));
}

// The bucket is put in front for each row, so the rows passed in list only their other parameters.
// They come as a separate argument because acl set passes an adjusted copy.
std::vector<CommandParameter> parameters_of(const OpRow& row, const std::vector<ParamRow>& rows) {
    std::vector<CommandParameter> out{parameter("bucket", PL::Path, true, "Bucket name")};
    for (const auto& p : rows) out.push_back(parameter(std::string(p.name), p.location, p.required, std::string(p.description)));
    return out;
}

OpSpec spec_of(const OpRow& row, const std::string& command) {
    return {command, row.api, row.description, row.method, row.risk, row.destructive()};
}

// Compact text with object keys in sorted order, as nlohmann::json stores them. The request body
// is made by this function, so it may differ from the user's input in spacing and key order.
std::string json_text(const json& v) { return v.dump(); }

// Removes the first of `names` present in `obj` and returns its value.
std::optional<json> take_json_alias(json& obj, std::initializer_list<std::string_view> names) {
    // The order of names is the priority. If two aliases are present, the earlier one is taken and
    // the later one stays in obj.
    for (auto name : names) {
        auto it = obj.find(name);
        if (it == obj.end()) continue;
        // The value has to be moved out before the erase, which invalidates the iterator.
        json v = std::move(*it);
        obj.erase(it);
        return v;
    }
    return std::nullopt;
}

// The field passed in is the canonical name, so an error speaks of `Status` even if the user wrote
// "status".
Result<std::string> trash_string_field(const json& v, std::string_view field) {
    if (!v.is_string()) return fail(CliError::validation(fmt::format("`{}` must be a string, got {}", field, json_text(v))));
    return v.get<std::string>();
}

Result<std::uint64_t> trash_u64_field(const json& v, std::string_view field) {
    // The JSON parser stores whole numbers from 0 up as unsigned. So 7 passes here, -1 and 1.5
    // reach the second test, and the text "7" reaches the last one, which quotes the value.
    if (v.is_number_unsigned()) return v.get<std::uint64_t>();
    if (v.is_number()) return fail(CliError::validation(fmt::format("`{}` must be a non-negative integer", field)));
    return fail(CliError::validation(fmt::format("`{}` must be a non-negative integer, got {}", field, json_text(v))));
}

constexpr std::string_view kCdn = "qo-zub cdn-notification set";

CliError cdn_error(std::string_view rest) { return CliError::validation(fmt::format("{} {}", kCdn, rest)); }

bool blank(const std::string& s) { return utf8::trim(s).empty(); }

// Checks without changing obj. A missing field, a wrong type and a blank string share one message,
// unlike take_required_string, which reports a missing field separately.
Result<void> validate_required_string(const json& obj, std::string_view field) {
    auto it = obj.find(field);
    // The type test has to come before get<std::string>(), which throws on a value that is not a
    // string.
    if (it == obj.end() || !it->is_string() || blank(it->get<std::string>()))
        return fail(cdn_error(fmt::format("requires {} to be a non-empty string", field)));
    return {};
}

// The field is gone from obj even if its value is refused, so after a failure the caller should
// drop the object.
Result<std::string> take_required_string(json& obj, std::string_view field) {
    auto it = obj.find(field);
    if (it == obj.end()) return fail(cdn_error(fmt::format("requires {}", field)));
    json v = std::move(*it);
    obj.erase(it);
    if (!v.is_string() || blank(v.get<std::string>()))
        return fail(cdn_error(fmt::format("requires {} to be a non-empty string", field)));
    return v.get<std::string>();
}

Result<void> validate_string_array_value(const json& v, std::string_view field) {
    if (!v.is_array()) return fail(cdn_error(fmt::format("requires {} to be an array of strings", field)));
    // Starting from "not empty" lets one message cover both cases: [] fails at once, and ["a", "
    // "] fails at its blank second element. Once ok is false, the later elements are no longer
    // read.
    bool ok = !v.empty();
    for (const auto& e : v) ok = ok && e.is_string() && !blank(e.get<std::string>());
    if (!ok) return fail(cdn_error(fmt::format("requires {} to contain non-empty string values", field)));
    return {};
}

Result<void> validate_cdn_filter(const json& filter) {
    // Stays null if Filter, ZUBKey or FilterRules is missing, or if one of the outer two is not an
    // object, so all these cases end in the same error.
    const json* rules = nullptr;
    if (filter.is_object()) {
        auto key = filter.find("ZUBKey");
        if (key != filter.end() && key->is_object()) {
            auto fr = key->find("FilterRules");
            if (fr != key->end()) rules = &*fr;
        }
    }
    if (!rules) return fail(cdn_error("requires Filter.ZUBKey.FilterRules"));
    if (!rules->is_array()) return fail(cdn_error("requires FilterRules to be an array"));
    // An empty array passes, as the loop has nothing to refuse. The default filter of the flat
    // form depends on that.
    for (const auto& r : *rules) {
        if (!r.is_object()) return fail(cdn_error("requires each FilterRule to be an object"));
        if (auto ok = validate_required_string(r, "Name"); !ok) return ok;
        if (auto ok = validate_required_string(r, "Value"); !ok) return ok;
    }
    return {};
}

// Only reads the document. Members it does not know are neither refused nor removed, so they
// travel on in a body given in this form.
Result<void> validate_cdn_notification_canonical(const json& obj) {
    if (auto ok = validate_required_string(obj, "Role"); !ok) return ok;
    // at() throws if the key is missing, so callers must make sure Rules exists. The normalizer
    // calls this after testing for it or after building the document with it.
    const json& rules = obj.at("Rules");
    if (!rules.is_array()) return fail(cdn_error("requires Rules to be an array"));
    if (rules.empty()) return fail(cdn_error("requires at least one rule"));
    for (const auto& rule : rules) {
        if (!rule.is_object()) return fail(cdn_error("requires each rule to be an object"));
        if (auto ok = validate_required_string(rule, "RuleId"); !ok) return ok;
        if (auto ok = validate_required_string(rule, "CustomDomain"); !ok) return ok;
        auto events = rule.find("Events");
        if (events == rule.end()) return fail(cdn_error("requires rule Events"));
        if (auto ok = validate_string_array_value(*events, "Rules.Events"); !ok) return ok;
        auto filter = rule.find("Filter");
        if (filter == rule.end()) return fail(cdn_error("requires rule Filter"));
        if (auto ok = validate_cdn_filter(*filter); !ok) return ok;
    }
    return {};
}

}  // namespace

// Fits the trash normalizer to the body_hook signature; the query map is unused because this
// payload adds nothing to the query. The value is moved from before the result is known, so after
// a failure it must not be used, and build_from_values returns at once in that case.
Result<void> trash_body_hook(json& value, StrMap&) {
    auto v = normalize_trash_payload(std::move(value));
    if (!v) return fail(v.error());
    value = std::move(*v);
    return {};
}

// Same contract as trash_body_hook: the value is replaced on success and already moved from on
// failure.
Result<void> cdn_body_hook(json& value, StrMap&) {
    auto v = normalize_cdn_notification_value(std::move(value));
    if (!v) return fail(v.error());
    value = std::move(*v);
    return {};
}

CliError payload_mode_error(std::string_view group) {
    return CliError::validation(
        fmt::format("qo-zub {} set requires either a full JSON payload or field-level schema flags", group));
}

// Compares without regard to case but returns the canonical spelling, so "ENABLED" becomes
// "Enabled" in the body.
Result<std::string> normalize_enum_value(std::string_view command, std::string_view field, std::string_view value) {
    for (std::string_view allowed : {"Enabled", "Disabled"})
        if (ascii::lower(allowed) == ascii::lower(value)) return std::string(allowed);
    return fail(CliError::validation(fmt::format("{} requires `{}` to be one of: Enabled, Disabled", command, field)));
}

// Accepts a bare object or one wrapped in "Trash" and returns the wrapped form with defaults
// filled in. For example, {"status":"enabled","days":3} becomes a Trash object with Status
// "Enabled", CleanInterval 3, ForbiddenOverWrite "Disabled" and TrashPath ".Trash/".
Result<json> normalize_trash_payload(json value) {
    constexpr std::string_view cmd = "qo-zub trash set";
    if (!value.is_object())
        return fail(CliError::validation(fmt::format("{} requires a JSON object payload, got {}", cmd, json_text(value))));
    json trash;
    // With a wrapper present, only its content is read from here on; members standing beside it
    // are not carried into the result.
    if (auto wrapped = take_json_alias(value, {"Trash", "trash"})) {
        if (!wrapped->is_object())
            return fail(CliError::validation(fmt::format("`Trash` must be a JSON object, got {}", json_text(*wrapped))));
        trash = std::move(*wrapped);
    } else {
        trash = std::move(value);
    }
    // The one member without a default, so leaving it out is an error.
    auto status_v = take_json_alias(trash, {"Status", "status"});
    if (!status_v) return fail(CliError::validation(fmt::format("{} requires `Status`", cmd)));
    auto status_s = trash_string_field(*status_v, "Status");
    if (!status_s) return fail(status_s.error());
    auto status = normalize_enum_value(cmd, "Status", *status_s);
    if (!status) return fail(status.error());
    // Used only if no alias is present. An explicit null counts as present and is refused as not a
    // number, while 0 is accepted.
    std::uint64_t interval = 7;
    if (auto v = take_json_alias(trash, {"CleanInterval", "clean_interval", "Days", "days"})) {
        auto n = trash_u64_field(*v, "CleanInterval");
        if (!n) return fail(n.error());
        interval = *n;
    }
    std::string forbidden = "Disabled";
    if (auto v = take_json_alias(trash, {"ForbiddenOverWrite", "forbidden_over_write"})) {
        auto s = trash_string_field(*v, "ForbiddenOverWrite");
        if (!s) return fail(s.error());
        auto e = normalize_enum_value(cmd, "ForbiddenOverWrite", *s);
        if (!e) return fail(e.error());
        forbidden = *e;
    }
    std::string path = ".Trash/";
    if (auto v = take_json_alias(trash, {"TrashPath", "trash_path"})) {
        auto s = trash_string_field(*v, "TrashPath");
        if (!s) return fail(s.error());
        path = *s;
    }
    auto prefix_rules = take_json_alias(trash, {"PrefixMatchRules", "prefix_match_rules"});
    json inner{{"Status", *status}, {"CleanInterval", interval}, {"ForbiddenOverWrite", forbidden}, {"TrashPath", path}};
    // A null counts as not given. It was already taken out of trash above, so the loop below
    // cannot bring it back.
    if (prefix_rules && !prefix_rules->is_null()) inner["PrefixMatchRules"] = std::move(*prefix_rules);
    // Carries over members this function does not know. The contains test lets a normalized value
    // win over a leftover of the same name.
    for (auto& [k, v] : trash.items())
        if (!inner.contains(k)) inner[k] = v;
    return json{{"Trash", std::move(inner)}};
}

// The presence of Rules decides the form. Such a document is checked and returned as it is;
// otherwise one rule is built. With Role "r", Events ["e"] and Endpoint "d", that rule gets RuleId
// "default", CustomDomain "d" and an empty FilterRules list.
Result<json> normalize_cdn_notification_value(json value) {
    if (!value.is_object()) return fail(cdn_error("request body must be a JSON object"));
    if (value.contains("Rules")) {
        if (auto ok = validate_cdn_notification_canonical(value); !ok) return fail(ok.error());
        return value;
    }
    // The older flat shape: one rule made of the top-level members.
    auto role = take_required_string(value, "Role");
    if (!role) return fail(role.error());
    auto events = take_json_alias(value, {"Events"});
    if (!events) return fail(cdn_error("requires Events"));
    // Checked before the rule is built so that the message names Events as the user wrote it; the
    // final check would call it Rules.Events.
    if (auto ok = validate_string_array_value(*events, "Events"); !ok) return fail(ok.error());
    auto domain = take_optional_string(value, "CustomDomain");
    // Endpoint is the fallback name. It also steps in if CustomDomain is blank or not a string,
    // because take_optional_string treats those as absent.
    if (!domain) domain = take_optional_string(value, "Endpoint");
    if (!domain) return fail(cdn_error("requires CustomDomain in each rule"));
    auto rule_id = take_optional_string(value, "RuleId");
    json filter = take_json_alias(value, {"Filter"}).value_or(json{{"ZUBKey", {{"FilterRules", json::array()}}}});
    // Built from the named members alone, so other top-level members of the flat form are not
    // passed on.
    json doc{{"Role", *role},
             {"Rules", json::array({json{{"RuleId", rule_id.value_or("default")},
                                         {"CustomDomain", *domain},
                                         {"Events", std::move(*events)},
                                         {"Filter", std::move(filter)}}})}};
    // A Filter given by the user has not been looked at until here, so this check can still fail.
    if (auto ok = validate_cdn_notification_canonical(doc); !ok) return fail(ok.error());
    return doc;
}

// Unlike take_required_string, a blank or non-string value counts as absent and is no error. The
// field is removed from obj in that case too.
std::optional<std::string> take_optional_string(json& obj, std::string_view field) {
    auto it = obj.find(field);
    if (it == obj.end()) return std::nullopt;
    json v = std::move(*it);
    obj.erase(it);
    if (!v.is_string() || blank(v.get<std::string>())) return std::nullopt;
    return v.get<std::string>();
}

// Has the body_hook signature and uses its second argument: what it puts in the map is merged into
// the query by build_from_values. A body without the member, or one that is not an object, passes
// unchanged.
Result<void> take_target_redundancy(json& value, StrMap& query) {
    if (!value.is_object()) return {};
    auto it = value.find("TargetRedundancy");
    if (it == value.end()) return {};
    if (!it->is_string())
        return fail(CliError::validation("qo-zub redundancy-transition create requires TargetRedundancy to be a string"));
    query["x-zub-target-redundancy-type"] = it->get<std::string>();
    // The text is copied into the query first, since the iterator points into value. Erasing the
    // member keeps it out of the body, which is serialized after the hook.
    value.erase(it);
    return {};
}

// For "qo-zub acl set" this skips 7 characters and stops at the next space, giving "acl".
std::string_view OpRow::group() const {
    std::string_view rest = command.substr(std::string_view("qo-zub ").size());
    return rest.substr(0, rest.find(' '));
}
// Skips the prefix, the group and one space: 7 + 3 + 1 = 11 characters of "qo-zub acl set" leave
// "set". A command without a verb would make substr throw, so each row needs one.
std::string_view OpRow::verb() const { return command.substr(std::string_view("qo-zub ").size() + group().size() + 1); }

// Turns a row and its values into an operation. The two steps that can fail, bucket and body, run
// first in the row's order; after them, query, identity and header are only assembled.
Result<BucketConfigOperation> build_from_values(const OpRow& row, const ActionValues& v) {
    const std::string command = std::string(row.command);
    std::optional<std::string> bucket, body;
    StrMap headers, derived;
    auto resolve = [&]() -> Result<void> {
        auto b = v.bucket.require();
        if (!b) return fail(b.error());
        bucket = std::move(*b);
        return {};
    };
    auto read_body = [&]() -> Result<void> {
        if (row.body == BodyKind::None) return {};
        if (!v.config) return fail(missing_config_error(row));
        auto value = read_json_input(*v.config);
        if (!value) return fail(value.error());
        // The hook has to run before the body is serialized, so that the text and its MD5 describe
        // the changed document. What it writes to derived waits there until the query is built.
        if (row.body_hook)
            if (auto ok = row.body_hook(*value, derived); !ok) return ok;
        body = json_text(*value);
        // Auto sends the given digest or computes one over the final text, and GivenOnly sends
        // just a given one. Under another policy, no digest is set here.
        if (row.md5 == Md5Policy::Auto)
            headers["Content-MD5"] = v.content_md5 ? *v.content_md5 : content_md5_base64(*body);
        else if (row.md5 == Md5Policy::GivenOnly && v.content_md5)
            headers["Content-MD5"] = *v.content_md5;
        return {};
    };
    // Decides which error the user sees when both the bucket and the body are bad. Both steps have
    // to succeed before the code below, which dereferences bucket.
    const bool body_first = row.order == CheckOrder::BodyFirst;
    if (auto ok = body_first ? read_body() : resolve(); !ok) return fail(ok.error());
    if (auto ok = body_first ? resolve() : read_body(); !ok) return fail(ok.error());

    // Absent values are left out; a present one stays, even when empty.
    StrMap query;
    std::vector<std::string> identity;
    // An identifying part goes into the query and the identity alike: key "id" with value "r1"
    // adds the text "id=r1".
    auto add = [&](const QueryPart& p) {
        const auto& value = value_of(v, p.from);
        if (!value) return;
        query[std::string(p.key)] = *value;
        if (identifying(p.from)) identity.push_back(fmt::format("{}={}", p.key, *value));
    };
    add(row.subresource);
    for (const auto& p : row.extra_query) add(p);
    // Merged last, so a value set by the body hook replaces a row's value under the same key.
    for (auto& [k, val] : derived) query[k] = std::move(val);
    // A row without a header of its own has an empty key. The inner test asks whether the value is
    // present and not whether it has text, so an empty string still sends the header.
    if (!row.header.key.empty())
        if (const auto& h = value_of(v, row.header.from)) headers[std::string(row.header.key)] = *h;

    // Force counts only for destructive rows; on others a given flag has no effect on the
    // operation.
    auto op = op_with_headers(spec_of(row, command), std::move(*bucket), std::move(query), std::move(headers),
                              std::move(body), parameters_of(row, row.params), row.destructive() && v.force);
    op.identity = std::move(identity);
    return op;
}

// A row with its own build function, whose signature acl_set_operation matches, bypasses the
// shared builder. A row without one has to provide read, which is called untested.
Result<BucketConfigOperation> build_operation(const OpRow& row, const ActionInput& a) {
    if (row.build) return row.build(row, a);
    auto v = row.read(a);
    if (!v) return fail(v.error());
    return build_from_values(row, *v);
}

// acl set: canned ACL or grants as headers, or a whole ACL document as the
// body; mixed or incomplete input is refused before the bucket is looked at.
Result<BucketConfigOperation> acl_set_operation(const OpRow& row, const ActionInput& a) {
    auto read = read_args<cli::AclSetArgs>(a);
    if (!read) return fail(read.error());
    const auto& args = *read;
    // Pairs each grant with its header once, for both the presence test and the writing below. The
    // pointers lead into read, which lives until the function returns.
    const std::pair<const std::optional<std::string>*, std::string_view> grants[] = {
        {&args.grant_full_control, "x-zub-grant-full-control"}, {&args.grant_read, "x-zub-grant-read"},
        {&args.grant_read_non_list, "x-zub-grant-read-non-list"}, {&args.grant_read_acp, "x-zub-grant-read-acp"},
        {&args.grant_write, "x-zub-grant-write"},                 {&args.grant_write_acp, "x-zub-grant-write-acp"}};
    bool any_grant = false;
    for (const auto& [value, header] : grants) any_grant = any_grant || value->has_value();
    const bool header_mode = args.acl || any_grant;
    const bool body_mode = args.config.has_value();
    if (!header_mode && !body_mode)
        return fail(CliError::validation("qo-zub acl set requires either ACL headers or ACL body fields"));
    if (header_mode && body_mode)
        return fail(CliError::validation("qo-zub acl set cannot mix ACL header mode with ACL body mode"));
    if (args.acl && any_grant)
        return fail(CliError::validation("qo-zub acl set cannot combine --acl with explicit x-zub-grant-* headers"));
    if (args.grant_read_non_list && !args.grant_read_acp)
        return fail(CliError::validation("qo-zub acl set requires --grant-read-acp when --grant-read-non-list is used"));
    // The row's params, with config(body) required in body mode only.
    std::vector<ParamRow> params = row.params;
    // Works on a copy, so the row itself stays unchanged for the next call.
    for (auto& p : params)
        if (p.name == "config(body)") p.required = body_mode;
    const std::string command = std::string(row.command);
    StrMap headers;
    std::optional<std::string> body;
    auto bucket = args.bucket.require();
    if (!bucket) return fail(bucket.error());
    // The checks above leave exactly one mode, so the else branch can count on a config. Header
    // mode leaves the body unset.
    if (header_mode) {
        if (args.acl) headers["x-zub-acl"] = *args.acl;
        // Here value points to an optional: one star tests whether the grant was given, two reach
        // its text.
        for (const auto& [value, header] : grants)
            if (*value) headers[std::string(header)] = **value;
    } else {
        auto b = required_config_body(args.config, command);
        if (!b) return fail(b.error());
        body = std::move(*b);
    }
    return op_with_headers(spec_of(row, command), std::move(*bucket), query_flag(row.subresource.key),
                           std::move(headers), std::move(body), parameters_of(row, params), false);
}

}  // namespace mirel::zub::handler::bucket_config
