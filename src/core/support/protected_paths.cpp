/*
 * Decides which local files a served call may touch. Folders and names are registered with
 * protect_folder and protect_name, and finish_protected_paths then closes the list; before that
 * the checks refuse a served call every path. A path is judged by its physical name, with links
 * followed, and by device and inode, and open_local_entry judges the opened descriptor once more.
 * Outside a served call the checks pass at once. The state sits in one Kept object behind its
 * mutex, and paths are resolved before that mutex is taken.
 */
#include "core/support/protected_paths.hpp"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <deque>
#include <mutex>

#include <fmt/format.h>

namespace mirel::support {

namespace fs = std::filesystem;

namespace {

// Device and inode together identify a file under whatever name it is reached, so a hard link to a
// kept file matches too. An inode number alone can repeat on another filesystem.
struct Identity {
    dev_t dev = 0;
    ino_t ino = 0;
    bool operator==(const Identity&) const = default;
};

struct KeptFolder {
    std::string path;  // physical
    // Paths relative to `path`, without a leading slash, that stay allowed along with what lies
    // below them.
    std::vector<std::string> open;
};

struct KeptName {
    std::string folder;  // physical
    std::string name;
    bool prefix = false;
};

// Every other field is read and written only with `mu` held.
struct Kept {
    std::mutex mu;
    std::optional<bool> served;
    bool finished = false;
    std::vector<KeptFolder> folders;
    std::vector<KeptName> names;
    std::vector<Identity> files;
};

Kept& kept() {
    static Kept k;
    return k;
}

// stat follows links, so this is the identity of the file finally reached; a missing path or
// anything but a regular file has none.
std::optional<Identity> identity_of(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return Identity{st.st_dev, st.st_ino};
}

bool at_or_below(std::string_view path, std::string_view folder) {
    if (folder == "/") return true;
    // The slash test keeps "/a/bc" from counting as below "/a/b". Equality is tested first, so the
    // index is always inside `path` when it is read.
    return path == folder || (path.starts_with(folder) && path[folder.size()] == '/');
}

std::vector<std::string> components(std::string_view text) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t end = text.find('/', i);
        if (end == std::string_view::npos) end = text.size();
        // Empty parts are skipped, so "//a///b/" gives "a" and "b".
        if (end > i) out.emplace_back(text.substr(i, end - i));
        i = end + 1;
    }
    return out;
}

std::string parent_of(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
}

// `real` is kept; `id` is the identity of what it leads to, when known.
bool kept_locked(const Kept& k, const std::string& real, const std::optional<Identity>& id) {
    // The caller holds k.mu. With folder "/c" kept and "cache" open, "/c/cache/x" passes this
    // entry and "/c/key" is refused. Passing one entry is not enough: the loop goes on, since
    // another folder, a name or an identity may still keep the path.
    for (const auto& f : k.folders) {
        if (!at_or_below(real, f.path)) continue;
        bool open = false;
        for (const auto& child : f.open)
            if (at_or_below(real, f.path == "/" ? "/" + child : f.path + "/" + child)) open = true;
        if (!open) return true;
    }
    const auto slash = real.rfind('/');
    const std::string folder = parent_of(real);
    const std::string_view name = slash == std::string::npos ? std::string_view(real) : std::string_view(real).substr(slash + 1);
    // A name matches directly inside its folder only, not in folders further down.
    for (const auto& n : k.names)
        if (n.folder == folder && (n.prefix ? name.starts_with(n.name) : name == n.name)) return true;
    if (id)
        for (const auto& f : k.files)
            if (f == *id) return true;
    return false;
}

