// Fuzz target of the control-plane builder (see
// scripts/fuzz-targets-and-templates.sh): every row of the one table built
// from hostile option values, --query/--header k=v items and --config bodies,
// through the body rules and the template-tag rule. The input is split at
// '\x1e': the row, the value of every option, the --config text, then --query
// and --header items in turn (all but the --config text UTF-8, as the
// command line gives them). Properties: no crash, hang or sanitizer
// report; a built request sends one clean path segment per value, encoded
// once (read back once it is the path as given), no header the signer owns
// and none the user did not give, a confirmation target that shows its sent
// path, and a body a rule accepted is a JSON object the rule accepts again
// unchanged.

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/agent/command_inputs.hpp"
#include "core/support/ascii.hpp"
#include "core/support/utf8.hpp"
#include "mutation_loop.hpp"
#include "norrix_auth/provider.hpp"
#include "zub/handler/advanced/operation.hpp"

using namespace mirel::zub::handler::advanced;
using fuzz::has_control;
using fuzz::require;
using fuzz::split;
using mirel::zub::cli::GenericArgs;

namespace {

// A --config text that would read standard input or a file stays out of the
// run: the target is the text itself.
bool names_input(std::string_view config) {
    if (config == "-") return true;
    std::error_code ec;
    std::string path(mirel::input_path_of(config));
    return config.starts_with("file:") || (!path.empty() && std::filesystem::exists(path, ec));
}

bool has_rule(std::string_view api) {
    return api == "PutAccelerator" || api == "CreateAccessPoint" || api == "PutImageStyleSeparator" ||
           api == "PutDataProcessTemplate" || api == "CreateDataset";
}

// Every "%XX" read once as its byte.
std::string decoded(std::string_view text) {
    std::string plain;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            plain += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            plain += text[i];
        }
    }
    return plain;
}

void check(const AdvancedSpec& spec, const GenericArgs& a, const AdvancedOperation& op) {
    require(!has_control(op.sent_path) && op.sent_path.find('{') == std::string::npos, "sent path is filled and clean");
    for (const auto& seg : split(op.sent_path, '/')) {
        const std::string plain = decoded(seg);
        require(plain != "." && plain != "..", "no dot segment");
    }
    // Each value encoded once, as one segment: the sent path read back once
    // is the path as given, in the template's segments.
    require(decoded(op.sent_path) == op.path, "the sent path reads back once as the path");
    require(std::count(op.sent_path.begin(), op.sent_path.end(), '/') ==
                std::count(spec.path.begin(), spec.path.end(), '/'),
            "a value stays one segment");
    bool typed = false, asked = false;
    for (const auto& [name, value] : op.headers) {
        require(!is_signer_owned_header(name), "no signer header");
        typed = typed || mirel::ascii::iequals(name, "content-type");
    }
    for (const auto& item : a.header)
        asked = asked || mirel::ascii::iequals(item.substr(0, item.find('=')), "content-type");
    require(typed == asked, "a content type only when given");
    require(op.destructive == (spec.method == "DELETE"), "destructive is DELETE");
    if (spec.endpoint == EndpointKind::DataPlane)
        require(op.bucket && op.target == *op.bucket, "data plane confirms the bucket");
    else
        require(op.target.starts_with("zub:/" + op.sent_path) && !has_control(op.target),
                "control plane shows its sent path");
    if (!op.body) return;
    if (!has_rule(spec.api)) return;
    auto parsed = mirel::parse_json_text(*op.body);
    require(parsed && parsed->is_object(), "a rule's body is an object");
    if (names_input(*op.body)) return;
    auto again = advanced_body(spec, a, "r1", *op.body);
    require(again && *again == *op.body, "a rule's body passes it again unchanged");
    if (spec.api == "PutDataProcessTemplate")
        require(op.query.contains("tag") && op.query.at("tag") == (*parsed)["Tag"].get<std::string>(),
                "the template's tag is the query's");
}

