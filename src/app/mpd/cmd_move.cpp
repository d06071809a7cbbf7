#include "app/mpd/cmd_move.hpp"

#include "app/queue/edit/move_item.hpp"
#include "app/queue/store.hpp"

namespace larkspin::mpd {
namespace {

constexpr std::string_view kMpdMoveCommand = "move";
constexpr std::string_view kMpdBadSongIndex = "Bad song index";

AckError move_refusal(std::string message) {
    return AckError(kMpdAckArgument, std::string(kMpdMoveCommand), std::move(message));
}

}  // namespace

tl::expected<void, AckError> cmd_move(db::Pool& pool, std::uint32_t from, std::uint32_t to) {
    const std::int64_t count = queue::count_items(pool).value_or(0);
    if (static_cast<std::int64_t>(from) >= count || static_cast<std::int64_t>(to) >= count)
        return tl::unexpected(move_refusal(std::string(kMpdBadSongIndex)));
    auto moved = queue::edit::move_item(pool, from, to);
    if (!moved) return tl::unexpected(move_refusal(moved.error().to_string()));
    return {};
}

}  // namespace larkspin::mpd
