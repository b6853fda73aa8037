#pragma once
// Where the drive transfers keep their checkpoint files: stable names hashed
// from the task, in the checkpoint folder (--checkpoint-dir, else
// ~/.zub/checkpoints/qo-filaro). No path at all without --checkpoint.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "filaro/cli/args.hpp"
#include "filaro/handler/shared/target.hpp"

namespace mirel::filaro {

inline constexpr std::string_view kDefaultCheckpointDir = "~/.zub/checkpoints/qo-filaro";

std::filesystem::path checkpoint_folder(const std::optional<std::string>& dir);

// "cp-{hash}.json" of a cp task (one file's upload, or a recursive copy): the
// ends by their texts, after --by-name.
std::optional<std::filesystem::path> cp_checkpoint_path(const cli::CpArgs& args, const TransferEnds& ends);

// "cp-file-{hash}.json" of one file's upload inside a recursive upload.
std::optional<std::filesystem::path> batch_file_checkpoint_path(bool enabled, const std::optional<std::string>& dir,
                                                                const std::filesystem::path& source,
                                                                std::string_view instance, std::string_view space,
                                                                std::string_view file_path);

}  // namespace mirel::filaro