void builder(std::string_view text) {
    static const std::vector<AdvancedSpec> specs = [] {
        std::vector<AdvancedSpec> v;
        for (const auto& g : group_rows()) v.insert(v.end(), g.specs.begin(), g.specs.end());
        return v;
    }();
    auto parts = split(text, '\x1e');
    // The command line holds UTF-8 only (the parser refuses other values);
    // the --config text stands for a file's bytes as well and may hold any.
    for (std::size_t i = 0; i < parts.size(); ++i)
        if (i != 2 && !mirel::utf8::valid(parts[i])) return;
    // "group verb" names its row; other text picks one by its hash.
    std::size_t pick = 0;
    for (unsigned char c : parts[0]) pick = pick * 31 + c;
    for (std::size_t i = 0; i < specs.size(); ++i)
        if (specs[i].command == "qo-zub " + parts[0]) pick = i;
    const AdvancedSpec& spec = specs[pick % specs.size()];
    GenericArgs a;
    if (parts.size() > 1)
        a.name = a.bucket = a.id = a.style_name = a.job_id = a.job_type = a.alias = a.accelerator = a.accelerator_id =
            a.bucket_name = a.domain = a.az = a.region = a.resource_krn = a.tag_keys = a.tag = a.object_set_name =
                a.object = parts[1];
    if (parts.size() > 2 && !names_input(parts[2])) a.config = parts[2];
    for (std::size_t i = 3; i < parts.size(); ++i) (i % 2 ? a.query : a.header).push_back(parts[i]);
    a.force = pick % 2;
    auto op = build_operation(spec, a, "r1");
    if (!op) return;
    check(spec, a, *op);
    (void)dry_run(*op).plan;
    (void)describe_action(*op);
}

}  // namespace

// The builder never signs; the shared handler code that does is linked in
// for the request-header check only.
mirel::Result<mirel::norrix::Credentials> mirel::norrix::CliProvider::retrieve_for_client() {
    return mirel::fail(mirel::CliError::unknown("not in this target"));
}

int main(int argc, char** argv) {
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const std::vector<std::string> seeds = {
        "ap get\x1eprod",
        "data-process set-template\x1e" "b1\x1e{\"Tag\":\"Transcode\",\"TranscodeTemplate\":{\"x\":1}}\x1etag=Transcode",
        "accelerator create\x1e" "a\x1e{\"Region\":7,\"Az\":\"z\"}\x1eregion=r3\x1e" "Content-Type=text/plain",
        "cap delete-custom-endpoint\x1e..\x1e\x1e=v\x1ehost=h",
        "mrap unbind-accelerator\x1e%2f{name}\x1e\x1e" "a=b=c\x1eX-Zub-Account-Id=1",
        "data-process set-image-style-separator\x1e" "a/b?#\x1e{\"Separators\":{\"_\":{},\"-\":{}},\"SeparatorPrefix\":{\"a\":\"b\"}}",
        "dataset create\x1e" "de\x01v\x1e{\"TemplateId\":\"\\u0000\"}\x1ek\r\n=v\x1e" "a\x7f=b",
        "ap create\x1e\xe2\x80\x83\x1e{\"NetworkOrigin\":\"  Internet \"}",
        "data-process set-template\x1ev\x1e{\"Tag\":\"Watermark\",\"d\":" + deep + "}",
        "data-process set-image-style-separator\x1ev\x1e{\"Separator\":[" + deep + "]}",
        "accelerator create\x1ev\x1e{\"a\":1e999999,\"b\":-0.0,\"c\":18446744073709551616,\"d\":\"\\ud800\"}",
        "control delete-batch-job\x1e" + std::string(70000, 'n') + "\x1e" + std::string(5000, '{')};
    return fuzz::run_readers(argc, argv, {{"builder", {builder, seeds}}},
                             "{}[]\":,=&?#%/\\.-_ \t\r\n\x1e\x01\x7f\xff\xc3\xa9TagTranscodeRegionAzSeparator", 400000);
}
