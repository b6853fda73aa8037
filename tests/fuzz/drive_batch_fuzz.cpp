// Fuzz target of the listed names the drive batches act on (see
// scripts/fuzz-drive-batch.sh): a listed path turned into a key and a local
// destination, the bottom-up remove plan, the extras a sync --delete plans,
// a listing page decoded and split into files and folders, the batch and
// upload checkpoint records, and the core's tree delete over hostile paths
// (its depth, its order and the guard of the folders that stay). Properties:
// no crash, hang or sanitizer report; a local path built from a listed name
// stays under the destination, also through the links already there; a
// remove plan deletes what lies below a folder before the folder; --delete
// never plans a source key or a folder above an entry that stays; a
// checkpoint reads back the same; the depth counts the names; deepest first
// is a strict weak order; every folder above a kept path is kept and no
// other; a tree delete attempts a folder only once all below it ended and
// nothing below it stays, every other folder, and books every item once.

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/batch/report.hpp"
#include "core/batch/tree.hpp"
#include "core/support/record.hpp"
#include "core/support/safe_path.hpp"
#include "filaro/domain/records.hpp"
#include "filaro/domain/upload_checkpoint.hpp"
#include "filaro/handler/batch/batch_driver.hpp"
#include "filaro/handler/batch/batch_plan.hpp"
#include "mutation_loop.hpp"

namespace fs = std::filesystem;
using namespace mirel;
using namespace mirel::filaro;
using fuzz::has_control;
using fuzz::require;
using fuzz::split;

namespace {

// Lexically: every component of the root leads the path, and nothing after
// it is "..".
bool lexically_under(const fs::path& p, const fs::path& root) {
    auto pi = p.begin();
    for (auto ri = root.begin(); ri != root.end(); ++ri, ++pi) {
        if (ri->empty()) continue;
        if (pi == p.end() || *pi != *ri) return false;
    }
    for (; pi != p.end(); ++pi)
        if (*pi == "..") return false;
    return true;
}

// The destination of the downloads: a folder holding links that point out of
// it, made once in the (empty) directory the run starts in.
const fs::path& destination() {
    static const fs::path dest = [] {
        fs::path d = fs::current_path() / "dest";
        std::error_code ec;
        fs::create_directories(d / "in", ec);
        fs::create_symlink("..", d / "up", ec);
        fs::create_symlink("/", d / "abs", ec);
        fs::create_symlink("../outside", d / "gone", ec);
        return d;
    }();
    return dest;
}

bool good_key(std::string_view key) {
    if (key.empty() || has_control(key)) return false;
    for (const auto& seg : split(key, '/'))
        if (seg.empty() || seg == "." || seg == "..") return false;
    return true;
}

// Lines: the root prefix, then listed paths.
void join(std::string_view text) {
    auto lines = split(text, '\n');
    const std::string root = ensure_trailing_slash(lines[0]);
    static const fs::path real_dest = fs::weakly_canonical(destination());
    // A few names an input: each costs the file system a look.
    for (std::size_t i = 1; i < lines.size() && i <= 16; ++i) {
        const std::string& listed = lines[i];
        for (const auto& base : {std::optional<std::string>{}, std::optional<std::string>{"tree"}}) {
            auto key = remote_relative_key(listed, root, base);
            if (!key) continue;
            require(listed.starts_with(root), "a key only under the root");
            require(good_key(*key), "a key has no empty, dot or control segment");
            auto local = safe_local_join(destination(), *key);
            if (!local) continue;
            require(lexically_under(*local, destination()), "a local path stays under the destination");
            std::error_code ec;
            auto real = fs::weakly_canonical(*local, ec);
            require(!ec && lexically_under(real, real_dest), "no link leads a local path out");
        }
    }
}

struct Listing {
    std::string root;
    std::vector<FileInfo> files;
    std::vector<std::string> folders;
    SyncSourceKeys source;
    std::optional<std::string> include, exclude;
};

// Lines: the root prefix, then "F path", "D folder", "S source key",
// "I include", "X exclude".
Listing listing_of(std::string_view text) {
    Listing l;
    auto lines = split(text, '\n');
    l.root = ensure_trailing_slash(lines[0]);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::string_view s = lines[i];
        if (s.size() < 2 || s[1] != ' ') continue;
        std::string v(s.substr(2));
        switch (s[0]) {
            case 'F': {
                FileInfo f;
                f.file_path = v;
                f.size = static_cast<std::int64_t>(v.size()) - 3;
                l.files.push_back(std::move(f));
                break;
            }
            case 'D': l.folders.push_back(v); break;
            case 'S': l.source.add_file(v); break;
            case 'I': l.include = v; break;
            case 'X': l.exclude = v; break;
            default: break;
        }
    }
    return l;
}

