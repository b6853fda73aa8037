#pragma once
// A confirmation prompt's session for tests: the answer on a pipe for
// standard input, the prompt captured from a pipe for standard error.

#include <unistd.h>

#include <stdexcept>
#include <string>

#include "core/agent/confirm.hpp"

namespace mirel::test {

struct Tty {
    explicit Tty(const std::string& answer, bool in_tty = true, bool err_tty = true) {
        if (::pipe(in) != 0 || ::pipe(err) != 0) throw std::runtime_error("pipe");
        if (!answer.empty() && ::write(in[1], answer.data(), answer.size()) < 0) throw std::runtime_error("write");
        ::close(in[1]);
        io = ConfirmIo{in_tty, err_tty, in[0], err[1]};
    }
    ~Tty() {
        ::close(in[0]);
        ::close(err[0]);
        if (err[1] >= 0) ::close(err[1]);
    }
    std::string prompt() {
        ::close(err[1]);
        err[1] = -1;
        std::string out;
        char buf[256];
        ssize_t n;
        while ((n = ::read(err[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
        return out;
    }
    int in[2], err[2];
    ConfirmIo io;
};

}  // namespace mirel::test
