/*
 * Resumes a handed-over playback in steps that share one intent. The handed paths are reduced to
 * the playable ones, the list starts as library queue or file session, and a seek or pause follows
 * where needed. Those follow-up commands go through send_if_current, so they do not disturb a
 * newer request.
 */
#include "app/external_playback/take_over.hpp"

#include <exception>
#include <string>
#include <string_view>
#include <utility>

#include "app/external_playback/file_session.hpp"
#include "app/external_playback/files.hpp"
#include "app/external_playback/library_lookup.hpp"
#include "core/audio/engine/engine.hpp"
#include "core/audio/playback_state.hpp"

namespace larkspin::external_playback {
namespace {

constexpr std::string_view kTakeOverNothingLeft = "no handed-over file is left to play";
constexpr std::string_view kTakeOverListingFailed = "listing the handed-over files: ";

std::optional<std::vector<std::int64_t>> take_over_library_ids(const Services& services,
                                                               const std::vector<std::filesystem::path>& files) {
    // Without a pool function or a lease there are no ids, and the caller falls back to a file
    // session.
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
        // The library request has no position field, so a nonzero position needs a separate seek
        // once the play has started.
        if (list.start_ms == 0) return {};
        return send_if_current(services, intent, audio::AudioCmd::Seek{list.start_ms});
    }
    return start_file_session(services, std::move(list.files), list.start_index, list.start_ms, intent);
}

}  // namespace

std::optional<HandedOver> playable_handoff(const Handoff& handoff) {
    std::vector<std::filesystem::path> paths(handoff.paths.begin(), handoff.paths.end());
    auto kept = filter_playable(paths, handoff.index);
    if (!kept) return std::nullopt;
    HandedOver list;
    list.files = std::move(kept->files);
    list.start_index = kept->index;
    // The position belongs to the file that was current; any other file starts at 0.
    if (handoff.index < paths.size() && is_playable_file(paths[handoff.index])) list.start_ms = handoff.position_ms;
    return list;
}

tl::expected<void, AppError> send_if_current(const Services& services, std::uint64_t intent, audio::AudioCmd cmd) {
    audio::AudioEngine& engine = *services.engine;
    // Held across both the check and the send; checking before taking the lock would let another
    // holder act in between.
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
    // The pause comes last because the start has to succeed first.
    if (handoff.playing) return {};
    return send_if_current(services, intent, audio::AudioCmd::Pause{});
}

}  // namespace larkspin::external_playback
