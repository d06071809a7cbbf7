#include "app/remote_library/transfers/in_flight.hpp"

#include <mutex>
#include <set>

namespace larkspin::remote_library::transfers {

namespace {

struct InFlightDownloads {
    std::mutex mutex;
    std::set<std::string, std::less<>> ids;  // under mutex
};

InFlightDownloads& in_flight_downloads() {
    static InFlightDownloads set;
    return set;
}

}  // namespace

std::optional<InFlightGuard> InFlightGuard::claim(std::string_view track_id) {
    auto& set = in_flight_downloads();
    std::lock_guard lock(set.mutex);
    if (!set.ids.emplace(track_id).second) return std::nullopt;
    return InFlightGuard(std::string(track_id));
}

InFlightGuard::InFlightGuard(InFlightGuard&& other) noexcept : track_id_(std::move(other.track_id_)) {
    other.track_id_.reset();
}

InFlightGuard::~InFlightGuard() {
    if (!track_id_) return;
    auto& set = in_flight_downloads();
    std::lock_guard lock(set.mutex);
    set.ids.erase(*track_id_);
}

tl::expected<InFlightGuard, AppError> require_free_slot(std::optional<InFlightGuard> claimed) {
    if (!claimed) return tl::unexpected(AppError::other("this track is already downloading"));
    return std::move(*claimed);
}

}  // namespace larkspin::remote_library::transfers
