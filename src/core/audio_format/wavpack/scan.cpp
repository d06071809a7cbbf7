/*
 * Answers both scan questions by opening the file at its audio, building a WavpackReader on it and
 * looking at the result. One question needs just success or the kind of error, so it skips the end
 * check. The other compares playable with declared frames, so it asks create() to verify the end.
 */
#include "core/audio_format/wavpack/scan.hpp"

#include <array>
#include <cstring>

#include "core/audio_format/wavpack/texts.hpp"
#include "core/audio_format/wavpack/wavpack_reader.hpp"
#include "core/media/file_source.hpp"

namespace larkspin::audio_format::wavpack {

namespace {

constexpr std::size_t kScanBuffer = 64 * 1024;

// Opens the file at its audio: after a leading ID3v2 tag when there is one.
media::Result<std::unique_ptr<media::MediaSource>> open_at_audio(const std::filesystem::path& path) {
    auto file = media::FileSource::open(path.string());
    if (!file) return tl::unexpected(file.error());
    std::array<std::uint8_t, 10> head{};
    auto got = media::read_fully(**file, head);
    if (!got) return tl::unexpected(got.error());
    if (*got < head.size()) return tl::unexpected(media::Error::unexpected_eof());
    std::uint64_t start = 0;
    if (std::memcmp(head.data(), "ID3", 3) == 0) {
        std::uint64_t size = 0;
        // The tag size is four bytes of seven bits, high byte first. Bytes 00 00 02 01 give 2 *
        // 128 + 1 = 257, and the ten header bytes put the audio at 267.
        for (int i = 6; i < 10; ++i) size = size << 7 | (head[static_cast<std::size_t>(i)] & 0x7Fu);
        start = 10 + size;
    }
    // Needed without a tag too: the probe has already consumed ten bytes, so this goes back to 0.
    if (auto at = (*file)->seek(media::Whence::Start, static_cast<std::int64_t>(start)); !at)
        return tl::unexpected(at.error());
    return std::make_unique<media::MediaSource>(std::move(*file), kScanBuffer);
}

}  // namespace

std::optional<std::string> open_reader(const std::filesystem::path& path) {
    auto source = open_at_audio(path);
    if (!source) return std::string(text::kNotWavpack);
    auto reader = WavpackReader::create(std::move(*source), media::FormatOptions{}, false);
    if (reader) return std::nullopt;
    // A refusal's own text tells the user something; other errors collapse into the one general
    // answer.
    if (reader.error().kind == media::Error::Kind::Unsupported) return reader.error().text;
    return std::string(text::kNotWavpack);
}

std::optional<std::uint64_t> held_duration_ms(const std::filesystem::path& path) {
    auto source = open_at_audio(path);
    if (!source) return std::nullopt;
    auto reader = WavpackReader::create(std::move(*source), media::FormatOptions{}, true);
    if (!reader) return std::nullopt;
    auto playable = (*reader)->playable_frames();
    auto declared = (*reader)->declared_frames();
    std::uint32_t rate = (*reader)->sample_rate();
    // A stream that declares 0 Hz has no duration to report.
    if (!playable || rate == 0) return std::nullopt;
    if (declared && *playable >= *declared) return std::nullopt;
    // The product is taken in 128 bits because frames * 1000 can exceed 64. The division rounds
    // down: 66150 frames at 44100 Hz give 1500 ms.
    return static_cast<std::uint64_t>(static_cast<unsigned __int128>(*playable) * 1000u / rate);
}

}  // namespace larkspin::audio_format::wavpack
