#pragma once
// A move of one file: a rename when both sides lie in one space, else the
// copy step (up, down, or between spaces of one instance), which never
// deletes: the caller removes the source afterwards, and only after this
// step succeeded.

#include <string>

#include <nlohmann/json.hpp>

#include "core/support/error.hpp"
#include "filaro/cli/args.hpp"
#include "filaro/domain/client.hpp"
#include "filaro/handler/shared/target.hpp"
#include "filaro/handler/transfer/transfer_options.hpp"

namespace mirel::filaro {

struct MovedItem {
    nlohmann::json copy;      // what the copy did, by direction
    std::string source_etag;  // of a drive source as transferred: its deletion is conditional on it
};

// Copies the source end to the destination end. An explicit
// --overwrite-strategy that keeps an existing destination ends it with the
// conflict "qo-filaro mv copy was skipped; source was not deleted".
Result<MovedItem> move_single_item(const FilaroClient& c, const cli::MvArgs& args, const TransferEnds& ends,
                                   const TransferOptions& o);

// True when both ends are drive locations of one instance and one space,
// where the service moves by renaming.
bool within_one_space(const TransferEnds& ends);

// The rename of one file inside its space: nothing is copied or deleted. An
// existing destination is replaced only with --force, and never when
// --overwrite-strategy asks to keep it. Gives the result's data.
Result<nlohmann::json> rename_single_file(const FilaroClient& c, const cli::MvArgs& args, const TransferEnds& ends);

// The rename of one folder inside its space (mv --recursive): the folder's
// new path is the destination's, with --include-parent the source folder's
// name under it. Neither side may be the space root. Gives the result's data.
Result<nlohmann::json> rename_single_folder(const FilaroClient& c, const cli::MvArgs& args,
                                            const TransferEnds& ends);

}  // namespace mirel::filaro