// The walk of physical_path; `through_proc` tells whether any step of it,
// before or after a link, lay in /proc.
std::string resolve(const fs::path& path, bool* through_proc) {
    std::deque<std::string> todo;
    std::string cur;  // "" is the root
    const std::string& text = path.native();
    if (text.empty() || text.front() != '/') {
        std::error_code ec;
        const fs::path cwd = fs::current_path(ec);
        if (!ec)
            for (auto& c : components(cwd.native())) todo.push_back(std::move(c));
    }
    for (auto& c : components(text)) todo.push_back(std::move(c));
    int links = 0;
    while (!todo.empty()) {
        std::string c = std::move(todo.front());
        todo.pop_front();
        if (c == ".") continue;
        if (c == "..") {
            // `cur` has its links resolved already, so cutting its last part gives the true
            // parent; at the root it stays the root.
            auto slash = cur.rfind('/');
            cur.resize(slash == std::string::npos ? 0 : slash);
            continue;
        }
        std::string next = cur + "/" + c;
        // Noted before the link is followed, because the final path may no longer show that it
        // went through /proc.
        if (through_proc && at_or_below(next, "/proc")) *through_proc = true;
        struct stat st {};
        // A part that does not exist is kept as plain text, so the path of a file yet to be
        // created resolves too. After 40 links the rest are taken as plain names, which ends a
        // loop of links.
        if (links < 40 && ::lstat(next.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
            std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
            ssize_t n = ::readlink(next.c_str(), target.data(), target.size());
            if (n > 0 && static_cast<std::size_t>(n) < target.size()) {
                ++links;
                target.resize(static_cast<std::size_t>(n));
                auto parts = components(target);
                // The target's parts go ahead of what is left to walk. For "/a/l/../f" with "l"
                // leading to "/b/c", `cur` is cleared, grows to "/b/c", drops to "/b" at the ".."
                // and ends as "/b/f".
                todo.insert(todo.begin(), parts.begin(), parts.end());
                if (target.front() == '/') cur.clear();
                continue;
            }
        }
        cur = std::move(next);
    }
    return cur.empty() ? std::string("/") : cur;
}

CliError kept_error(const fs::path& path) {
    return CliError::validation(fmt::format(
        "local path '{}' leads to the program's own configuration, credentials or key files, which a served "
        "tool never reads or writes; run the command in a terminal instead",
        path.string()));
}

CliError not_regular_error(const fs::path& path, bool writing = false) {
    if (writing)
        return CliError::validation(fmt::format(
            "local path '{}' is not a regular file: a served tool writes regular files only, never standard output, "
            "a pipe, a device or a file of /proc; run the command in a terminal instead",
            path.string()));
    return CliError::validation(fmt::format(
        "local path '{}' is not a regular file: a served tool reads regular files only, never standard input, a "
        "pipe, a device or a file of /proc; run the command in a terminal instead",
        path.string()));
}

bool finished_naming() {
    auto& k = kept();
    std::lock_guard l(k.mu);
    return k.finished;
}

// What an open descriptor leads to, for a served call: a regular file
// outside /proc, none of the kept ones, wherever its name led.
Result<void> check_opened(int fd, const fs::path& path, bool writing = false) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return fail(CliError::io(IoError::from_errno(errno, path.string())));
    struct statfs where {};
    if (!S_ISREG(st.st_mode) || (::fstatfs(fd, &where) == 0 && where.f_type == PROC_SUPER_MAGIC))
        return fail(not_regular_error(path, writing));
    // The kernel's own name of the open file; the name it was opened by
    // otherwise.
    std::string real(4096, '\0');
    const std::string self = fmt::format("/proc/self/fd/{}", fd);
    const ssize_t n = ::readlink(self.c_str(), real.data(), real.size());
    if (n > 0 && static_cast<std::size_t>(n) < real.size() && real.front() == '/')
        real.resize(static_cast<std::size_t>(n));
    else
        real = resolve(path, nullptr);
    auto& k = kept();
    std::lock_guard l(k.mu);
    // The list is judged again on the open file itself, since the name may have come to lead
    // elsewhere after the first check.
    if (!k.finished || kept_locked(k, real, Identity{st.st_dev, st.st_ino})) return fail(kept_error(path));
    return {};
}

}  // namespace

bool served_call() {
    auto& k = kept();
    std::lock_guard l(k.mu);
    if (!k.served) {
        const char* v = std::getenv(kServedCallVariable);
        // The environment is read once and the answer kept; a variable set to nothing counts as
        // not served.
        k.served = v != nullptr && *v != '\0';
    }
    return *k.served;
}

void set_served_call_for_testing(std::optional<bool> served) {
    auto& k = kept();
    std::lock_guard l(k.mu);
    // An empty optional makes the next served_call read the environment again.
    k.served = served;
}

fs::path physical_path(const fs::path& path) { return fs::path(resolve(path, nullptr)); }

void protect_folder(const fs::path& folder, std::vector<std::string> open) {
    KeptFolder f{physical_path(folder).native(), std::move(open)};
    auto& k = kept();
    std::lock_guard l(k.mu);
    k.folders.push_back(std::move(f));
}