void rm(std::string_view text) {
    Listing l = listing_of(text);
    std::vector<RmPlanEntry> plan;
    for (const auto& f : l.files)
        if (remote_relative_key(f.file_path, l.root, std::nullopt)) plan.push_back({f.file_path, false});
    for (const auto& d : l.folders) plan.push_back({d, true});
    sort_rm_plan(plan);
    // Whatever lies below a folder comes before it.
    std::set<std::string> done_folders;
    for (const auto& e : plan) {
        std::string_view p = e.path;
        for (auto slash = p.rfind('/'); slash != std::string_view::npos; slash = p.rfind('/')) {
            p = p.substr(0, slash);
            require(!done_folders.contains(std::string(p)) || p.empty(), "nothing below a folder after it");
        }
        if (e.folder) done_folders.insert(e.path);
        (void)rm_entry_passes_filter(e, l.include, l.exclude);
    }
    batch::FolderGuard guard;
    for (const auto& e : plan) guard.keep(e.path);
    // A path of slashes alone names no folder (the client refuses it unsent).
    for (const auto& e : plan)
        if (e.path.find_first_not_of('/') != std::string::npos) require(guard.kept(e.path), "a kept path is kept");
}

void sync_delete(std::string_view text) {
    Listing l = listing_of(text);
    const FilaroTarget dest{"i", "s", l.root};
    auto rows = plan_drive_delete_extra(dest, l.root, l.files, l.folders, l.source, l.include, l.exclude);
    const std::string scheme = "filaro://i/s/";
    // The entries that stay: source keys, filtered listed entries and listed
    // names under the root that are refused.
    std::vector<std::string> stays;
    for (const auto& f : l.files) {
        auto k = remote_relative_key(f.file_path, l.root, std::nullopt);
        if (!k && f.file_path.starts_with(l.root)) stays.push_back(f.file_path.substr(l.root.size()));
        if (k && (l.source.files.contains(*k) || !filaro_passes_include_exclude(*k, l.include, l.exclude)))
            stays.push_back(*k);
    }
    for (const auto& r : rows) {
        require(r.source.starts_with(scheme), "a row names the destination space");
        std::string path = r.source.substr(scheme.size());
        auto key = remote_relative_key(path, l.root, std::nullopt);
        require(key.has_value(), "a row lies under the destination with a good key");
        if (r.operation == "delete-extra") {
            require(!l.source.files.contains(*key), "a source key is never extra");
            require(filaro_passes_include_exclude(*key, l.include, l.exclude), "a filtered file stays");
        } else {
            require(r.operation == "delete-extra-folder", "two operations");
            require(!l.source.folders.kept(*key), "a source folder is never extra");
            for (const auto& s : stays)
                require(!(s.starts_with(*key) && s.size() > key->size() && s[key->size()] == '/'),
                        "no folder above an entry that stays");
        }
    }
    for (std::size_t i = 1; i < rows.size(); ++i) {
        auto a = remote_relative_key(rows[i - 1].source.substr(scheme.size()), l.root, std::nullopt);
        auto b = remote_relative_key(rows[i].source.substr(scheme.size()), l.root, std::nullopt);
        require(batch::path_depth(*a) >= batch::path_depth(*b), "deepest first");
    }
}

// A listing page as the walk takes it: folder markers and folders apart.
void page(std::string_view text) {
    auto out = rec::from_json<ListFilesOutput>(text);
    if (!out) return;
    for (const auto& f : out->files) {
        bool folder = is_folder_entry(f);
        require(folder || !f.file_path.ends_with('/'), "a path ending in '/' is a folder");
        std::string child = ensure_trailing_slash(f.file_path);
        require(child.empty() || child.ends_with('/'), "a folder ends in '/'");
    }
    auto again = rec::from_json<ListFilesOutput>(rec::to_json(*out).dump());
    require(again.has_value() && again->files.size() == out->files.size() &&
                again->folders.size() == out->folders.size() && again->next_marker == out->next_marker,
            "a page prints and reads back");
}

