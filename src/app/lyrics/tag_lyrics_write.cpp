/*
 * Turns a lyrics document into one tag edit, then brings the separate synced copy in line with it.
 * The container is worked out once at the start, and that answer steers both the TTML check and
 * the second pass. The main edit has to succeed before the synced copy is touched.
 */
#include "app/lyrics/tag_lyrics_write.hpp"

#include <optional>

#include "core/base/strings.hpp"
#include "core/logging/log.hpp"
#include "core/scanner/extract/synced_lyrics_tags.hpp"
#include "core/scanner/extract/tag_rewrite.hpp"
#include "core/tagio/chapter_nesting.hpp"
#include "core/text/unicode_space.hpp"

namespace larkspin::lyrics::save {

namespace {

using scanner::tags::Container;

constexpr std::string_view kTagLyricsLogTarget = "larkspin::lyrics::save";

// Containers whose tags have a general lyrics item beside the unsynchronised one.
bool holds_ttml(std::optional<Container> container) {
    // A file that could not be probed counts as unable to hold TTML, while blank or plain content
    // for it still goes to the tag writer.
    if (!container) return false;
    switch (*container) {
    case Container::Ape:
    case Container::Flac:
    case Container::Mp4:
    case Container::Vorbis:
    case Container::Opus:
    case Container::Speex:
    case Container::WavPack: return true;
    default: return false;
    }
}

bool is_dsf(const std::filesystem::path& path) { return base::to_lower_ascii(path.extension().string()) == ".dsf"; }

// DSF by its name, everything else by the probe; none when it cannot be probed.
std::optional<Container> container_of(const std::filesystem::path& path) {
    if (is_dsf(path)) return Container::Dsf;
    auto probed = scanner::extract::probe_container(path);
    if (!probed) return std::nullopt;
    return *probed;
}

tl::expected<void, std::string> sync_timed_copy(const std::filesystem::path& path, Container container,
                                                const std::optional<std::string>& timed) {
    // DSF returns here, ahead of the chapter check, so that check applies only to the other
    // containers.
    if (container == Container::Dsf) return scanner::extract::dsf_tags::write_synced_lyrics(path, timed);
    if (tagio::chapter_nesting::path_has_nested_chapters(path))
        return tl::unexpected(std::string(tagio::NestedChapters::kText));
    return scanner::extract::rewrite_synced_lyrics(path, container, timed);
}

}  // namespace

tl::expected<TagWriteOutcome, std::string> write_lyrics_to_tags(const std::filesystem::path& path,
                                                                std::string_view content, Format format) {
    const auto container = container_of(path);
    const bool blank = text::trim_white_space(content).empty();
    tagio::LyricsEdit edit;
    edit.text = std::string(content);
    // Blank is tested before the format: blank TTML for a container outside holds_ttml removes the
    // lyrics instead of being skipped.
    if (blank) {
        edit.value = tagio::LyricsTagValue::Remove;
    } else if (format == Format::Ttml) {
        if (!holds_ttml(container)) return TagWriteOutcome::Skipped;
        edit.value = tagio::LyricsTagValue::Ttml;
    } else {
        edit.value = tagio::LyricsTagValue::Text;
    }
    if (auto applied = scanner::extract::apply_edit_to_file(path, tagio::TagEdit{edit}); !applied)
        return tl::unexpected(std::move(applied.error()));

    // Stays none for blank, plain and TTML content. The pass below runs even then, because a
    // synced copy left from earlier lyrics could shadow the new text.
    std::optional<std::string> timed;
    if (!blank && (format == Format::Lrc || format == Format::EnhancedLrc)) timed = std::string(content);
    // With no known container there is no way to pick a synced-lyrics writer, so the main edit
    // stands alone.
    if (container) {
        if (auto synced = sync_timed_copy(path, *container, timed); !synced)
            log::warn(kTagLyricsLogTarget,
                      "failed to update the SYNCEDLYRICS tag; the standard key is correct but a stale synced tag "
                      "may still shadow it",
                      {{"err", synced.error()}});
    }
    return TagWriteOutcome::Written;
}

}  // namespace larkspin::lyrics::save
