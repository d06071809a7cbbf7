#include "app/external_playback/take_over.hpp"

#include <exception>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "app/external_playback/file_session.hpp"
#include "app/external_playback/library_lookup.hpp"
#include "core/audio/engine/engine.hpp"
#include "core/audio/playback_state.hpp"
#include "core/scanner/extract/indexable.hpp"

namespace larkspin::external_playback {
namespace {

constexpr std::string_view kTakeOverNothingLeft = "no handed-over file is left to play";
constexpr std::string_view kTakeOverListingFailed = "listing the handed-over files: ";

bool take_over_playable(const std::filesystem::path& file) {
    std::error_code ec;
    return std::filesystem::is_regular_file(file, ec) && scanner::extract::is_indexable(file);
}

std::optional<std::vector<std::int64_t>> take_over_library_ids(const Services& services,
                                                               const std::vector<std::filesystem::path>& files) {
    if (!services.profile_pool) return std::nullopt;
    auto leased = services.profile_pool();
    if (!leased) return std::nullopt;
    return library_track_for_path(**leased, files);
}

tl::expected<void, AppError> take_over_start(const Services& services, HandedOver list, std::uint64_t intent) {
    if (auto ids = take_over_library_ids(services, list.files)) {
        LibraryPlayRequest request;
        request.track_ids = std::move(*ids);
        request.start_index = static_cast<std::int64_t>(list.start_index);
        request.discard_hand_queued = true;
        request.intent = intent;
        if (auto played = services.play_tracks(request); !played) return played;
        if (list.start_ms == 0) return {};
        return send_if_current(services, intent, audio::AudioCmd::Seek{list.start_ms});
    }
    return start_file_session(services, std::move(list.files), list.start_index, list.start_ms, intent);
}

}  // namespace

std::optional<HandedOver> playable_handoff(const Handoff& handoff) {
    HandedOver list;
    std::optional<std::size_t> start;
    std::optional<std::size_t> start_place;  // the start file's place in the handed list
    for (std::size_t place = 0; place < handoff.paths.size(); ++place) {
        std::filesystem::path file(handoff.paths[place]);
        if (!take_over_playable(file)) continue;
        if (!start && place >= handoff.index) {
            start = list.files.size();
            start_place = place;
        }
        list.files.push_back(std::move(file));
    }
    if (list.files.empty()) return std::nullopt;
    list.start_index = start.value_or(list.files.size() - 1);
    // The position belongs to the file that was current; any other file starts at 0.
    if (start_place && *start_place == handoff.index) list.start_ms = handoff.position_ms;
    return list;
}

tl::expected<void, AppError> send_if_current(const Services& services, std::uint64_t intent, audio::AudioCmd cmd) {
    audio::AudioEngine& engine = *services.engine;
    const auto action = engine.action_lock();
    if (engine.state().overtaken(intent)) return {};
    if (auto sent = engine.send(std::move(cmd)); !sent) return tl::unexpected(AppError(sent.error()));
    return {};
}

tl::expected<void, AppError> take_over(const Services& services, const Handoff& handoff, std::uint64_t intent) {
    std::optional<HandedOver> list;
    try {
        list = playable_handoff(handoff);
    } catch (const std::exception& failure) {
        return tl::unexpected(AppError::other(std::string(kTakeOverListingFailed) + failure.what()));
    }
    if (!list) return tl::unexpected(AppError::other(std::string(kTakeOverNothingLeft)));
    if (auto started = take_over_start(services, std::move(*list), intent); !started) return started;
    if (handoff.playing) return {};
    return send_if_current(services, intent, audio::AudioCmd::Pause{});
}

}  // namespace larkspin::external_playback
