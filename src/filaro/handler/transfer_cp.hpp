#pragma once
// The single-file transfer commands of the drive family and their
// registration with the router.

#include <functional>
#include <string>

#include "filaro/handler/dispatch.hpp"
#include "filaro/handler/item_upload.hpp"

namespace mirel::filaro {

// Whether the drive file exists and a transfer onto it must leave it alone:
// force never skips (and asks nothing), no-clobber skips any existing file,
// newer skips unless the source time (Unix ms) is later.
Result<bool> skip_existing_drive_file(const FilaroClient& c, const DriveUploadTarget& d, std::int64_t source_ms,
                                      cli::OverwriteStrategy strategy);

using HandlerSink = std::function<void(std::string, FilaroHighLevelHandler)>;
void add_filaro_transfer_handlers(const HandlerSink& add);

}  // namespace mirel::filaro
