#pragma once
// One download per server track at a time, process-wide: a second request for a
// track that is already being fetched fails at once instead of waiting. The
// track id is the key of the program's one set of in-flight claims.
#include <optional>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/base/in_flight.hpp"

namespace larkspin::remote_library::transfers {

// The claimed slot, or "this track is already downloading".
tl::expected<in_flight::InFlightClaim, AppError> require_free_slot(std::optional<in_flight::InFlightClaim> claimed);

}  // namespace larkspin::remote_library::transfers
