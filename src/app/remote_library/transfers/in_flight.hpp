#pragma once
// One download per server track at a time, process-wide: a second request for a
// track that is already being fetched fails at once instead of waiting.
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "app/base/error.hpp"

namespace larkspin::remote_library::transfers {

// Owns one track id in the process-wide set and takes it out again when
// dropped, on every way out of a download.
class InFlightGuard {
public:
    // The slot of `track_id`; none when the track is already in the set.
    static std::optional<InFlightGuard> claim(std::string_view track_id);

    InFlightGuard(InFlightGuard&& other) noexcept;
    InFlightGuard& operator=(InFlightGuard&&) = delete;
    InFlightGuard(const InFlightGuard&) = delete;
    InFlightGuard& operator=(const InFlightGuard&) = delete;
    ~InFlightGuard();

private:
    explicit InFlightGuard(std::string track_id) : track_id_(std::move(track_id)) {}
    std::optional<std::string> track_id_;  // none once moved from
};

// The claimed slot, or "this track is already downloading".
tl::expected<InFlightGuard, AppError> require_free_slot(std::optional<InFlightGuard> claimed);

}  // namespace larkspin::remote_library::transfers
