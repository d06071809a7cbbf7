/*
 * Turns a set of paths into one playback, in the library queue or as a file session. play_paths
 * claims an intent and hands it to start_files, which expands the paths into files and asks the
 * active profile's library for their track ids. Whether ids come back decides the route, and the
 * same intent goes along on either one.
 */
#include "app/external_playback/play_paths.hpp"

#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "app/external_playback/file_session.hpp"
#include "app/external_playback/files.hpp"
#include "core/audio/playback_state.hpp"
#include "app/external_playback/library_lookup.hpp"
#include "core/audio/engine/engine.hpp"

namespace larkspin::external_playback {
namespace {

constexpr std::string_view kPlayListingFailed = "listing the files to play: ";
constexpr std::string_view kPlayNoAudioFile = "no audio file to play";

// The library tracks of `files` when a profile is active and every file is one.
std::optional<std::vector<std::int64_t>> play_library_ids(const Services& services,
                                                          const std::vector<std::filesystem::path>& files) {
    // An empty std::function throws when called, so it is tested first. None from here sends the
    // files to a file session instead of failing the request.
    if (!services.profile_pool) return std::nullopt;
    auto leased = services.profile_pool();
    if (!leased) return std::nullopt;
    return library_track_for_path(**leased, files);
}

}  // namespace

tl::expected<void, AppError> play_paths(const Services& services, std::vector<std::filesystem::path> paths) {
    const std::uint64_t intent = services.engine->state().new_intent();
    return start_files(services, std::move(paths), intent);
}

tl::expected<void, AppError> start_files(const Services& services, std::vector<std::filesystem::path> paths,
                                         std::uint64_t intent) {
    std::vector<std::filesystem::path> files;
    try {
        files = expand_paths(paths);
    } catch (const std::exception& failure) {
        return tl::unexpected(AppError::other(std::string(kPlayListingFailed) + failure.what()));
    }
    // Tested before the route is chosen, so neither the library play nor the file session is asked
    // to start an empty list.
    if (files.empty()) return tl::unexpected(AppError::other(std::string(kPlayNoAudioFile)));

    if (auto ids = play_library_ids(services, files)) {
        // Fields not set here keep their defaults: start_index 0, and discard_hand_queued false,
        // so entries queued by hand stay.
        LibraryPlayRequest request;
        request.track_ids = std::move(*ids);
        request.intent = intent;
        return services.play_tracks(request);
    }
    return start_file_session(services, std::move(files), 0, 0, intent);
}

}  // namespace larkspin::external_playback
