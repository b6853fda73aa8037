/*
 * Picks the directory that reports go to and builds parts of their file names. A directory counts
 * as usable only after a file has been created in it, so the answer comes from the system and not
 * from reading mode bits. The requested directory is tried first; a permission refusal leads to a
 * per-user directory under a temporary base, which must pass ownership and mode checks before it
 * gets the same probe.
 */
#include "core/support/report_dir.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>

#include <fmt/format.h>

#include "core/support/private_file.hpp"

namespace mirel::support {

namespace fs = std::filesystem;

namespace {

// Create the directory and a probe file in it; the errno of the first failure.
int ensure_dir_writable(const std::string& dir, std::string_view probe_prefix) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return ec.value();
    // The process id keeps probes of concurrent processes apart; O_NOFOLLOW makes the open fail if
    // the name is a link.
    std::string probe = fmt::format("{}/{}{}", dir, probe_prefix, ::getpid());
    int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return errno;
    ::close(fd);
    ::unlink(probe.c_str());
    return 0;
}

}  // namespace

std::string report_file_stem(std::string_view label, std::string_view family_word) {
    std::string s(label);
    // The search restarts at the front after each erase, so an occurrence formed by joining the
    // two sides goes too. An empty word would match forever, hence the guard.
    for (std::size_t p; !family_word.empty() && (p = s.find(family_word)) != std::string::npos;)
        s.erase(p, family_word.size());
    for (auto& c : s)
        if (c == ' ') c = '-';
    return s;
}

std::int64_t report_time_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

Result<std::string> per_user_fallback_dir(const std::string& base, std::string_view probe_prefix) {
    // One directory per user, private, never through a link another user
    // could have planted at a predictable name.
    std::string parent = fmt::format("{}/mirel-cli-{}", base, ::getuid());
    // Parent first: it must pass the checks before anything is made inside it.
    for (const std::string& d : {parent, parent + "/reports"}) {
        if (::mkdir(d.c_str(), 0700) != 0 && errno != EEXIST) return fail(CliError::io_errno(errno));
        struct stat st{};
        if (::lstat(d.c_str(), &st) != 0) return fail(CliError::io_errno(errno));
        // lstat reports a link as a link, so S_ISDIR refuses it. An existing 0755 directory gives
        // 0755 & 077 = 055 and is refused as well.
        if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0)
            return fail(CliError::permission_denied(
                fmt::format("report fallback directory '{}' is not a private directory of this user", d)));
    }
    std::string dir = parent + "/reports";
    if (int e = ensure_dir_writable(dir, probe_prefix); e != 0) return fail(CliError::io_errno(e));
    return dir;
}

Result<std::string> writable_report_dir(const std::string& dir_text, std::string_view probe_prefix) {
    std::string dir = expand_home(dir_text).string();
    int e = ensure_dir_writable(dir, probe_prefix);
    if (e == 0) return dir;
    // Only a refusal of permission moves the reports elsewhere; a full disk, say, is returned as
    // the error.
    if (e != EACCES && e != EPERM) return fail(CliError::io_errno(e));
    std::error_code ec;
    std::string base = fs::exists("/private/tmp", ec) ? "/private/tmp" : fs::temp_directory_path(ec).string();
    if (base.empty()) base = "/tmp";
    return per_user_fallback_dir(base, probe_prefix);
}

}  // namespace mirel::support
