/*
 * Turns a group word, a verb and the generic arguments into one request, then describes it,
 * previews it or sends it. handle_advanced_command finds the table row, and build_operation fills
 * in path, query, headers, body and bucket; the finished operation feeds all three outcomes, so
 * they agree on what would be sent. Describe runs without a runtime and has no profile region to
 * fall back on. A real run checks the body and the bucket, confirms a destructive request, and
 * only then creates the client. The helpers in between report failures as results, and the first
 * one ends the command.
 */
#include "zub/handler/advanced/operation.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/agent/confirm.hpp"
#include "core/agent/envelope.hpp"
#include "core/agent/command_inputs.hpp"
#include "core/agent/output.hpp"
#include "core/config/runtime.hpp"
#include "core/support/ascii.hpp"
#include "core/support/percent.hpp"
#include "core/support/utf8.hpp"
#include "zub/domain/executor.hpp"
#include "zub/handler/group_front.hpp"
#include "zub/cli/low_level_groups.hpp"
#include "zub/handler/confirm_gate.hpp"

namespace mirel::zub::handler::advanced {

namespace {

using nlohmann::json;
using PL = ParameterLocation;

// Pairs the argument that holds a value with the flag text used in messages. The pointer to member
// lets source_value and fill_path treat all sources alike, without a switch of their own.
struct SourceInfo {
    const std::optional<std::string> GenericArgs::*field;
    std::string_view flag;
};

// The switch has no default label, so a compiler with switch warnings can point out an enumerator
// that was added without a case. The return after it covers values outside the enumeration.
SourceInfo source_info(Source s) {
    switch (s) {
        case Source::Name: return {&GenericArgs::name, "--name"};
        case Source::Bucket: return {&GenericArgs::bucket, "--bucket"};
        case Source::Id: return {&GenericArgs::id, "--id"};
        case Source::StyleName: return {&GenericArgs::style_name, "--style-name"};
        // Both flags are named because source_value falls back to --id when --job-id is absent.
        case Source::JobId: return {&GenericArgs::job_id, "--job-id/--id"};
        case Source::Alias: return {&GenericArgs::alias, "--alias"};
        case Source::Accelerator: return {&GenericArgs::accelerator, "--accelerator"};
        case Source::AcceleratorId: return {&GenericArgs::accelerator_id, "--accelerator-id"};
        case Source::BucketName: return {&GenericArgs::bucket_name, "--bucket-name"};
        case Source::Domain: return {&GenericArgs::domain, "--domain"};
        case Source::Az: return {&GenericArgs::az, "--az"};
        case Source::Region: return {&GenericArgs::region, "--region"};
        case Source::ResourceKrn: return {&GenericArgs::resource_krn, "--resource-krn"};
        case Source::TagKeys: return {&GenericArgs::tag_keys, "--tag-keys"};
        case Source::Tag: return {&GenericArgs::tag, "--tag"};
        case Source::ObjectSetName: return {&GenericArgs::object_set_name, "--object-set-name"};
        case Source::Object: return {&GenericArgs::object, "--object"};
    }
    return {&GenericArgs::name, "--name"};
}

struct Marker {
    std::string_view marker;
    Source source;
    std::string_view param;  // describe row name
};
// The closing brace is part of each marker, so {bucket} cannot match the start of {bucket_name},
// nor {accelerator} that of {accelerator_id}. The order matters to users: with several values
// missing, the first one listed here is reported. It also sets the order of path parameters in
// describe.
constexpr Marker kMarkers[] = {
    {"{bucket}", Source::Bucket, "bucket"},
    {"{name}", Source::Name, "name"},
    {"{id}", Source::Id, "id"},
    {"{job_id}", Source::JobId, "job-id"},
    {"{jobID}", Source::JobId, "job-id"},
    {"{alias}", Source::Alias, "alias"},
    {"{accelerator}", Source::Accelerator, "accelerator"},
    {"{accelerator_id}", Source::AcceleratorId, "accelerator-id"},
    {"{bucket_name}", Source::BucketName, "bucket-name"},
    {"{resource_krn}", Source::ResourceKrn, "resource-krn"},
    {"{object}", Source::Object, "object"},
};

// A value that goes into the path as one segment: one that names nothing or
// steps up a level would address another resource.
Result<void> check_path_segment(std::string_view value, std::string_view flag) {
    if (value.empty() || value == "." || value == "..")
        return fail(CliError::validation(fmt::format("{} must name one path segment: not empty, '.' or '..'", flag)));
    // The bytes are read as unsigned char. Where plain char is signed, the bytes of a non-ASCII
    // UTF-8 character are negative and would count as below 0x20, so such names would be refused.
    for (unsigned char c : value)
        if (c < 0x20 || c == 0x7f)
            return fail(CliError::validation(fmt::format("{} must not contain control characters", flag)));
    return {};
}

// Declared early because access_point_create_body uses it above its definition.
Result<std::string> serialize_json_object_body(const json& obj);

// Arrays, numbers, strings and null are refused even when they are valid JSON. The body rules look
// up members by name right away and depend on getting an object.
Result<json> parse_json_object_body(std::string_view body, std::string_view command) {
    auto v = parse_json_text(body);
    if (!v)
        return fail(
            CliError::validation(fmt::format("{} request body must be valid JSON: {}", command, v.error().message())));
    if (!v->is_object())
        return fail(CliError::validation(fmt::format("{} request body must be a JSON object", command)));
    return std::move(*v);
}

// NetworkOrigin is optional, and a body without it passes. A given value is normalised before it
// is sent: " VPC " is trimmed and lowered to "vpc" and written back, while "private" or the number
// 1 is refused.
Result<std::string> access_point_create_body(std::string_view body, std::string_view command) {
    auto obj = parse_json_object_body(body, command);
    if (!obj) return fail(obj.error());
    auto it = obj->find("NetworkOrigin");
    if (it != obj->end()) {
        if (!it->is_string())
            return fail(CliError::validation(fmt::format("{} requires NetworkOrigin to be a string", command)));
        std::string s(utf8::trim(it->get<std::string>()));
        // std::tolower is undefined for negative values other than EOF, hence the unsigned char
        // parameter.
        std::transform(s.begin(), s.end(), s.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (s != "vpc" && s != "internet")
            return fail(
                CliError::validation(fmt::format("{} requires NetworkOrigin to be `vpc` or `internet`", command)));
        *it = s;
    }
    return serialize_json_object_body(*obj);
}

// The text sent after a body rule is written anew from the parsed object, so spacing and key order
// can differ from the input: { "b": 1, "a": 2 } becomes {"a":2,"b":1}. The body length shown by
// describe is that of the new text.
Result<std::string> serialize_json_object_body(const json& obj) {
    try {
        // dump() throws if a string holds invalid UTF-8; the exception is turned into a failed
        // result here.
        return obj.dump();
    } catch (const json::exception& e) {
        return fail(CliError::json(e.what()));
    }
}

// A string member equal to `value` stays; a different string is a conflict;
// anything else (absent, not a string) becomes `value`.
Result<void> insert_or_validate_json_string(json& obj, std::string_view field, const std::string& value,
                                            std::string_view command) {
    auto it = obj.find(field);
    if (it != obj.end() && it->is_string()) {
        if (it->get<std::string>() == value) return {};
        return fail(
            CliError::validation(fmt::format("{} has conflicting {}: --config uses `{}` but CLI/profile resolves `{}`",
                                             command, field, it->get<std::string>(), value)));
    }
    obj[std::string(field)] = value;
    return {};
}

// Region is put into the body or checked on every call, but Az just when --az was given; without
// it an Az in the body goes out unchecked. With region r1, the body {} becomes {"Region":"r1"},
// and {"Region":"r2"} fails as a conflict.
Result<std::string> accelerator_create_body(std::string_view body, const std::string& region,
                                            const std::optional<std::string>& az, std::string_view command) {
    auto obj = parse_json_object_body(body, command);
    if (!obj) return fail(obj.error());
    if (auto r = insert_or_validate_json_string(*obj, "Region", region, command); !r) return fail(r.error());
    if (az)
        if (auto r = insert_or_validate_json_string(*obj, "Az", *az, command); !r) return fail(r.error());
    return serialize_json_object_body(*obj);
}

// An empty array passes. A member that is present but null fails as a non-array, even when the
// field is not required.
Result<void> validate_string_array_field(const json& obj, std::string_view field, bool required,
                                         std::string_view command) {
    auto it = obj.find(field);
    if (it == obj.end()) {
        if (!required) return {};
        return fail(CliError::validation(fmt::format("{} requires {}", command, field)));
    }
    if (!it->is_array())
        return fail(CliError::validation(fmt::format("{} requires {} to be an array of strings", command, field)));
    for (const auto& v : *it)
        if (!v.is_string())
            return fail(CliError::validation(fmt::format("{} requires {} to contain only strings", command, field)));
    return {};
}

Result<void> validate_string_map_field(const json& obj, std::string_view field, std::string_view command) {
    auto it = obj.find(field);
    if (it == obj.end()) return {};
    if (!it->is_object())
        return fail(CliError::validation(fmt::format("{} requires {} to be an object", command, field)));
    for (const auto& [k, v] : it->items())
        if (!v.is_string())
            return fail(CliError::validation(fmt::format("{} requires {} values to be strings", command, field)));
    return {};
}

// Accepts the member Separators as another spelling of Separator and sends the latter. An object
// contributes just its keys: {"Separators":{"-":"x"}} becomes {"Separator":["-"]}. An array is
// taken over as it is. A body with both names is refused, since neither could be preferred.
Result<std::string> image_style_separator_body(std::string_view body, std::string_view command) {
    auto obj = parse_json_object_body(body, command);
    if (!obj) return fail(obj.error());
    if (auto it = obj->find("Separators"); it != obj->end()) {
        // The value is moved out first because erase() destroys the element and invalidates the
        // iterator.
        json old = std::move(*it);
        obj->erase(it);
        if (obj->contains("Separator"))
            return fail(CliError::validation(fmt::format("{} cannot use both Separator and Separators", command)));
        json list = json::array();
        if (old.is_object()) {
            for (const auto& [k, v] : old.items()) list.push_back(k);
        } else if (old.is_array()) {
            list = std::move(old);
        } else {
            return fail(CliError::validation(fmt::format("{} requires Separators to be an object or array", command)));
        }
        (*obj)["Separator"] = std::move(list);
    }
    // Checked after the renaming, so one check covers both spellings, and its message says
    // Separator even if the input said Separators. The prefix and suffix maps may be absent.
    if (auto r = validate_string_array_field(*obj, "Separator", true, command); !r) return fail(r.error());
    if (auto r = validate_string_map_field(*obj, "SeparatorPrefix", command); !r) return fail(r.error());
    if (auto r = validate_string_map_field(*obj, "SeparatorSuffix", command); !r) return fail(r.error());
    return serialize_json_object_body(*obj);
}

// Tag must match one of three names exactly, so "transcode" is refused. Just Transcode has a
// further requirement, a TranscodeConfig object; the other two tags pass without a look at their
// settings.
Result<std::string> data_process_template_body(std::string_view body, std::string_view command) {
    auto obj = parse_json_object_body(body, command);
    if (!obj) return fail(obj.error());
    auto tag = obj->find("Tag");
    if (tag == obj->end() || !tag->is_string())
        return fail(CliError::validation(fmt::format("{} requires Tag", command)));
    const std::string t = tag->get<std::string>();
    if (t != "Transcode" && t != "AudioConvert" && t != "Watermark")
        return fail(
            CliError::validation(fmt::format("{} requires Tag to be Transcode, AudioConvert, or Watermark", command)));
    if (t == "Transcode") {
        // TranscodeTemplate is renamed only when TranscodeConfig is absent. If both are present,
        // TranscodeConfig is the one checked and the other member stays in the body.
        if (!obj->contains("TranscodeConfig"))
            if (auto old = obj->find("TranscodeTemplate"); old != obj->end()) {
                json moved = std::move(*old);
                obj->erase(old);
                (*obj)["TranscodeConfig"] = std::move(moved);
            }
        // Looked up again after the possible renaming, so that a moved value goes through the same
        // object check as one given under this name.
        auto cfg = obj->find("TranscodeConfig");
        if (cfg == obj->end() || !cfg->is_object())
            return fail(
                CliError::validation(fmt::format("{} requires TranscodeConfig object when Tag=Transcode", command)));
    }
    return serialize_json_object_body(*obj);
}

Result<std::string> dataset_create_body(std::string_view body, std::string_view command) {
    auto obj = parse_json_object_body(body, command);
    if (!obj) return fail(obj.error());
    // A missing, non-string or blank TemplateId ends up as blank text and gives the same message.
    // Trimming serves the test alone: " t1 " is sent with its spaces.
    auto it = obj->find("TemplateId");
    std::string id = it != obj->end() && it->is_string() ? it->get<std::string>() : std::string();
    if (utf8::trim(id).empty())
        return fail(CliError::validation(fmt::format("{} requires TemplateId in --config", command)));
    return serialize_json_object_body(*obj);
}

// The body's Tag (the template rule has made it a string) against a tag
// already in the query: equal passes, different fails, absent is added.
Result<void> apply_template_tag(StrMap& query, std::string_view body, std::string_view command) {
    // The set-template row has no tag item, so a tag in the query at this point came from --query.
    // With body Tag=Watermark and no such item, tag=Watermark is added; `--query tag=Transcode`
    // fails. The early return leaves the judging of a bad body to the template rule, which has run
    // before.
    auto obj = parse_json_text(body);
    if (!obj || !obj->is_object() || !obj->contains("Tag") || !(*obj)["Tag"].is_string()) return {};
    const std::string tag = (*obj)["Tag"].get<std::string>();
    auto it = query.find("tag");
    if (it == query.end()) {
        query["tag"] = tag;
        return {};
    }
    if (it->second != tag)
        return fail(CliError::validation(
            fmt::format("{} --query tag={} conflicts with body Tag={}", command, it->second, tag)));
    return {};
}

std::string_view plane_name(EndpointKind k) { return k == EndpointKind::DataPlane ? "data-plane" : "control-plane"; }

}  // namespace

// A given argument wins over each fallback, even if it is empty; fill_path refuses an empty value
// later, but a query value may be empty. --id serves JobId alone and the profile's region serves
// Region alone, so neither hides another missing argument.
Result<std::string> source_value(Source s, const GenericArgs& a, const std::optional<std::string>& region_fallback) {
    auto info = source_info(s);
    const auto& v = a.*(info.field);
    if (v) return *v;
    if (s == Source::JobId && a.id) return *a.id;
    if (s == Source::Region && region_fallback) return *region_fallback;
    return fail(CliError::validation(fmt::format("missing required {}", info.flag)));
}

// Builds two versions of the path side by side: text is readable and is used for display, sent has
// its values percent-encoded and goes into the request. For /mrap/{name}/policy with the name "my
// ap" they are /mrap/my ap/policy and /mrap/my%20ap/policy.
Result<FilledPath> fill_path(std::string_view path, const GenericArgs& a,
                             const std::optional<std::string>& region_fallback) {
    // Values are resolved in the order of the marker list, which decides the
    // value a missing-value message names.
    struct Value {
        const Marker* marker;
        std::string text;
    };
    std::vector<Value> values;
    for (const auto& m : kMarkers) {
        if (path.find(m.marker) == std::string_view::npos) continue;
        auto v = source_value(m.source, a, region_fallback);
        if (!v) return fail(v.error());
        if (auto ok = check_path_segment(*v, source_info(m.source).flag); !ok) return fail(ok.error());
        values.push_back({&m, std::move(*v)});
    }
    FilledPath out;
    // The scan walks the template, not the output, so a value that itself contains "{name}" is not
    // expanded again. There is no step in the loop header because a match advances by the marker's
    // length and a plain character by one.
    for (std::size_t i = 0; i < path.size();) {
        const auto at = path.substr(i);
        auto hit = std::find_if(values.begin(), values.end(),
                                [&](const Value& v) { return at.starts_with(v.marker->marker); });
        if (hit == values.end()) {
            out.text.push_back(path[i]);
            out.sent.push_back(path[i]);
            ++i;
            continue;
        }
        out.text += hit->text;
        out.sent += uri::percent_encode(hit->text);
        i += hit->marker->marker.size();
    }
    return out;
}

// Splits at the first '=', so "a=b=c" sets a to "b=c" and "a=" sets it to empty. A later pair
// replaces an earlier one and whatever the target already held. On failure the pairs before the
// bad one have been stored, so the caller has to drop the target, as build_operation does.
Result<void> append_kv_pairs(StrMap& target, const std::vector<std::string>& pairs, std::string_view flag) {
    for (const auto& pair : pairs) {
        auto eq = pair.find('=');
        if (eq == std::string::npos)
            return fail(CliError::validation(fmt::format("{} expects k=v, got '{}'", flag, pair)));
        target[pair.substr(0, eq)] = pair.substr(eq + 1);
    }
    return {};
}

// Works from the spec alone, so describe lists what the command takes and not what was given. The
// whole query list is marked required, matching build_operation, which fails on a missing source.
std::vector<CommandParameter> parameters(const AdvancedSpec& spec) {
    std::vector<CommandParameter> out;
    for (const auto& m : kMarkers)
        if (spec.path.find(m.marker) != std::string_view::npos)
            out.push_back(parameter(std::string(m.param), PL::Path, true,
                                    m.source == Source::Bucket ? "Bucket name" : "Documented path parameter"));
    for (const auto& q : spec.query) {
        if (q.kind == QuerySpec::Kind::Flag)
            out.push_back(parameter(std::string(q.name), PL::Query, true, "Fixed operation query flag"));
        else if (q.kind == QuerySpec::Kind::Param)
            out.push_back(parameter(std::string(q.name), PL::Query, true, "Documented query parameter"));
        else
            out.push_back(parameter("object-set-name", PL::Query, true, "Object set name as query key"));
    }
    if (spec.has_body) {
        out.push_back(parameter("config", PL::Body, true, "JSON body via --config"));
        out.push_back(parameter("Content-MD5", PL::Header, false, "Body MD5 header"));
    }
    return out;
}

Result<std::string> advanced_body(const AdvancedSpec& spec, const GenericArgs& a,
                                  const std::optional<std::string>& region_fallback, std::string_view source) {
    using Rule = Result<std::string> (*)(std::string_view body, std::string_view command);
    // Keyed by the exact api text of the table rows. PutAccelerator is handled apart from these
    // because its body also needs the region and az, which the Rule signature does not carry.
    static constexpr std::pair<std::string_view, Rule> kRules[] = {
        {"CreateAccessPoint", access_point_create_body},
        {"PutImageStyleSeparator", image_style_separator_body},
        {"PutDataProcessTemplate", data_process_template_body},
        {"CreateDataset", dataset_create_body},
    };
    const bool accelerator = spec.api == "PutAccelerator";
    Rule rule = nullptr;
    for (const auto& [api, r] : kRules)
        if (spec.api == api) rule = r;
    // Without a rule the bytes are sent as read, so a name of nothing there is
    // refused rather than sent as the body. A rule parses the body: such a
    // name is the text itself and fails as JSON.
    auto body = (accelerator || rule) && source != "-" ? read_json_document_text(source) : read_body_input(source);
    if (!body) return fail(body.error());
    if (accelerator) {
        // --region or the profile's, whatever a --query item sends.
        auto region = source_value(Source::Region, a, region_fallback);
        if (!region) return fail(region.error());
        return accelerator_create_body(*body, *region, a.az, spec.command);
    }
    if (rule) return rule(*body, spec.command);
    return std::move(*body);
}

// Header names are case-insensitive in HTTP, so "Host" and "HOST" are caught as well.
bool is_signer_owned_header(std::string_view name) {
    static constexpr std::string_view kOwned[] = {"authorization", "host", "x-zub-date", "x-zub-content-sha256",
                                                  "x-zub-security-token"};
    for (auto o : kOwned)
        if (ascii::iequals(name, o)) return true;
    return false;
}

// Names what the confirmation is about. build_operation must have set bucket, sent_path and query
// before calling it. Items that came just from --query are left out, since the loop follows the
// spec, but a spec item shows its final value, including one that --query replaced.
std::string operation_target(const AdvancedOperation& op) {
    if (op.spec.endpoint == EndpointKind::DataPlane && op.bucket) return *op.bucket;
    // The sent path's values are encoded already; query values are encoded
    // here, so a value can never pose as another part of the target.
    std::string out = "zub:/" + op.sent_path;
    char sep = '?';
    for (const auto& q : op.spec.query) {
        if (q.kind == QuerySpec::Kind::Key) continue;
        auto it = op.query.find(std::string(q.name));
        if (it == op.query.end()) continue;
        out += sep;
        out += uri::percent_encode(it->first);
        // A key with an empty value is written without '=', so a flag such as token reads ?token.
        if (!it->second.empty()) out += "=" + uri::percent_encode(it->second);
        sep = '&';
    }
    return out;
}

// The steps run from fixed to free: path, the row's query, --query, Content-MD5, then --header.
// Later ones overwrite equal keys, so explicit pairs win. Headers are checked after merging, which
// covers both origins at once.
Result<AdvancedOperation> build_operation(const AdvancedSpec& spec, const GenericArgs& a,
                                          const std::optional<std::string>& region_fallback) {
    AdvancedOperation op;
    op.spec = spec;
    auto path = fill_path(spec.path, a, region_fallback);
    if (!path) return fail(path.error());
    op.path = std::move(path->text);
    op.sent_path = std::move(path->sent);
    for (const auto& q : spec.query) {
        if (q.kind == QuerySpec::Kind::Flag) {
            op.query[std::string(q.name)] = "";
            continue;
        }
        auto v = source_value(q.source, a, region_fallback);
        if (!v) return fail(v.error());
        if (q.kind == QuerySpec::Kind::Param)
            op.query[std::string(q.name)] = *v;
        else
            op.query[*v] = "";
    }
    if (auto r = append_kv_pairs(op.query, a.query, "--query"); !r) return fail(r.error());
    if (a.content_md5) op.headers["Content-MD5"] = *a.content_md5;
    if (auto r = append_kv_pairs(op.headers, a.header, "--header"); !r) return fail(r.error());
    if (auto r = check_request_headers(op.headers); !r) return fail(r.error());
    for (const auto& [name, value] : op.headers)
        if (is_signer_owned_header(name))
            return fail(CliError::validation(
                fmt::format("--header '{}' is set by the request signer and cannot be given", name)));
    // A missing --config is no failure here, so that describe can build an operation without one;
    // handle_advanced_command refuses it before a dry run or a send.
    if (spec.has_body && a.config) {
        auto body = advanced_body(spec, a, region_fallback, *a.config);
        if (!body) return fail(body.error());
        op.body = std::move(*body);
        if (spec.api == "PutDataProcessTemplate")
            if (auto r = apply_template_tag(op.query, *op.body, spec.command); !r) return fail(r.error());
    }
    // For /{bucket} paths the value was resolved with the path already. This step also makes
    // --bucket mandatory for data-plane paths without that marker, such as /tags/{resource_krn},
    // which need it to find their endpoint.
    if (spec.endpoint == EndpointKind::DataPlane) {
        auto b = source_value(Source::Bucket, a, region_fallback);
        if (!b) return fail(b.error());
        op.bucket = *b;
    }
    op.target = operation_target(op);
    op.parameters = parameters(spec);
    // The method decides, not the verb, so unbind-accelerator counts as destructive too.
    op.destructive = spec.method == "DELETE";
    op.force = a.force;
    return op;
}

RiskLevel operation_risk(const AdvancedOperation& op) {
    // The mirel:: prefix is needed: this function hides the outer one of the same name, and an
    // unqualified call would not find the version with two arguments.
    return mirel::operation_risk(op.destructive, op.spec.has_body);
}

json describe_group(const GroupRow& row) {
    json d = describe_verb_group(row.word, row.actions);
    d["endpoint_rule"] = {{"data_plane", "Use bucket endpoint for bucket-scoped Advanced APIs."},
                          {"control_plane", "Use control endpoint for management APIs."}};
    return d;
}

CommandDescription describe_action(const AdvancedOperation& op) {
    CommandDescription d;
    d.command = std::string(op.spec.command);
    d.layer = CommandLayer::LowLevel;
    d.api = std::string(op.spec.api);
    d.description = std::string(op.spec.description());
    d.risk_level = operation_risk(op);
    d.supports_dry_run = true;
    d.supports_pipe = false;
    d.parameters = op.parameters;
    AdvancedRequestSketch sketch;
    sketch.endpoint_kind = op.spec.endpoint == EndpointKind::DataPlane ? "DataPlane" : "ControlPlane";
    sketch.method = std::string(op.spec.method);
    sketch.path = op.path;
    sketch.query = op.query;
    // Header names and the body length are shown, not header values or body text. Query values are
    // shown in full.
    for (const auto& [k, v] : op.headers) sketch.header_names.push_back(k);
    if (op.body) sketch.body_length = op.body->size();
    d.scenario_routing = advanced_scenario_routing(sketch);
    return d;
}

DryRunResult dry_run(const AdvancedOperation& op) {
    DryRunResult d;
    d.action = std::string(op.spec.command);
    d.impact = make_impact(op.destructive ? 1 : 0, 0, operation_risk(op));
    d.impact.estimated_duration = "< 1s";
    json q = json::object();
    for (const auto& [k, v] : op.query) q[k] = v;
    // Uses the readable path and the merged query, so additions from --query appear in the plan.
    d.plan = {fmt::format("{} {} via {} endpoint", op.spec.method, op.path, plane_name(op.spec.endpoint)),
              fmt::format("api={}", op.spec.api), fmt::format("query={}", q.dump())};
    if (op.spec.has_body)
        d.warnings.push_back("Request body is omitted from dry-run output; validate --config before execution.");
    if (op.destructive) d.warnings.push_back("This command is destructive; execution requires --force.");
    return d;
}

// The result points into the static table, so nobody has to free it; it is null for an unknown
// word.
const GroupRow* find_group(std::string_view word) {
    for (const auto& r : group_rows())
        if (r.word == word) return &r;
    return nullptr;
}

// A verb has to pass the command line's list and be present in the table. Either miss gives the
// same message, so a verb known to just one side is reported as unavailable and is not run.
Result<AdvancedOperation> group_operation(const GroupRow& group, std::string_view verb, const GenericArgs& a,
                                          const std::optional<std::string>& region_fallback) {
    std::string command = fmt::format("qo-zub {} {}", group.word, verb);
    const auto* words = cli::find_low_level_group(group.word);
    if (!words || !cli::accepts_subcommand(*words, verb))
        return fail(CliError::validation(fmt::format("`{}` is not available in this build", command)));
    for (const auto& s : group.specs)
        if (s.command == command) return build_operation(s, a, region_fallback);
    return fail(CliError::validation(fmt::format("`{}` is not available in this build", command)));
}

Result<int> handle_advanced_command(GlobalArgs& g, std::string_view word, const std::optional<ActionInput>& action) {
    const GroupRow* row = find_group(word);
    if (!row) return fail(CliError::validation(fmt::format("`qo-zub {}` is not available in this build", word)));
    std::string group = fmt::format("qo-zub {}", row->word);
    if (g.describe) {
        if (!action) {
            if (auto r = output_result(g, describe_group(*row)); !r) return fail(r.error());
            return 0;
        }
        // No region is passed because no profile has been loaded. Describing `accelerator create`
        // therefore takes an explicit --region, though a real run may use the profile's.
        auto op = group_operation(*row, action->verb, action->args, std::nullopt);
        if (!op) return output_action_description(g, group, fail(op.error()));
        return output_action_description(g, group, describe_action(*op));
    }
    if (!action) return fail(missing_subcommand(group));
    // Has to come before the operation is built, since the profile's region is a fallback for it.
    auto runtime = build_runtime(g);
    if (!runtime) return fail(runtime.error());
    std::optional<std::string> region = runtime->profile.region;
    auto op = group_operation(*row, action->verb, action->args, region);
    if (!op) return fail(op.error());
    if (op->spec.has_body && !op->body)
        return fail(CliError::validation(fmt::format("{} requires --config for JSON body", op->spec.command)));
    // Returns before the confirmation and before a client exists, so a dry run neither asks nor
    // sends.
    if (g.dry_run) {
        if (auto r = output_result(g, to_value(dry_run(*op))); !r) return fail(r.error());
        return 0;
    }
    const std::string command(op->spec.command);
    // Refused before the gate may ask: a yes always leads to a run.
    if (op->spec.endpoint == EndpointKind::DataPlane && !op->bucket)
        return fail(CliError::validation(fmt::format("{} requires --bucket", command)));
    if (op->destructive)
        if (auto ok = ensure_object_force(g, op->force, op->spec.command, op->target); !ok)
            return fail(ok.error());
    auto client = runtime_client(*runtime, g, "zub");
    if (!client) return fail(client.error());
    const std::string method(op->spec.method);
    // Starts as a failure because Result needs a value; the branches below assign the real outcome
    // or return early.
    Result<Envelope> e = fail(CliError::unknown("request not sent"));
    if (op->spec.endpoint == EndpointKind::DataPlane) {
        if (op->spec.path == "/{bucket}") {
            e = execute_bucket_request(*client, command, method, *op->bucket, op->query, op->headers, op->body);
        } else {
            auto base = client->bucket_endpoint(*op->bucket);
            if (!base) return fail(base.error());
            // A path-style endpoint carries the bucket in the path: the
            // signature covers the path that is sent, bucket included.
            auto bucket_path = client->bucket_path(*op->bucket);
            if (!bucket_path) return fail(bucket_path.error());
            // sent_path begins with '/', so trailing slashes are cut from the base to avoid a
            // double slash at the join.
            std::string url = *base;
            while (!url.empty() && url.back() == '/') url.pop_back();
            // If the bucket path is just "/", the signed path equals the sent one, such as
            // /tags/x. If it is /b, the signature has to cover /b/tags/x.
            std::string signed_path = *bucket_path == "/" ? op->sent_path : *bucket_path + op->sent_path;
            e = execute_raw_request(*client, command, method, url + op->sent_path, signed_path, op->query,
                                    op->headers, op->body);
        }
    } else {
        auto base = client->control_endpoint();
        if (!base) return fail(base.error());
        // Without an account id on the client, a header given by the caller is left as it is.
        if (client->account_id()) {
            // The profile's account id is the one sent, in whatever case a
            // --header spelled it.
            std::erase_if(op->headers, [](const auto& h) { return ascii::iequals(h.first, "x-zub-account-id"); });
            op->headers["x-zub-account-id"] = *client->account_id();
        }
        e = execute_endpoint_request(*client, command, method, *base, op->sent_path, op->query, op->headers,
                                     op->body);
    }
    if (!e) return fail(e.error());
    auto r = output_request_result(g, method, *e);
    if (!r) return fail(r.error());
    return 0;
}

}  // namespace mirel::zub::handler::advanced
