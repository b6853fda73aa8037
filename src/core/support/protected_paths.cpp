#include "core/support/protected_paths.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <deque>
#include <mutex>

#include <fmt/format.h>

namespace mirel::support {

namespace fs = std::filesystem;

namespace {

struct Identity {
    dev_t dev = 0;
    ino_t ino = 0;
    bool operator==(const Identity&) const = default;
};

struct KeptFolder {
    std::string path;  // physical
    std::vector<std::string> open;
};

struct KeptName {
    std::string folder;  // physical
    std::string name;
    bool prefix = false;
};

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

std::optional<Identity> identity_of(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return Identity{st.st_dev, st.st_ino};
}

bool at_or_below(std::string_view path, std::string_view folder) {
    if (folder == "/") return true;
    return path == folder || (path.starts_with(folder) && path[folder.size()] == '/');
}

std::vector<std::string> components(std::string_view text) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t end = text.find('/', i);
        if (end == std::string_view::npos) end = text.size();
        if (end > i) out.emplace_back(text.substr(i, end - i));
        i = end + 1;
    }
    return out;
}

std::string parent_of(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
}

bool kept_locked(const Kept& k, const std::string& real) {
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
    for (const auto& n : k.names)
        if (n.folder == folder && (n.prefix ? name.starts_with(n.name) : name == n.name)) return true;
    if (!k.files.empty())
        if (auto id = identity_of(real))
            for (const auto& f : k.files)
                if (f == *id) return true;
    return false;
}

}  // namespace

bool served_call() {
    auto& k = kept();
    std::lock_guard l(k.mu);
    if (!k.served) {
        const char* v = std::getenv(kServedCallVariable);
        k.served = v != nullptr && *v != '\0';
    }
    return *k.served;
}

void set_served_call_for_testing(std::optional<bool> served) {
    auto& k = kept();
    std::lock_guard l(k.mu);
    k.served = served;
}

fs::path physical_path(const fs::path& path) {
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
            auto slash = cur.rfind('/');
            cur.resize(slash == std::string::npos ? 0 : slash);
            continue;
        }
        std::string next = cur + "/" + c;
        struct stat st {};
        if (links < 40 && ::lstat(next.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
            std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
            ssize_t n = ::readlink(next.c_str(), target.data(), target.size());
            if (n > 0 && static_cast<std::size_t>(n) < target.size()) {
                ++links;
                target.resize(static_cast<std::size_t>(n));
                auto parts = components(target);
                todo.insert(todo.begin(), parts.begin(), parts.end());
                if (target.front() == '/') cur.clear();
                continue;
            }
        }
        cur = std::move(next);
    }
    return cur.empty() ? fs::path("/") : fs::path(cur);
}

void protect_folder(const fs::path& folder, std::vector<std::string> open) {
    KeptFolder f{physical_path(folder).native(), std::move(open)};
    auto& k = kept();
    std::lock_guard l(k.mu);
    k.folders.push_back(std::move(f));
}

void protect_name(const fs::path& folder, std::string name, bool prefix) {
    KeptName n{physical_path(folder).native(), std::move(name), prefix};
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
    k.finished = false;
    k.folders.clear();
    k.names.clear();
    k.files.clear();
}

bool is_protected_path(const fs::path& path) {
    const std::string real = physical_path(path).native();
    auto& k = kept();
    std::lock_guard l(k.mu);
    return kept_locked(k, real);
}

Result<void> check_local_path(const fs::path& path) {
    if (!served_call()) return {};
    bool finished;
    {
        auto& k = kept();
        std::lock_guard l(k.mu);
        finished = k.finished;
    }
    // A road that runs before the files are named is refused, not let through.
    if (!finished || is_protected_path(path))
        return fail(CliError::validation(fmt::format(
            "local path '{}' leads to the program's own configuration, credentials or key files, which a served "
            "tool never reads or writes; run the command in a terminal instead",
            path.string())));
    return {};
}

Result<void> check_reads_stdin(std::string_view what) {
    if (!served_call()) return {};
    return fail(CliError::validation(
        fmt::format("{} reads standard input, which a served tool does not have", what)));
}

}  // namespace mirel::support
