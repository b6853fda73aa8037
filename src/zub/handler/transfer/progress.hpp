#pragma once
// The per-file byte bar of one transfer on standard error, and the plain
// per-part progress line. A disabled bar accepts every call and draws nothing.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace mirel::zub::transfer {

class FileProgress {
public:
    FileProgress() = default;  // disabled
    static FileProgress start(bool enabled, std::string label, std::uint64_t total);
    void set(std::uint64_t done);
    void inc(std::uint64_t n);
    void finish(bool success);

private:
    struct Bar;
    std::shared_ptr<Bar> bar_;
};

// "progress operation={} target={} status=done" on standard error.
void print_progress_done_line(bool enabled, std::string_view operation, std::string_view target);

// The last component of a path or key, for bar labels.
std::string path_display_name(std::string_view path);


}  // namespace mirel::zub::transfer
