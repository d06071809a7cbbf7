#include "app/audio/sources/library_file.hpp"

#include <any>
#include <utility>

#include "app/audio/sources/log_target.hpp"
#include "app/netlib/media_release.hpp"
#include "app/netlib/track_availability.hpp"
#include "core/audio_format/dsd/parser.hpp"
#include "core/base/netlib_uri.hpp"
#include "core/base/strings.hpp"
#include "core/logging/log.hpp"
#include "core/media/file_source.hpp"
#include "core/playback/read_ahead/preload.hpp"

namespace larkspin::audio {
namespace {

std::uint16_t dsd_channels(const dsd::DsdHeader& header) {
    switch (header.layout) {
        case dsd::DsdLayout::Mono: return 1;
        case dsd::DsdLayout::Stereo: return 2;
        case dsd::DsdLayout::Multichannel: return header.channel_count;
    }
    return header.channel_count;
}

// What the user is told of a failed open: a network-library file that cannot be
// reached gets its own words and kind; a read released on purpose nothing.
SourceFailure open_failure(const std::string& path, const playback::StreamError& error, bool released) {
    std::string message = netlib::explain_open_failure(path, error.text);
    const PlayerErrorKind kind = failed_play_kind(message);
    SourceFailure failure{std::move(message), kind};
    failure.silent = released;
    return failure;
}

}  // namespace

// The same text as the library loads have always been logged under.
std::string LibraryFileOpener::log_text(const LoadInfo& info, std::uint64_t intent) const {
    return "LoadAndPlay { track_id: " + std::to_string(info.track_id) + ", start_ms: " + std::to_string(info.start_ms) +
           ", intent: " + std::to_string(intent) + " }";
}

// A DSF or DSDIFF file asks for DoP at its carrier rate when DoP is wanted; any
// other file, or a header that does not read, asks for plain PCM.
std::optional<output::StreamFormat> LibraryFileOpener::stream_format(const LoadInfo&, bool dop_wanted) const {
    if (!dop_wanted) return std::nullopt;
    const std::string ext = base::to_lower_ascii(path_.extension().string());
    if (ext != ".dsf" && ext != ".dff") return std::nullopt;
    auto file = media::FileSource::open(path_.string());
    if (!file) return std::nullopt;
    auto header = ext == ".dff" ? dsd::parse_dff_header(**file) : dsd::parse_dsf_header(**file);
    if (!header) return std::nullopt;
    output::StreamFormat format;
    format.channels = dsd_channels(*header);
    format.rate = header->sample_rate / 16;
    format.dop = true;
    return format;
}

tl::expected<OpenedSource, SourceFailure> LibraryFileOpener::open(const LoadInfo& info,
                                                                  const OpenSettings& settings) const {
    const std::string path = path_.string();
    const std::uint64_t generation = netlib::media::generation();
    auto opened = playback::PlaybackStream::open(path, std::any{}, info.source_type, settings.dsd_precision,
                                                 settings.dop_engaged);
    if (!opened) {
        log::warn(kLoadLogTarget, "open failed", {{"err", opened.error().text}, {"path", path}});
        const bool released = (netlib_uri::is_network_uri(path) && netlib::media::generation() != generation) ||
                              opened.error().text.find(playback::read_ahead::kReleasedText) != std::string::npos;
        return tl::unexpected(open_failure(path, opened.error(), released));
    }
    return OpenedSource{std::move(*opened), std::any{}};
}

AudioCmd::Load library_file_load(std::filesystem::path path, LoadInfo info, std::uint64_t intent) {
    info.log_label = path.string();
    return AudioCmd::Load{std::move(info), std::make_shared<LibraryFileOpener>(std::move(path)), intent};
}

const LibraryFileOpener* library_file_of(const AudioCmd::Load& load) noexcept {
    return dynamic_cast<const LibraryFileOpener*>(load.opener.get());
}

}  // namespace larkspin::audio