void checkpoint(std::string_view text) {
    if (auto cp = rec::from_json<BatchCheckpoint>(text)) {
        auto back = rec::from_json<BatchCheckpoint>(rec::to_json(*cp).dump(2));
        require(back && back->completed == cp->completed, "a batch checkpoint reads back the same");
    }
    if (auto up = rec::from_json<UploadCheckpoint>(text)) {
        auto back = rec::from_json<UploadCheckpoint>(rec::to_json(*up).dump(2));
        require(back && back->file_path == up->file_path && back->upload_id == up->upload_id &&
                    back->completed_parts.size() == up->completed_parts.size(),
                "an upload checkpoint reads back the same");
        for (const auto* target : {"", "docs/", "docs/a.bin", "docs//"}) {
            const FilaroTarget t{"i", "s", target};
            if (!checkpoint_matches_target(*up, t)) continue;
            require(up->upload_id && !up->upload_id->empty(), "only a started upload matches");
            (void)upload_report_target(*up, *up->upload_id);
        }
    }
}


// ---- the tree delete of the core ----

// A path as the tree reads it: a trailing '/' is not part of the name.
std::string_view stem(std::string_view p) {
    while (p.ends_with('/')) p.remove_suffix(1);
    return p;
}

// `path` at or below `folder`, name by name, asked of every path in turn:
// the guard's rule without its index.
bool at_or_below(std::string_view path, std::string_view folder) {
    path = stem(path);
    folder = stem(folder);
    if (folder.empty()) return false;
    return path == folder || (path.starts_with(folder) && path.size() > folder.size() && path[folder.size()] == '/');
}

std::size_t names_in(std::string_view path) {
    std::size_t n = 0;
    for (const auto& seg : split(path, '/')) n += !seg.empty();
    return n;
}

// Every folder above `path`: its text up to each '/' that follows a name.
std::vector<std::string> folders_above(std::string_view path) {
    std::vector<std::string> out;
    bool named = false;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i] != '/') named = true;
        else if (named) out.emplace_back(path.substr(0, i));
    }
    return out;
}

struct TreeItem {
    std::string path;
    bool folder = false;
    char kind = 'F';  // F/D succeed, f/d fail, X/Y (file/folder) do not run
    std::size_t id = 0;
};

class NoFace final : public batch::ReportFace {
public:
    std::vector<std::string> columns() const override { return {"operation", "source"}; }
    std::vector<std::string> cells(const batch::Row& row, std::uint64_t) const override {
        return {std::string(row.operation), std::string(row.source)};
    }
    Result<void> finish(const batch::Trouble*) override { return {}; }
};

