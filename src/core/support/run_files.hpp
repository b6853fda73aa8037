#pragma once
// The files a run keeps for itself: its report and manifest (with their part
// files), its checkpoints (with their locks and temporaries). They are never
// one of its items: the local walk passes over them, so no run uploads,
// moves, deletes or counts them, and no item may write over one. A folder
// is told by its identity (device and inode), so every spelling of it
// (relative, through a link, a bind mount) meets the same files.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/support/error.hpp"

namespace mirel::support {

// Which names of one folder are the run's own.
using RunFileNames = std::function<bool(std::string_view name)>;

// The run's files named by `names` in the folder `dir` (which may not exist
// yet). A second claim with the same folder and `key` is the first one.
void claim_run_files(const std::filesystem::path& dir, std::string key, RunFileNames names);

// The run's own files of one folder as a walk meets it.
class RunFilesHere {
public:
    bool holds(std::string_view name) const;
    bool empty() const { return names_.empty(); }

private:
    friend RunFilesHere run_files_in(const std::filesystem::path& dir);
    std::vector<RunFileNames> names_;
};
RunFilesHere run_files_in(const std::filesystem::path& dir);

// Whether `file` is one of the run's own files.
bool is_run_file(const std::filesystem::path& file);
// A conflict when an item would write `destination`, one of the run's own
// files.
Result<void> refuse_run_file_destination(const std::filesystem::path& destination);

}  // namespace mirel::support
