#pragma once
// A connection that nothing listening on the service's port refused, as the
// HTTP layer reports it: the failure that trips a batch's unreachable latch.

#include <utility>

#include "core/support/error.hpp"

namespace mirel::batch::testing_errors {

inline CliError refused_connection() {
    HttpError h;
    h.message = "Couldn't connect to server";
    h.connect = true;
    h.unreachable = HttpError::Unreachable::ConnectionRefused;
    h.origin = "http://127.0.0.1:9";
    return CliError::http(std::move(h));
}

}  // namespace mirel::batch::testing_errors
