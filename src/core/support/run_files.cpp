#include "core/support/run_files.hpp"

#include <sys/stat.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "core/support/utf8.hpp"

namespace mirel::support {

namespace fs = std::filesystem;

namespace {

// Device and inode.
using FolderId = std::pair<dev_t, ino_t>;

std::optional<FolderId> folder_id(const fs::path& dir) {
    struct stat st {};
    if (::stat(dir.empty() ? "." : dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
    return FolderId{st.st_dev, st.st_ino};
}

struct Claim {
    fs::path dir;
    std::string key;
    RunFileNames names;
};

// Claims come from the driver and from the workers (a checkpoint is locked
// where its transfer runs); walks read them from their own threads.
struct Registry {
    std::mutex lock;
    std::vector<Claim> claims;
    std::atomic<bool> any{false};
};

Registry& registry() {
    static Registry r;
    return r;
}

}  // namespace

void claim_run_files(const fs::path& dir, std::string key, RunFileNames names) {
    std::error_code ec;
    fs::path absolute = fs::absolute(dir.empty() ? fs::path(".") : dir, ec);
    if (ec) absolute = dir;
    absolute = absolute.lexically_normal();
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    for (const auto& c : r.claims)
        if (c.dir == absolute && c.key == key) return;
    r.claims.push_back({std::move(absolute), std::move(key), std::move(names)});
    r.any.store(true, std::memory_order_release);
}

bool RunFilesHere::holds(std::string_view name) const {
    for (const auto& n : names_)
        if (n(name)) return true;
    return false;
}

RunFilesHere run_files_in(const fs::path& dir) {
    RunFilesHere here;
    Registry& r = registry();
    if (!r.any.load(std::memory_order_acquire)) return here;
    const auto id = folder_id(dir);
    if (!id) return here;
    std::lock_guard guard(r.lock);
    // Asked each time: a claimed folder may be made later (a report's), or
    // go and its inode come back as another folder.
    for (const auto& c : r.claims)
        if (folder_id(c.dir) == id) here.names_.push_back(c.names);
    return here;
}

bool is_run_file(const fs::path& file) {
    if (!registry().any.load(std::memory_order_acquire) || !file.has_filename()) return false;
    return run_files_in(file.parent_path()).holds(file.filename().native());
}

Result<void> refuse_run_file_destination(const fs::path& destination) {
    if (!is_run_file(destination)) return {};
    return fail(CliError::conflict(fmt::format("local destination '{}' is this run's own report, manifest or "
                                               "checkpoint file",
                                               utf8::escape_controls(destination.string()))));
}

}  // namespace mirel::support
