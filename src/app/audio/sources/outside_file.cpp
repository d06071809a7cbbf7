/*
 * Wraps a path in an opener that plays the file straight from disk and describes it for the
 * now-playing record. outside_file_load builds the command and moves the path into the opener,
 * which from then on is the one place the path is kept. The opener's methods are const and take
 * the rest from the LoadInfo travelling in the same command, so the two must stay together. A
 * failed open comes back as a TrackFailed with the stream's own error text.
 */
#include "app/audio/sources/outside_file.hpp"

#include <algorithm>
#include <any>
#include <limits>

#include "core/logging/log.hpp"

namespace larkspin::audio {
namespace {

constexpr std::string_view kLogTarget = "larkspin::audio::sources";

// Capped before the cast, since a value above the signed maximum would turn negative: 240000 stays
// 240000, while 2^63 becomes 2^63 - 1. The result always holds a value, so a duration of 0 is
// recorded as 0, not as none.
std::optional<std::int64_t> signed_ms(std::uint64_t ms) {
    return static_cast<std::int64_t>(std::min<std::uint64_t>(ms, std::numeric_limits<std::int64_t>::max()));
}

}  // namespace

// The same text as the file loads have always been logged under.
std::string OutsideFileOpener::log_text(const LoadInfo& info, std::uint64_t intent) const {
    return "LoadRemoteFileAndPlay { track_id: " + std::to_string(info.track_id) +
           ", start_ms: " + std::to_string(info.start_ms) + ", intent: " + std::to_string(intent) + " }";
}

// The file's texts double as the station's, as for every record the player shows
// without a library row.
std::optional<RadioMetadata> OutsideFileOpener::now_playing(const LoadInfo& info) const {
    RadioMetadata record;
    record.track_id = info.track_id;
    record.title = info.title;
    record.artist = info.artist;
    record.artwork_url = info.artwork_url;
    record.station_name = info.title;
    record.station_artist = info.artist;
    record.station_artwork = info.artwork_url;
    record.duration_ms = signed_ms(info.duration_ms);
    record.is_file = true;
    record.file_path = path_.string();
    return record;
}

// A file from outside the library goes through the server file's steps, and is
// logged in their words.
void OutsideFileOpener::log_no_output(const LoadInfo&, std::string_view err) const {
    log::warn(kLogTarget, "no output for this remote track", {{"err", err}});
}

tl::expected<OpenedSource, SourceFailure> OutsideFileOpener::open(const LoadInfo&,
                                                                  const OpenSettings& settings) const {
    // The last argument keeps DoP off here whatever settings.dop_engaged says; the DSD precision
    // is still taken from the settings.
    auto opened = playback::PlaybackStream::open(path_.string(), std::any{}, std::string(kOutsideFileSource),
                                                 settings.dsd_precision, false);
    if (!opened) {
        log::warn(kLogTarget, "remote local source open failed",
                  {{"err", opened.error().text}, {"path", path_.string()}, {"has_server_fallback", false}});
        return tl::unexpected(SourceFailure{opened.error().text, PlayerErrorKind::TrackFailed});
    }
    return OpenedSource{std::move(*opened), std::any{}};
}

AudioCmd::Load outside_file_load(std::filesystem::path path, LoadInfo info, std::uint64_t intent) {
    info.source_type = std::string(kOutsideFileSource);
    info.source_id.reset();
    // Must be read before the path is moved into the opener below.
    info.log_label = path.string();
    return AudioCmd::Load{std::move(info), std::make_shared<OutsideFileOpener>(std::move(path)), intent};
}

const OutsideFileOpener* outside_file_of(const AudioCmd::Load& load) noexcept {
    // Null when the load has another kind of opener or none. The pointer is borrowed from the
    // load's shared opener, so it must not outlive it.
    return dynamic_cast<const OutsideFileOpener*>(load.opener.get());
}

}  // namespace larkspin::audio
