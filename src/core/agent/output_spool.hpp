#pragma once
// Text built up in order and handed over whole once it is complete: held in
// memory up to a budget, beyond it in a temporary file that has no name (it
// goes away with the spool, however the run ends), so a huge result costs
// disk, never memory, and nothing leaves before the last byte is in.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/support/error.hpp"
#include "core/support/fd_io.hpp"

namespace mirel {

class OutputSpool {
public:
    static constexpr std::size_t kDefaultMemoryBudget = 8u << 20;

    explicit OutputSpool(std::size_t memory_budget = kDefaultMemoryBudget);

    Result<void> append(std::string_view text);
    // Every byte in order, to `sink` in pieces.
    Result<void> drain(const std::function<Result<void>(std::string_view)>& sink);
    std::uint64_t size() const { return spilled_ + memory_.size(); }
    bool spilled() const { return static_cast<bool>(file_); }

private:
    Result<void> spill();

    std::size_t budget_;
    std::string memory_;
    fdio::UniqueFd file_;
    std::uint64_t spilled_ = 0;
};

}  // namespace mirel
