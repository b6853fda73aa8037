#pragma once
// Whole reads and writes on a file descriptor, retrying interrupted calls.

#include <expected>
#include <string>
#include <string_view>
#include <utility>

namespace mirel::fdio {

// Everything up to end of input; the errno of a failed read otherwise.
std::expected<std::string, int> read_all(int fd);

// Writes all of `data`; false with errno set on failure (EIO when the system
// accepts nothing).
bool write_all(int fd, std::string_view data);

// Owns one descriptor and closes it when it leaves scope.
struct UniqueFd {
    int fd = -1;
    UniqueFd() = default;
    explicit UniqueFd(int f) : fd(f) {}
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    UniqueFd(UniqueFd&& o) noexcept : fd(std::exchange(o.fd, -1)) {}
    UniqueFd& operator=(UniqueFd&& o) noexcept {
        std::swap(fd, o.fd);
        return *this;
    }
    ~UniqueFd() { reset(); }
    void reset(int f = -1);
    explicit operator bool() const { return fd >= 0; }
};

}  // namespace mirel::fdio
