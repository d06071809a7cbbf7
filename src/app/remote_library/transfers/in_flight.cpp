#include "app/remote_library/transfers/in_flight.hpp"

namespace larkspin::remote_library::transfers {

tl::expected<in_flight::InFlightClaim, AppError> require_free_slot(std::optional<in_flight::InFlightClaim> claimed) {
    if (!claimed) return tl::unexpected(AppError::other("this track is already downloading"));
    return std::move(*claimed);
}

}  // namespace larkspin::remote_library::transfers
