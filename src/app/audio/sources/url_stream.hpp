#pragma once
// The opener of a stream at a URL: a web-radio station (live, with its time-shift
// buffer, when this run has live stations) or a file over HTTP such as the
// companion server's stream of a track. It is refused offline, shows the stream
// through the now-playing record (with the companion queue's entry while that
// queue plays), and always plays from the beginning: a re-sent load starts at 0.
// Only the duration the load names counts; the stream's own is not asked for.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/audio/sources/url_sources.hpp"
#include "core/audio/engine/command.hpp"
#include "core/audio/source_opener.hpp"
#include "core/playback/http/cache_target.hpp"

namespace larkspin::audio {

// The text that selects the gain of a URL load, and its source type.
inline constexpr std::string_view kUrlSource = "radio";

struct UrlStream {
    std::string url;
    std::optional<std::string> ext_hint;  // the format when the answer does not say
    // A file over HTTP, never a station: always the plain source, no station titles.
    bool plain_stream = false;
    // Where the body is recorded while it plays.
    std::optional<http_source::CacheTarget> cache_target;
};

class UrlOpener final : public SourceOpener {
public:
    // Without `sources` nothing opens ("no HTTP source in this build") and the
    // load is never refused as offline.
    UrlOpener(UrlStream stream, std::shared_ptr<const UrlSources> sources)
        : stream_(std::move(stream)), sources_(std::move(sources)) {}

    const UrlStream& stream() const noexcept { return stream_; }
    const std::shared_ptr<const UrlSources>& sources() const noexcept { return sources_; }

    std::string log_text(const LoadInfo& info, std::uint64_t intent) const override;
    void log_picked_up(const LoadInfo& info) const override;
    void log_no_output(const LoadInfo& info, std::string_view err) const override;
    std::optional<SourceFailure> refusal(const LoadInfo& info) const override;
    std::optional<RadioMetadata> now_playing(const LoadInfo& info) const override;
    tl::expected<OpenedSource, SourceFailure> open(const LoadInfo& info, const OpenSettings& settings) const override;
    bool resumes_at_position() const override { return false; }
    // A station's bytes ahead are not sent yet; a file by address is read as one.
    bool reads_on_to_seeks() const override { return false; }
    // A stream plays on the duration its load was given, as a live one has none.
    bool learns_duration() const override { return false; }

private:
    UrlStream stream_;
    std::shared_ptr<const UrlSources> sources_;
};

// The load of `stream` with the facts in `info` (its source type, start and label
// are set here: the label is the address without its query and ticket).
AudioCmd::Load url_load(UrlStream stream, LoadInfo info, std::shared_ptr<const UrlSources> sources,
                        std::uint64_t intent);

// The opener of a load, when it is a URL's.
const UrlOpener* url_stream_of(const AudioCmd::Load& load) noexcept;

}  // namespace larkspin::audio
