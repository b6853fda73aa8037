#pragma once
// The copy step of a move of one file: up, down, or between spaces of one
// instance. It never deletes: the caller removes the source afterwards,
// and only after this step succeeded.

#include <string>

#include <nlohmann/json.hpp>

#include "core/agent/error.hpp"
#include "filaro/cli/args.hpp"
#include "filaro/domain/client.hpp"
#include "filaro/handler/transfer_options.hpp"

namespace mirel::filaro {

struct MovedItem {
    nlohmann::json copy;      // what the copy did, by direction
    std::string source_etag;  // of a drive source as transferred: its deletion is conditional on it
};

// Copies `args.source` to `args.destination`. An explicit
// --overwrite-strategy that keeps an existing destination ends it with the
// conflict "qo-filaro mv copy was skipped; source was not deleted".
Result<MovedItem> move_single_item(const FilaroClient& c, const cli::MvArgs& args, const FilaroTransferOptions& o);

}  // namespace mirel::filaro
