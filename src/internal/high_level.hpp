#pragma once
// The internal edition's twelve high-level commands: the edition refuses what
// it does not support, then runs the shared high-level entry with the
// internal edition's context (namespace `zub`, discovery endpoints, listing
// level by level, recursive deletes as planned object deletes).

#include <memory>
#include <string_view>
#include <vector>

#include "cli/parser.hpp"
#include "core/agent/global_args.hpp"
#include "core/support/error.hpp"
#include "zub/cli/command_tree.hpp"

namespace mirel::internal {

// The high-level words of the registry's rows, in the order of the internal tree.
std::vector<std::string_view> internal_high_level_words();
bool is_internal_high_level_word(std::string_view word);

// The shared command value of an internal high-level command read from its
// own matches (`rm` through the edition's own record).
Result<zub::cli::QoZubCommand> read_internal_high_level(std::string_view word, std::shared_ptr<cli::Matches> matches);

// The refusals, in their fixed order; the first one wins.
Result<void> validate_internal_high_level_args(const zub::cli::QoZubCommand& cmd);

// Refuses, then awaits the shared entry with the internal edition's context;
// the caller's context is put back afterwards, whatever the outcome.
Result<int> execute_internal_high_level(GlobalArgs& g, zub::cli::QoZubCommand& cmd);

}  // namespace mirel::internal