// The first line: flags ('o' keeps no folder above a failure, 'u' the work
// before did not end well, 'c' an item failed before, 'g' the tree's gate
// closes on such a failure); every other line "<kind> <path>", with K a path
// kept from before.
void tree(std::string_view text) {
    auto lines = split(text, '\n');
    const std::string& flags = lines[0];
    std::vector<TreeItem> items;
    std::vector<std::string> kept_before, paths;
    for (std::size_t i = 1; i < lines.size() && items.size() + kept_before.size() < 40; ++i) {
        const std::string& l = lines[i];
        if (l.size() < 2 || l[1] != ' ' || std::string_view("FfDdXYK").find(l[0]) == std::string_view::npos)
            continue;
        // Deep enough for every rule; the checks below cost the square of it.
        std::string path = l.substr(2, 300);
        paths.push_back(path);
        if (l[0] == 'K') {
            kept_before.push_back(std::move(path));
            continue;
        }
        const bool folder = l[0] == 'D' || l[0] == 'd' || l[0] == 'Y';
        items.push_back({std::move(path), folder, l[0], items.size()});
    }

    // The depth counts the names; deepest first orders strictly and weakly.
    for (const auto& p : paths) {
        require(batch::path_depth(p) == names_in(p), "the depth counts the names");
        require(!batch::deepest_first(p, p), "deepest first is irreflexive");
    }
    const std::size_t n_cmp = std::min<std::size_t>(paths.size(), 12);
    for (std::size_t a = 0; a < n_cmp; ++a)
        for (std::size_t b = 0; b < n_cmp; ++b) {
            const bool ab = batch::deepest_first(paths[a], paths[b]), ba = batch::deepest_first(paths[b], paths[a]);
            require(!(ab && ba), "deepest first is asymmetric");
            require(ab || ba || paths[a] == paths[b], "only equal paths tie");
            if (ab) require(batch::path_depth(paths[a]) >= batch::path_depth(paths[b]), "the deeper goes first");
            for (std::size_t c = 0; c < n_cmp; ++c)
                if (ab && batch::deepest_first(paths[b], paths[c]))
                    require(batch::deepest_first(paths[a], paths[c]), "deepest first is transitive");
        }

    // The guard: every folder above a kept path is kept, and nothing else.
    {
        batch::FolderGuard g;
        for (const auto& k : kept_before) g.keep(k);
        std::vector<std::string> asked = paths;
        for (const auto& p : paths)
            for (auto& f : folders_above(p))
                if (asked.size() < 1000) asked.push_back(std::move(f));
        for (std::size_t i = 0, n = asked.size(); i < n; ++i) asked.push_back(asked[i] + "/");
        for (const auto& k : kept_before) {
            if (!stem(k).empty()) require(g.kept(k), "a kept path is kept");
            for (const auto& f : folders_above(k)) require(g.kept(f) && g.kept(f + "/"), "a kept path's folders are kept");
        }
        for (const auto& q : asked) {
            bool below = false;
            for (const auto& k : kept_before) below = below || at_or_below(k, q);
            require(g.kept(q) == below, "kept exactly when a kept path lies at or below");
        }
    }

    // The tree delete, one item at a time on this thread.
    const bool off = flags.find('o') != std::string::npos;
    const bool ready = flags.find('u') == std::string::npos;
    batch::Report report(std::make_unique<NoFace>());
    (void)report.open(std::nullopt, false);
    const bool failed_before = flags.find('c') != std::string::npos;
    const bool clean = flags.find('g') != std::string::npos;
    if (failed_before) report.summary.failed = 1;
    std::vector<int> ended(items.size(), 0), attempted(items.size(), 0), stays(items.size(), 0);
    batch::TreeDelete<TreeItem, bool> t;
    t.phase.gate = clean ? batch::Gate::Clean : batch::Gate::Unbroken;
    t.phase.on_driver_thread = true;
    t.phase.name = [](const TreeItem& i) { return batch::ItemName{"delete", i.path}; };
    t.phase.runs = [](const TreeItem& i) { return i.kind != 'X' && i.kind != 'Y'; };
    t.phase.task = [&](const TreeItem& i) {
        require(!attempted[i.id] && !ended[i.id], "an item is attempted once");
        attempted[i.id] = 1;
        if (i.folder) {
            for (const auto& o : items) {
                if (o.id == i.id) continue;
                const bool strictly = at_or_below(o.path, i.path) && stem(o.path) != stem(i.path);
                if (strictly || (!o.folder && at_or_below(o.path, i.path)))
                    require(ended[o.id], "a folder waits for all below it");
                if (ended[o.id] && stays[o.id]) require(!at_or_below(o.path, i.path), "no folder above what stays");
            }
            for (const auto& k : kept_before) require(!at_or_below(k, i.path), "no folder above a kept path");
        }
        return i.kind == 'F' || i.kind == 'D';
    };
    t.phase.book = [&](TreeItem&& i, bool&& went) {
        require(attempted[i.id] && !ended[i.id], "an attempted item is booked once");
        ended[i.id] = 1;
        stays[i.id] = !went && !off;
        if (went) report.record_succeeded("delete", i.path);
        else report.record_failed_text("delete", i.path, std::nullopt, "refused");
    };
    t.phase.passed = [&](const TreeItem& i) {
        require(!attempted[i.id] && !ended[i.id], "an item not run is passed once");
        ended[i.id] = 1;
        stays[i.id] = 1;
    };
    t.path = [](const TreeItem& i) -> std::string_view { return i.path; };
    t.folder = [](const TreeItem& i) { return i.folder; };
    t.went = [](const bool& went) { return went; };
    t.keep_above_failures = !off;
    batch::FolderGuard guard;
    for (const auto& k : kept_before) guard.keep(k);
    const bool started = batch::delete_tree(report, t, items, guard, ready);
    require(report.summary.booked == items.size(), "every item has one row");
    const bool open = ready && !(clean && failed_before);
    require(started == open, "the tree starts when ready and its gate is open");
    for (const auto& i : items) {
        require(ended[i.id], "every item ends");
        if (!open || i.kind == 'X' || i.kind == 'Y') {
            require(!attempted[i.id], "what does not run is not attempted");
            continue;
        }
        if (!i.folder) {
            require(attempted[i.id], "every file is attempted");
            continue;
        }
        if (attempted[i.id]) continue;
        // A folder left alone has something below it that stays.
        bool held = false;
        for (const auto& k : kept_before) held = held || at_or_below(k, i.path);
        for (const auto& o : items) held = held || (stays[o.id] && at_or_below(o.path, i.path));
        require(held, "a folder with nothing below that stays is attempted");
    }
}
}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> names = {
        "docs/\ndocs/a.txt\ndocs/../x\ndocs/a/../../x\ndocs/./a\ndocs//abs\ndocs/a//b\ndocs/",
        "\na\n/etc/passwd\n..\n.\nC:\\x\nC:x\na\\..\\..\\b\nup/x\nabs/etc\ngone/x\nin/../../x\nin/ok",
        "docs/\ndocs/\x01\ndocs/a\x7f" "b\ndocs/\xff\xfe\ndocs/\xc0\xaf..\ndocs/a:b\ndocs/aux\ndocs/a/b/c/d/e/f/g",
        "d\nd/up/x\nd/abs\nd/gone/y\nd/in/../up\nd/..\\..\nd/\\\\server\\share\nd/c:/w\nd/ /x\nd/ . /x",
    };
    const std::vector<std::string> listings = {
        "dst\nF dst/a/b/c.txt\nF dst/a/old.txt\nF dst/gone/x.txt\nF dst/logs/keep.log\nF elsewhere/y.txt\n"
        "D dst/a\nD dst/a/b\nD dst/gone\nD dst/logs\nD dst/empty\nS a/b/c.txt\nX *.log",
        "d\nF d/a.txt\nF d/sub/x\nF d/../x\nF d//y\nF d/./z\nD d\nD d/sub\nD d/sub/\nD d/\nD /\nD \nI *.txt",
        "\nF a\nF /a\nF a/\nF ../a\nD a\nD ..\nD .\nS a\nS \nS /\nX a/*",
        "r/\nF r/x/y/z/w/v/u\nD r/x\nD r/x/y\nD r/x/y/z\nD r/x/y/z/w\nF r/x/\x01\nD r/x/\xff\nI */\nX *u",
    };
    const std::vector<std::string> pages = {
        R"({"NextMarker":"m","IsTruncated":true,"Folders":[{"Folder":"a/"},{"Folder":"../"}],)"
        R"("Files":[{"FilePath":"a/","FileType":"folder","Size":-1},{"FilePath":"a/b","Size":3,"HashCrc64ecma":1}]})",
        R"({"IsTruncated":false,"Files":[{"FilePath":"x","FileType":"FOLDER"},{"FilePath":"\u0000/\u001f"}]})",
        R"({"Files":[{"path":"a//b","Size":9223372036854775807,"UpdatedAt":-9223372036854775808}],"Folders":[]})",
        R"({"NextMarker":"","Folders":[{"Folder":""},{"Folder":"/"},{"Folder":"a\\b"}],"Files":null})",
    };
    const std::vector<std::string> checkpoints = {
        R"({"completed":["download|filaro://i/s/a|/tmp/a","upload|x|filaro://i/s/x"]})",
        R"({"completed":[]})",
        R"({"instance":"i","space":"s","file_path":"docs/a.bin","source_path":"/tmp/a","file_size":5,)"
        R"("part_size":16777216,"upload_id":"u1","completed_parts":[{"part_number":1,"etag":"e"}]})",
        R"({"instance":"i","space":"s","file_path":"docs/../etc","source_path":"","file_size":18446744073709551615,)"
        R"("part_size":0,"upload_id":null,"completed_parts":[],"source_mtime_ms":-1})",
    };
    const std::vector<std::string> trees = {
        "\nF a/b/c\nf a/b/d\nD a/b\nD a\nD a/e\nK x/y\nD x\nD x/\nY a/e/f\nD a/e/f/g",
        "o\nf a/1\nD a/\nD a\nd b/c/\nD b/\nX b/c/z\nD b/c/z/",
        "\nD /\nD //\nF /a\nf //a//b\nD //a\nD a//\nK ///\nD a\nF a\nD a/",
        "u\nF a\nD a/\nK b",
        "c\nF a\nD a/\nf b\nD b",
        "cg\nF a/b\nD a",
        "\nK a//b\nK c/d/\nD a/\nD a//\nD c\nD c/d\nD c/d/e\nD c/de\nF c/d\xff\nD \xc3\xa9/x\nD \x01",
    };
    const std::map<std::string, fuzz::Reader> readers = {
        {"tree", {tree, trees}},
        {"join", {join, names}},
        {"rm", {rm, listings}},
        {"sync", {sync_delete, listings}},
        {"page", {page, pages}},
        {"checkpoint", {checkpoint, checkpoints}},
    };
    return fuzz::run_readers(argc, argv, readers, "/./..\\\n:C\x01\x7f\xff{}[]\",0123456789aFDSIXfdYKoucg* ");
}
