/*
 * Loops over read and write until the whole input or buffer has passed, and closes owned
 * descriptors.
 */
#include "core/support/fd_io.hpp"

#include <unistd.h>

#include <cerrno>

namespace mirel::fdio {

std::expected<std::string, int> read_all(int fd) {
    std::string out;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Bytes gathered so far are dropped with the failure.
            return std::unexpected(errno);
        }
        if (n == 0) return out;
        out.append(buf, static_cast<std::size_t>(n));
    }
}

bool write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {
            // A zero return sets no errno, and retrying it could loop forever.
            errno = EIO;
            return false;
        }
        // After a short write only the rest is sent: 4 of 10 accepted leaves 6.
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

void UniqueFd::reset(int f) {
    if (fd >= 0) ::close(fd);
    fd = f;
}

}  // namespace mirel::fdio
