// The tag reader's two entry points (tag_reader.hpp) on top of TagLib.
//
// TagLib has no reading modes of its own and never refuses a file for broken
// text, so the modes are ours: best-attempt takes the file only when the reader
// of its container accepts it; relaxed also tries the reader the extension
// names, and keeps the tags found in a file whose audio part the reader gave up
// on. Both refuse a leading ID3v2 tag with text frames that declare UTF-8 but
// are not UTF-8: TagLib would replace their characters, and the refusal is what
// sends the caller to the patched re-read that can recover the legacy text.
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "core/logging/log.hpp"
#include "core/media/file_source.hpp"
#include "core/scanner/legacy_text/utf8_frames.hpp"
#include "core/scanner/tags/tag_reader.hpp"
#include "core/scanner/tags/taglib_detect.hpp"
#include "core/scanner/tags/taglib_formats.hpp"
#include "core/scanner/tags/taglib_raw_id3.hpp"
#include "core/scanner/tags/taglib_stream.hpp"

namespace larkspin::scanner::tags {
namespace {

constexpr std::string_view kReaderLogTarget = "larkspin::scanner::tags";

constexpr std::string_view kReaderInvalidUtf8 =
    "the ID3v2 tag has text frames declared as UTF-8 whose text is not UTF-8";

std::string_view reader_container_name(Container container) {
    switch (container) {
        case Container::Mpeg: return "MPEG audio";
        case Container::Aac: return "AAC";
        case Container::Flac: return "FLAC";
        case Container::OggFlac: return "Ogg FLAC";
        case Container::Vorbis: return "Ogg Vorbis";
        case Container::Opus: return "Opus";
        case Container::Speex: return "Speex";
        case Container::Mp4: return "MP4";
        case Container::Wav: return "WAV";
        case Container::Aiff: return "AIFF";
        case Container::Ape: return "Monkey's Audio";
        case Container::WavPack: return "WavPack";
        case Container::Musepack: return "Musepack";
        case Container::Dsf: return "DSF";
        case Container::Dff: return "DSDIFF";
    }
    return "audio";
}

FormatRead reader_container(Container container, ReadSeekStream& stream, media::ReadSeek& source) {
    // TagLib reports failures through validity, but memory exhaustion on a
    // damaged size field still arrives as an exception.
    try {
        if (container == Container::Aac) return read_raw_aac(stream, source);
        if (container == Container::Dsf || container == Container::Dff) return read_dsd(container, stream, source);
        return read_with_taglib(container, stream);
    } catch (const std::exception&) {
        return {};
    }
}

std::string reader_io_failure(const std::string& text) { return "could not read the file: " + text; }

// Each frame the guard hides from TagLib, with why: the file's other tags are
// read as usual.
void reader_log_skipped(std::string_view name, const std::vector<SkippedFrame>& skipped) {
    for (const SkippedFrame& frame : skipped) {
        log::warn(kReaderLogTarget, "compressed ID3v2 frame skipped",
                  {{"file", std::string(name)}, {"frame", frame.id}, {"offset", frame.offset}, {"reason", frame.reason}});
    }
}

tl::expected<FileTags, std::string> reader_read(media::ReadSeek& source, std::string_view name, ReadMode mode) {
    auto end = source.seek(media::Whence::End, 0);
    if (!end) return tl::unexpected(reader_io_failure(end.error().display()));
    if (*end == 0) return tl::unexpected(std::string("the file is empty"));
    auto content = container_from_content(source);
    if (!content) return tl::unexpected(reader_io_failure(content.error().display()));
    const std::optional<Container> by_name = container_from_name(name);
    const std::optional<Container> container = content->has_value() ? *content : by_name;
    if (!container) return tl::unexpected(std::string("the file is not an audio file of a known type"));

    auto invalid = utf8_frames::find_invalid_utf8_frames(source);
    if (!invalid) return tl::unexpected(reader_io_failure(invalid.error().display()));
    if (!invalid->empty()) return tl::unexpected(std::string(kReaderInvalidUtf8));

    // The stream hides compressed-frame bombs from TagLib in every tag TagLib reads.
    ReadSeekStream stream(source, std::string(name));
    FormatRead read = reader_container(*container, stream, source);
    reader_log_skipped(name, stream.skipped());
    if (stream.first_error()) return tl::unexpected(reader_io_failure(*stream.first_error()));
    if (read.refusal) return tl::unexpected(std::move(*read.refusal));
    if (read.valid) return std::move(read.tags);
    if (mode == ReadMode::Relaxed) {
        if (by_name && *by_name != *container) {
            FormatRead other = reader_container(*by_name, stream, source);
            if (other.valid && !stream.first_error()) return std::move(other.tags);
        }
        if (!read.tags.tags.empty()) return std::move(read.tags);
    }
    return tl::unexpected("the file could not be read as " + std::string(reader_container_name(*container)));
}

}  // namespace

tl::expected<FileTags, std::string> read_path(const std::filesystem::path& path, ReadMode mode) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return tl::unexpected(std::string("the path is a folder, not a file"));
    auto file = media::FileSource::open(path.string());
    if (!file) return tl::unexpected("could not open the file: " + file.error().display());
    return reader_read(**file, path.filename().string(), mode);
}

tl::expected<FileTags, std::string> read_reader(media::ReadSeek& reader, std::string_view name_hint, ReadMode mode) {
    if (auto at = reader.seek(media::Whence::Start, 0); !at) return tl::unexpected(reader_io_failure(at.error().display()));
    return reader_read(reader, name_hint, mode);
}

}  // namespace larkspin::scanner::tags
