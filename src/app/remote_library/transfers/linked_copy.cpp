#include "app/remote_library/transfers/linked_copy.hpp"

#include <string_view>
#include <utility>

#include "app/preferences/offline.hpp"
#include "app/remote/remote_client.hpp"
#include "app/remote_library/transfers/stream_url.hpp"
#include "core/db/pool.hpp"
#include "core/db/single_value.hpp"

namespace larkspin::remote_library::transfers {

namespace {

constexpr std::string_view kConfirmedLink =
    "SELECT remote_track_id FROM remote_track_link WHERE local_track_id = ? AND status = 'confirmed' LIMIT 1";

std::optional<std::string> confirmed_remote_id(db::Pool& pool, std::int64_t local_track_id) {
    auto conn = pool.acquire();
    if (!conn) return std::nullopt;
    auto id = db::optional_text(**conn, kConfirmedLink, local_track_id);
    if (!id) return std::nullopt;
    return std::move(*id);
}

}  // namespace

std::optional<std::string> linked_server_copy(const remote::RemoteAccess& access, db::Pool& pool,
                                              std::int64_t local_track_id, std::int64_t profile_id) {
    if (offline::is_offline()) return std::nullopt;
    const auto remote_id = confirmed_remote_id(pool, local_track_id);
    if (!remote_id) return std::nullopt;
    auto url = stream_url(access, *remote_id, profile_id);
    if (!url) return std::nullopt;
    return std::move(*url);
}

}  // namespace larkspin::remote_library::transfers
