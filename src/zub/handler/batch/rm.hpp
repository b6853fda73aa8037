#pragma once
// The rm command: one object, or every object, version or pending upload
// under a prefix, deleted over the bounded pool with one report row each.

#include <string>
#include <string_view>
#include <vector>

#include "core/agent/global_args.hpp"
#include "core/agent/progress.hpp"
#include "core/config/runtime.hpp"
#include "core/support/error.hpp"
#include "zub/cli/high_level_args.hpp"
#include "zub/client/zub_client.hpp"
#include "zub/handler/batch/items.hpp"
#include "zub/handler/batch/report.hpp"

namespace mirel::zub {

// The deletes of one recursive rm run: at most `limit` in flight, each
// outcome booked in the report as it ends.
struct RmDeleteRun {
    const ZubClient& client;
    std::string bucket;
    std::size_t limit;
    BatchReport& report;
    ProgressBar* bar = nullptr;
    std::string_view request_label = "qo-zub rm recursive";
};
// Counts the keys as planned when asked, books keys the patterns reject as
// skipped, and deletes the rest; bottom-up deletes plain keys first, then
// folder keys deepest first, one depth after another. Once the report cannot
// take rows no further delete starts (those in flight are still booked), and
// the report's end fails the run.
void rm_recursive_process_page(RmDeleteRun& run, const cli::RmArgs& args, std::vector<std::string> keys,
                               bool bottom_up, bool count_planned);

// The refusals of a one-object rm that its options alone decide (batch
// options, or --all-versions/--include-uploads without --recursive).
Result<void> check_rm_options(const cli::RmArgs& a);

// Whether handle_rm refuses a recursive rm with these options before any
// delete, whatever the bucket turns out to be: a delete mode the edition does
// not take, or direct with --all-versions or a pattern. Which fault it names
// depends on the bucket (a mode on a flat bucket is named first), so only the
// handler can name it.
bool rm_refused_whatever_the_bucket(const EditionContext& edition, const cli::RmArgs& a);

// `target` is the one its entry made.
Result<int> handle_rm(GlobalArgs& g, const ZubRuntime& runtime, const ZubClient& client, const cli::RmArgs& a,
                      const high_level::ObjectLocation& target);

// Deepest first: more non-empty segments, then the longer key, then bytes.
void sort_deepest_first(std::vector<std::string>& keys);

}  // namespace mirel::zub