void protect_name(const fs::path& folder, std::string name, bool prefix) {
    KeptName n{physical_path(folder).native(), std::move(name), prefix};
    // Only the folder is resolved, not the name. Where the name is itself a link, a path through
    // it resolves to the target, which the name would not match; the identity taken here does. A
    // prefix stands for no single file and so has none.
    std::optional<Identity> id;
    if (!prefix) id = identity_of(n.folder == "/" ? "/" + n.name : n.folder + "/" + n.name);
    auto& k = kept();
    std::lock_guard l(k.mu);
    k.names.push_back(std::move(n));
    if (id) k.files.push_back(*id);
}

void finish_protected_paths() {
    auto& k = kept();
    std::lock_guard l(k.mu);
    k.finished = true;
}

void clear_protected_paths() {
    auto& k = kept();
    std::lock_guard l(k.mu);
    // Served calls are refused again until finish_protected_paths is called; `served` is left as
    // it was.
    k.finished = false;
    k.folders.clear();
    k.names.clear();
    k.files.clear();
}

bool is_protected_path(const fs::path& path) {
    const std::string real = resolve(path, nullptr);
    const auto id = identity_of(real);
    auto& k = kept();
    std::lock_guard l(k.mu);
    return kept_locked(k, real, id);
}

Result<void> check_local_path(const fs::path& path) {
    if (!served_call()) return {};
    // A road that runs before the files are named is refused, not let through.
    if (!finished_naming() || is_protected_path(path)) return fail(kept_error(path));
    return {};
}

namespace {

// What check_local_read and check_local_write share: the name may not lead
// to a kept file, through /proc, or to anything but a file or a folder.
Result<void> check_local_entry(const fs::path& path, bool writing) {
    if (!served_call()) return {};
    if (auto kept = check_local_path(path); !kept) return kept;
    // Noticing /proc on the way refuses "/dev/stdin" even when standard input is redirected from a
    // regular file.
    bool through_proc = false;
    (void)resolve(path, &through_proc);
    struct stat st {};
    // A path that does not exist passes, so that a new file can be written and a missing one is
    // reported by the open. Folders pass here, but check_opened refuses them.
    if (through_proc || (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)))
        return fail(not_regular_error(path, writing));
    return {};
}

// For a served call the name is checked first, the open never waits on a
// pipe (one nobody holds the other end of is refused as any other), and the
// descriptor is checked again; `flags` keeps O_NONBLOCK only when asked.
Result<fdio::UniqueFd> open_local_entry(const fs::path& path, int flags, mode_t mode, bool writing) {
    const bool served = served_call();
    if (served)
        if (auto r = check_local_entry(path, writing); !r) return fail(r.error());
    // O_NOCTTY keeps a terminal opened by name from becoming the process's controlling terminal.
    const int extra = served ? O_NONBLOCK | O_NOCTTY : 0;
    int fd;
    do {
        fd = ::open(path.c_str(), (writing ? O_WRONLY : O_RDONLY) | O_CLOEXEC | flags | extra, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // ENXIO is what a non-blocking open for writing gives on a pipe without a reader.
        if (served && writing && errno == ENXIO) return fail(not_regular_error(path, true));
        // A failed open is returned as a successful Result with an empty descriptor, and only a
        // refusal is an error, so callers must test both. errno is put back after the Result is
        // built, so that they find the value open left.
        const int err = errno;
        Result<fdio::UniqueFd> none{fdio::UniqueFd{}};
        errno = err;
        return none;
    }
    fdio::UniqueFd out(fd);
    if (!served) return out;
    if (auto r = check_opened(fd, path, writing); !r) return fail(r.error());
    if (!(flags & O_NONBLOCK))
        if (const int fl = ::fcntl(fd, F_GETFL); fl >= 0) (void)::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    return out;
}

}  // namespace

Result<void> check_local_read(const fs::path& path) { return check_local_entry(path, false); }

Result<void> check_local_write(const fs::path& path) { return check_local_entry(path, true); }

Result<fdio::UniqueFd> open_local_read(const fs::path& path, int flags) {
    return open_local_entry(path, flags, 0, false);
}

Result<fdio::UniqueFd> open_local_write(const fs::path& path, int flags, mode_t mode) {
    return open_local_entry(path, flags, mode, true);
}

// `what` begins the message, so it has to read as the subject of the sentence.
Result<void> check_reads_stdin(std::string_view what) {
    if (!served_call()) return {};
    return fail(CliError::validation(
        fmt::format("{} reads standard input, which a served tool does not have", what)));
}

}  // namespace mirel::support
