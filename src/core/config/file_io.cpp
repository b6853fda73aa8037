#include "core/config/file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/config/io_errors.hpp"
#include "core/support/fd_io.hpp"
#include "core/support/utf8.hpp"

namespace mirel {

Result<std::optional<std::string>> read_document(const std::filesystem::path& path, std::string_view kind) {
    auto failed = [&](std::string reason) {
        return fail(CliError::config_missing(
            fmt::format("Failed to read {} file {}: {}", kind, path.string(), reason)));
    };
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) {
        // Only a missing file reads as empty: an unreadable one must not be
        // mistaken for "no settings" and then overwritten by the next save.
        if (errno == ENOENT) return std::optional<std::string>{};
        return failed(cfgutil::os_message(errno));
    }
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return failed(cfgutil::os_message(errno));
    auto read = fdio::read_all(fd);
    ::close(fd);
    if (!read) return failed(cfgutil::os_message(read.error()));
    std::string data = std::move(*read);
    if (!utf8::valid(data)) return failed("stream did not contain valid UTF-8");
    return std::optional<std::string>(std::move(data));
}

}  // namespace mirel
