#pragma once
// The single-file transfer commands of the drive family and their
// registration with the router.

#include <functional>
#include <string>

#include "filaro/handler/dispatch.hpp"

namespace mirel::filaro {

using HandlerSink = std::function<void(std::string, FilaroHighLevelHandler)>;
void add_filaro_transfer_handlers(const HandlerSink& add);

}  // namespace mirel::filaro
