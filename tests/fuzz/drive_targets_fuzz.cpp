// Fuzz target of the drive's outside text (see
// scripts/fuzz-targets-and-templates.sh): the filaro://instance/space/path
// grammar, the --instance/--space/--folder/--file options, the copy plans
// that join two targets, and the api --request reader. Properties: no crash,
// hang or sanitizer report; an accepted target holds no control character,
// no "." or ".." segment and no empty space before more text, and prints to
// a URI that reads back the same; an accepted request prints and reads back
// the same.

#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "filaro/handler/meta/utilities.hpp"
#include "filaro/handler/shared/target.hpp"
#include "mutation_loop.hpp"

using namespace mirel::filaro;
using fuzz::has_control;
using fuzz::require;
using fuzz::split;

namespace {

void check_target(const FilaroTarget& t) {
    require(!t.instance.empty() && t.instance.find('/') == std::string::npos, "instance is one segment");
    require(t.space.find('/') == std::string::npos && (!t.space.empty() || t.path.empty()), "space is one segment");
    require(!has_control(t.instance) && !has_control(t.space) && !has_control(t.path), "no control character");
    for (const auto& seg : split(t.instance + "/" + t.space + "/" + t.path, '/'))
        require(seg != "." && seg != "..", "no dot segment");
}

void uri(std::string_view text) {
    for (bool instance_only : {false, true}) {
        auto t = parse_filaro_uri(text, instance_only);
        if (!t) continue;
        check_target(*t);
        require(instance_only || !t->space.empty(), "a space unless an instance alone is allowed");
        auto back = parse_filaro_uri(format_filaro_uri(*t), instance_only);
        require(back && *back == *t, "the target prints and reads back");
    }
}

// Options split at '\x1e': instance, space, folder, file ("\x1f" alone: not given).
void options(std::string_view text) {
    auto parts = split(text, '\x1e');
    parts.resize(4, "\x1f");
    auto opt = [&](std::size_t i) { return parts[i] == "\x1f" ? std::nullopt : std::optional<std::string>(parts[i]); };
    if (auto t = resolve_target_arguments(std::nullopt, opt(0), opt(1), opt(2), opt(3))) {
        check_target(*t);
        require(!t->space.empty(), "options name a space");
    }
    for (bool allow_empty : {false, true}) {
        auto r = resolve_filaro_target(std::nullopt, opt(0), opt(1), opt(2), opt(3), allow_empty);
        if (!r || r->kind == TargetKind::None) continue;
        check_target(r->target);
        require((r->kind == TargetKind::Instance) == r->target.space.empty(), "kind follows the target");
    }
}

// Source and destination split at '\x1e'.
void plans(std::string_view text) {
    auto parts = split(text, '\x1e');
    parts.resize(2);
    auto ends = make_transfer_ends("qo-filaro cp", parts[0], parts[1]);
    if (!ends) return;
    for (const Endpoint* end : {&ends->source, &ends->destination})
        if (const DriveLocation* d = end->drive()) check_target(d->target);
    auto planned = plan_endpoint_paths(*ends, false);
    // A local file name is joined as it is; the send refuses a control
    // character in it.
    if (planned && parts[1].starts_with(kFilaroScheme) && !has_control(parts[0])) {
        auto t = parse_filaro_uri(*planned, false);
        require(t.has_value(), "a planned destination reads back");
        check_target(*t);
    }
}

void request(std::string_view text) {
    // A text naming a file is read from it; the reading itself is not fuzzed here.
    if (text.starts_with("file://")) return;
    struct stat st {};
    if (text.find('\0') == std::string_view::npos && ::stat(std::string(text).c_str(), &st) == 0) return;
    auto v = read_filaro_api_request(std::string(text));
    if (!v) return;
    const std::string shown = v->dump();
    require(nlohmann::json::parse(shown) == *v, "the request prints and reads back");
}

}  // namespace

int main(int argc, char** argv) {
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const std::vector<std::string> uris = {
        "filaro://inst/space/dir/file.txt", "filaro://inst", "filaro://inst/", "filaro://inst/space/", "filaro://I//S",
        "filaro://I/S/a/../b", "filaro://I/./x", "filaro://filaro://I/S", "filaro:///S", "filaro://I/S/a//b/",
        "filaro://I/S/\x01", "filaro://I\x7f/S", "filaro://\xff\xfe/\xc3\xa9/\xe2\x80\x83", "filaro://I/S/%2e%2e/x",
        "filaro://" + std::string(60000, 'a') + "/" + std::string(5000, '/'), "FILARO://I/S", "filaro:/I/S"};
    const std::vector<std::string> option_seeds = {
        "inst\x1espace\x1e" "docs/\x1e" "a.txt", "inst\x1e\x1f\x1e\x1f\x1e\x1f", "\x1f\x1espace", "i\x1e..\x1e" "d",
        "i\x1es\x1e" "a/./b//\x1e", "i\x1es\x1e\x1e\x01", "i\x1es\x1e" "docs///\x1e..", "\x1f\x1f\x1e\x1f"};
    const std::vector<std::string> plan_seeds = {
        "local.txt\x1e" "filaro://i/s/dir/", "filaro://i/s/a.txt\x1e" "filaro://i/s/", "filaro://i/s/a\x1e" "filaro://i/s/a",
        "/\x1e" "filaro://i/s/", "dir/..\x1e" "filaro://i/s", "filaro://i/s/d/\x1e" "filaro://j/t/x", "a\x1e" "b",
        "\xff\x1e" "filaro://i/s/"};
    const std::vector<std::string> requests = {
        "{}", "42", "{\"k\": [1, 2.5e3, -0, true, null, \"\\u00e9\\ud83d\\ude00\"]}", "{} {}", "\"\\ud800\"",
        "1e999999", "-1e-999999", "18446744073709551616", "[\"\xff\"]", "{\"a\":\"\x01\"}", deep,
        "{\"a\":" + std::string(3000, '{'), std::string(70000, ' ') + "[]", "\xef\xbb\xbf{}", "[1,]", "{\"a\" 1}"};
    return fuzz::run_readers(argc, argv,
                             {{"uri", {uri, uris}},
                              {"options", {options, option_seeds}},
                              {"plans", {plans, plan_seeds}},
                              {"request", {request, requests}}},
                             "filaro://IS./%{}[]\":,\\0123456789eE+-.nultrfas \t\r\n\x1e\x1f\x01\x7f\xff\xc3\xa9",
                             300000);
}
