#pragma once
// The internal edition's utilities (capabilities, api, completion, serve,
// skill, doctor) as family handlers.

namespace mirel::app {

void register_internal_utilities();

}  // namespace mirel::app
