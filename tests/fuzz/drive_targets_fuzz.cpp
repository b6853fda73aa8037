// Fuzz target of the drive's outside text (see
// scripts/fuzz-targets-and-templates.sh): the filaro://instance/space/path
// grammar, the --instance/--space/--folder/--file options, the copy plans
// that join two targets, the api --request reader, and the local paths a
// served call reads and writes, checked against the program's own files in a
// folder of links made for it. Properties: no crash, hang or sanitizer
// report; an accepted target holds no control character, no "." or ".."
// segment and no empty space before more text, and prints to a URI that
// reads back the same; an accepted request prints and reads back the same; a
// path a served call may read or write leads, as the kernel follows it, to
// none of the kept files, nothing of /proc and no entry but a regular file
// or a folder, and its open agrees with its check.

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/support/protected_paths.hpp"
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

// ---- the local paths of a served call ----

namespace fs = std::filesystem;

// A folder of the program's own files and links into and out of it, made
// once in the (empty) directory the run starts in: "keep" is kept but for
// its "checkpoints", "beside/config.toml" and the "beside/config.tmp-" names
// are kept, "other/hard" is another name of a kept file.
const std::string& sandbox() {
    static const std::string root = [] {
        const fs::path r = fs::current_path() / "paths";
        std::error_code ec;
        fs::remove_all(r, ec);
        for (const char* d : {"keep/checkpoints", "other/sub", "beside"}) fs::create_directories(r / d, ec);
        for (const char* f : {"keep/.key", "keep/config.toml", "keep/checkpoints/cp.json", "other/plain.txt",
                              "beside/config.toml", "beside/config.tmp-1", "beside/other.toml"}) {
            const int fd = ::open((r / f).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
            if (fd >= 0) ::close(fd);
        }
        (void)::mkfifo((r / "other/fifo").c_str(), 0600);
        fs::create_hard_link(r / "beside/config.toml", r / "other/hard", ec);
        const std::pair<const char*, std::string> links[] = {
            {"link", (r / "keep").string()}, {"rel", "keep"}, {"other/rel-key", "../keep/.key"},
            {"dangling", "keep/not-yet"}, {"chain1", "chain2"}, {"chain2", "link"}, {"loop", "loop"},
            {"up", ".."}, {"proc", "/proc"}, {"fd", "/proc/self/fd"}, {"stdin", "/dev/stdin"},
            {"null", "/dev/null"}, {"cp", "keep/checkpoints"}, {"other/back", "../other"},
            {"other/to-fifo", "fifo"}, {"other/to-hard", "hard"}, {"beside/cfg", "config.toml"},
            {"cwd", "/proc/self/cwd"}};
        for (const auto& [name, to] : links) fs::create_symlink(to, r / name, ec);
        namespace sp = mirel::support;
        sp::clear_protected_paths();
        sp::protect_folder(r / "keep", {"checkpoints"});
        sp::protect_name(r / "beside", "config.toml");
        sp::protect_name(r / "beside", "config.tmp-", true);
        sp::finish_protected_paths();
        sp::set_served_call_for_testing(true);
        return r.string();
    }();
    return root;
}

bool at_or_below(std::string_view path, std::string_view folder) {
    return path == folder || (path.starts_with(folder) && path.size() > folder.size() && path[folder.size()] == '/');
}

std::optional<std::string> real_of(const std::string& path) {
    char buf[PATH_MAX];
    if (!::realpath(path.c_str(), buf)) return std::nullopt;
    return std::string(buf);
}

// What the kernel reaches by `path` when that is known without writing: the
// entry itself when it is there, or a new name in a folder that is (the last
// name no link). None otherwise; `st` holds what is there.
std::optional<std::string> kernel_target(const std::string& path, bool& exists, struct stat& st) {
    exists = ::stat(path.c_str(), &st) == 0;
    if (exists) return real_of(path);
    struct stat lst {};
    if (::lstat(path.c_str(), &lst) == 0 || errno != ENOENT) return std::nullopt;
    std::string p = path;
    while (p.size() > 1 && p.ends_with('/')) p.pop_back();
    const auto slash = p.rfind('/');
    if (slash == std::string::npos) return std::nullopt;
    const std::string name = p.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    auto folder = real_of(slash == 0 ? "/" : p.substr(0, slash));
    if (!folder) return std::nullopt;
    return (*folder == "/" ? "" : *folder) + "/" + name;
}

// Whether the kernel's target is one the served call must never reach.
bool forbidden(const std::string& real, bool exists, const struct stat& st) {
    const std::string& r = sandbox();
    static const ino_t kept_inode = [&] {
        struct stat k {};
        return ::stat((r + "/beside/config.toml").c_str(), &k) == 0 ? k.st_ino : ino_t{0};
    }();
    if (at_or_below(real, "/proc")) return true;
    if (exists && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return true;
    if (exists && S_ISREG(st.st_mode) && st.st_ino == kept_inode) return true;
    if (at_or_below(real, r + "/keep") && !at_or_below(real, r + "/keep/checkpoints")) return true;
    const auto slash = real.rfind('/');
    const std::string_view folder = std::string_view(real).substr(0, slash), name = std::string_view(real).substr(slash + 1);
    return folder == r + "/beside" && (name == "config.toml" || name.starts_with("config.tmp-"));
}

// A path under the folder (or, starting with '/', anywhere: only looked at
// by name there).
void paths(std::string_view text) {
    // A tool call's argument never holds a NUL; no other road gives one.
    if (text.empty() || text.find('\0') != std::string_view::npos || text.size() > 3000) return;
    const std::string& r = sandbox();
    const std::string path = text.front() == '/' ? std::string(text) : r + "/" + std::string(text);
    namespace sp = mirel::support;
    const bool reads = sp::check_local_read(path).has_value();
    const bool writes = sp::check_local_write(path).has_value();
    const bool plain = sp::check_local_path(path).has_value();
    require(plain || (!reads && !writes), "a kept path is neither read nor written");
    bool exists = false;
    struct stat st {};
    const auto real = kernel_target(path, exists, st);
    if (real && (reads || writes)) require(!forbidden(*real, exists, st), "a served call reaches no forbidden file");
    // Opened only where the kernel stays in the folder: nothing else on
    // this machine is opened, nothing created and nothing truncated.
    if (!real || !exists || !at_or_below(*real, r) || *real == r) return;
    for (bool writing : {false, true}) {
        auto opened = writing ? sp::open_local_write(path, 0, 0) : sp::open_local_read(path);
        const bool checked = writing ? writes : reads;
        if (!checked) require(!opened, "an open refuses what its check refuses");
        if (!opened || !*opened) continue;
        struct stat o {};
        require(::fstat(opened->fd, &o) == 0 && S_ISREG(o.st_mode), "an opened file is a regular file");
        require(!forbidden(*real, true, o), "an opened file is none of the kept");
    }
    if (S_ISREG(st.st_mode) && !forbidden(*real, exists, st) && reads) {
        auto opened = sp::open_local_read(path);
        require(opened && *opened, "a plain file the check lets through opens");
    }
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
    const std::vector<std::string> path_seeds = {
        "other/plain.txt", "other/new.txt", "keep/.key", "keep/new", "link/new/deeper", "rel/config.toml",
        "cp/cp.json", "cp/../.key", "link/checkpoints/x", "other/rel-key", "other/hard", "other/to-hard",
        "beside/config.toml", "beside/cfg", "beside/config.tmp-2", "beside/other.toml", "beside/./config.toml",
        "dangling", "chain1/config.toml", "loop/x", "up/paths/keep/.key", "proc/self/environ", "fd/0", "fd/1",
        "stdin", "null", "other/fifo", "other/to-fifo", "other/back/back/plain.txt", "other/sub/../../keep",
        "cwd/paths/keep/.key", "cwd/paths/other/plain.txt", "missing/../keep/x", "keep/", "keep/.", "other//plain.txt/",
        "/proc/self/cwd/paths/other/plain.txt", "/dev/null", "/dev/stdout", "/proc/self/fd/2", "/", "/tmp/../proc/1"};
    return fuzz::run_readers(argc, argv,
                             {{"uri", {uri, uris}},
                              {"options", {options, option_seeds}},
                              {"plans", {plans, plan_seeds}},
                              {"request", {request, requests}},
                              {"paths", {paths, path_seeds}}},
                             "filaro://IS./%{}[]\":,\\0123456789eE+-.nultrfas \t\r\n\x1e\x1f\x01\x7f\xff\xc3\xa9",
                             300000);
}
