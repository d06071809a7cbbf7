/*
 * Registers two probe entries, one for ID3v2 tags and one for AIFF, that carry the framework's own
 * format ids but create the guarded readers. Both go into the Preferred tier.
 */
#include "core/audio_format/chapter_guard/registration.hpp"

#include "core/audio_format/chapter_guard/guarded_aiff_reader.hpp"
#include "core/audio_format/chapter_guard/guarded_id3v2_reader.hpp"
#include "core/media/ffmpeg/entries.hpp"
#include "core/media/probe_checks.hpp"

namespace larkspin::audio_format::chapter_guard {

namespace {
// Takes the length from the view, so markers of three and four bytes both work and no terminating
// null is added.
std::vector<std::uint8_t> text_marker(std::string_view text) { return {text.begin(), text.end()}; }
}  // namespace

void register_entries(media::Probe& probe) {
    media::ProbeEntry id3;
    id3.kind = media::ProbeKind::MetadataReader;
    id3.id = media::ffmpeg::format_id::kId3v2;
    id3.short_name = "id3v2";
    id3.long_name = "ID3v2";
    id3.markers = {text_marker("ID3")};
    // The three marker bytes are enough here: the check looks at nothing further and gives 255.
    id3.check = [](std::span<const std::uint8_t>) -> media::Result<std::optional<std::uint8_t>> { return std::uint8_t{255}; };
    id3.metadata_factory = [] { return std::unique_ptr<media::MetadataReader>(new GuardedId3v2Reader()); };
    probe.register_entry(media::ProbeTier::Preferred, std::move(id3));

    media::ProbeEntry aiff;
    aiff.kind = media::ProbeKind::FormatReader;
    aiff.id = media::ffmpeg::format_id::kAiff;
    aiff.short_name = "aiff";
    aiff.long_name = "Audio Interchange File Format";
    aiff.extensions = {"aiff", "aif", "aifc"};
    aiff.mime_types = {"audio/aiff", "audio/x-aiff", "sound/aiff", "audio/x-pn-aiff"};
    aiff.markers = {text_marker("FORM")};
    // FORM also opens other IFF files, so the marker alone does not settle the format and the
    // framework's check is needed.
    aiff.check = media::aiff_check;
    aiff.format_factory = &GuardedAiffReader::try_new;
    probe.register_entry(media::ProbeTier::Preferred, std::move(aiff));
}

}  // namespace larkspin::audio_format::chapter_guard
