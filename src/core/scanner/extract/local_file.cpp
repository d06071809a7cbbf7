/*
 * Reads one local audio file into a track record. read_local_file takes the file's size and time,
 * then its fingerprint, then chooses by extension: DSF and DFF go to read_dsd_file, the rest
 * through the tag reader, the missing-audio step, the decode check and record_from_tags. When the
 * tags cannot be read, read_untagged builds a plain record from the probed stream instead. That
 * record comes back complete, while the others get their path, size, time and hash at the end of
 * read_local_file.
 */
#include "core/scanner/extract/local_file.hpp"

#include <chrono>

#include "core/audio_format/dsd/parser.hpp"
#include "core/audio_format/dsd/tags.hpp"
#include "core/base/utf8_valid.hpp"
#include "core/logging/log.hpp"
#include "core/media/file_source.hpp"
#include "core/scanner/extract/artwork.hpp"
#include "core/scanner/extract/credit_bound.hpp"
#include "core/scanner/extract/decode_check.hpp"
#include "core/scanner/extract/file_hash.hpp"
#include "core/scanner/extract/file_identity.hpp"
#include "core/scanner/extract/item_values.hpp"
#include "core/scanner/extract/read_tagged.hpp"
#include "core/scanner/extract/tagged_record.hpp"
#include "core/scanner/extra_tags/admission.hpp"
#include "core/tagio/byte_cursor.hpp"
#include "core/tagio/chapter_nesting.hpp"
#include "core/artwork/thumbnails.hpp"
#include "core/scanner/clips/path_keys.hpp"

namespace larkspin::scanner::extract {
namespace {

using Clock = std::chrono::steady_clock;
// The extraction is a step of the folder scan and logs under its module.
constexpr std::string_view kLocalFileLogTarget = "larkspin_lib::commands::scan::extract";
constexpr std::string_view kNoAudioText = "the file holds no audio track";

// The multiple of 44,100 Hz names the format: 2,822,400 / 44,100 = 64 gives "DSD64". The division
// drops any remainder.
std::optional<std::string> dsd_codec_label(std::uint32_t sample_rate) {
    return "DSD" + std::to_string(sample_rate / 44'100);
}

// Only a failed open or an unreadable header is an error; unreadable tags still give a record,
// marked as such. File path, size, time and hash are left for read_local_file to fill.
tl::expected<ExtractedTrack, std::string> read_dsd_file(const std::filesystem::path& path, bool is_dff,
                                                        const std::filesystem::path& artwork_folder,
                                                        netlib::folder_memo::Memo* covers) {
    auto source = media::FileSource::open(path.string());
    if (!source) return tl::unexpected("dsd open: " + source.error().display());
    auto header = is_dff ? dsd::parse_dff_header(**source) : dsd::parse_dsf_header(**source);
    if (!header) return tl::unexpected(std::string(is_dff ? "dff parse: " : "dsf parse: ") + header.error().display());

    ExtractedTrack record;
    const auto tags = dsd::read_file_tags(**source, is_dff);
    if (tags) {
        // A year outside 1 to 65535 is dropped, since the cast to 16 bits would otherwise wrap it:
        // 65537 would become 1.
        record.year = tags->year && *tags->year > 0 && *tags->year <= 0xFFFF
                          ? std::optional<std::uint16_t>(static_cast<std::uint16_t>(*tags->year))
                          : std::nullopt;
        record.track_number = tags->track_number;
        record.disc_number = tags->disc_number;
        if (tags->title) record.title = *tags->title;
        record.artist = tags->artist;
        bound_credits(record, path);
        record.album = tags->album;
        record.album_artist = tags->album_artist;
        record.rating = tags->rating;
        if (tags->genre) record.genres = split_genres(*tags->genre);
    } else {
        record.tags_unreadable = true;
    }
    // True both for unreadable tags and for tags that were read but hold no title.
    record.title_from_filename = !(tags && tags->title);
    if (record.title_from_filename) record.title = title_from_file_name(path);

    record.sample_rate = header->sample_rate;
    record.channels = header->channel_count;
    record.bit_depth = 1;
    record.codec = dsd_codec_label(header->sample_rate);
    // The product is taken in 128 bits so that a large sample count times 1000 cannot wrap. For
    // example, 28,224,000 samples at 2,822,400 Hz give 10,000 ms.
    record.duration_ms = static_cast<std::uint64_t>(static_cast<unsigned __int128>(header->sample_count) * 1000 /
                                                    header->sample_rate);
    // Set even without a composer, so the record carries an empty list rather than none.
    record.extra_tags.emplace();
    if (tags && tags->composer) {
        if (auto composer = extra_tags::clip_value(*tags->composer)) record.extra_tags->emplace_back("COMPOSER", *composer);
    }
    record.artwork = local_folder_cover(path, artwork_folder, covers);
    return record;
}

// Nested chapters are refused before the probe is tried. When the probe finds no stream either,
// the caller gets the tag reader's error, as that was the first thing to fail.
tl::expected<ExtractedTrack, std::string> read_untagged(const std::filesystem::path& path, const std::string& tag_error,
                                                        const FileIdentity& identity, const std::string& fingerprint,
                                                        const std::filesystem::path& artwork_folder,
                                                        netlib::folder_memo::Memo* covers) {
    if (tagio::chapter_nesting::path_has_nested_chapters(path)) return tl::unexpected(std::string(tagio::NestedChapters::kText));
    const auto info = host_impl::probe_path(path);
    if (!info) return tl::unexpected("tag reader: " + tag_error);
    log::warn(kLocalFileLogTarget, "tags unreadable; listing the file from its audio stream",
              {{"path", path_text(path)}, {"error", tag_error}});
    return fallback_record(path, *info, local_folder_cover(path, artwork_folder, covers), identity.size,
                           identity.modified_ms, fingerprint);
}

// A file whose tags were read but in which the tag reader found no audio (a
// stub cut inside its headers, a file that is only a tag) is not a track unless
// the decoder finds a stream in it; when it does, its properties stand in.
std::optional<std::string> fill_missing_audio(const std::filesystem::path& path, FileTags& tags) {
    StreamProperties& props = tags.properties;
    // Either value alone is enough to accept the tag reader's findings: a rate of 44,100 with a
    // duration of 0 skips the probe. Only when both are missing or 0 does the decoder decide.
    if (props.duration_ms != 0 || props.sample_rate.value_or(0) != 0) return std::nullopt;
    const auto info = host_impl::probe_path(path);
    if (!info) return std::string(kNoAudioText);
    props.duration_ms = info->duration_ms;
    props.sample_rate = info->sample_rate;
    // A count that does not fit 8 bits leaves the tag reader's value in place, since the cast
    // would turn 256 into 0. The bit depth below follows the same rule.
    if (info->channels && *info->channels <= 0xFF) props.channels = static_cast<std::uint8_t>(*info->channels);
    if (info->bits_per_sample && *info->bits_per_sample <= 0xFF)
        props.bit_depth = static_cast<std::uint8_t>(*info->bits_per_sample);
    return std::nullopt;
}

}  // namespace

std::string path_text(const std::filesystem::path& path) { return thumbnails::path_text(path); }

bool has_text_path(const std::filesystem::path& path) { return base::is_valid_utf8(path.native()); }

std::string refused_name_text(const std::filesystem::path& path) { return base::escape_invalid_utf8(path.native()); }

// The name is escaped first because it holds bytes that are not UTF-8 and the message has to be
// readable text.
std::string refused_name_error(const std::filesystem::path& path) {
    return refused_name_text(path) + ": " + std::string(kRefusedNameReason);
}

// `content` is filled only when the file was read whole, that is, up to kQuickHashWholeLimit
// bytes. For a larger file it stays as passed in, and the caller has to read the tags from the
// file.
media::Result<std::string> fingerprint_file(const std::filesystem::path& path, std::uint64_t size,
                                            std::optional<tagio::ByteCursor>& content) {
    auto file = media::FileSource::open(path.string());
    if (!file) return tl::unexpected(file.error());
    if (size > kQuickHashWholeLimit) return quick_reader_hash(**file, size);
    const auto length = static_cast<std::size_t>(size);
    // The buffer starts uninitialised to save clearing it, so nothing may read it until the length
    // check below has passed.
    auto bytes = std::make_unique_for_overwrite<std::uint8_t[]>(length);
    auto got = media::read_fully(**file, std::span<std::uint8_t>(bytes.get(), length));
    if (!got) return tl::unexpected(got.error());
    // `size` was measured earlier; a file that has become shorter since then ends the read early,
    // and hashing the unfilled rest would give a meaningless fingerprint.
    if (*got != length)
        return tl::unexpected(media::Error::io(media::IoKind::UnexpectedEof, "failed to fill whole buffer"));
    // Hashed before the move below, which hands the buffer over to the cursor.
    auto fingerprint = quick_hash_of_content(std::span<const std::uint8_t>(bytes.get(), length));
    content.emplace(std::move(bytes), length);
    return fingerprint;
}


// Builds the whole record without tags: the title comes from the file name, and tags_unreadable
// marks it as such.
ExtractedTrack fallback_record(const std::filesystem::path& path, const host_impl::StreamInfo& info,
                               std::optional<ExtractedArtwork> artwork, std::uint64_t file_size,
                               std::int64_t file_modified, std::string fingerprint) {
    ExtractedTrack record;
    record.file_path = path_text(path);
    record.file_hash = std::move(fingerprint);
    record.file_size = file_size;
    record.file_modified = file_modified;
    record.title = title_from_file_name(path);
    record.title_from_filename = true;
    record.tags_unreadable = true;
    record.sample_rate = info.sample_rate;
    record.channels = info.channels;
    // A depth of 0 counts as unknown and is left out, as is one above 255, which the 8-bit field
    // cannot hold.
    if (info.bits_per_sample && *info.bits_per_sample != 0 && *info.bits_per_sample <= 0xFF)
        record.bit_depth = static_cast<std::uint8_t>(*info.bits_per_sample);
    record.codec = info.codec;
    record.duration_ms = info.duration_ms;
    record.artwork = std::move(artwork);
    return record;
}

tl::expected<ExtractedTrack, std::string> read_local_file(const std::filesystem::path& path,
                                                          const std::filesystem::path& artwork_folder,
                                                          ScanStats& stats, netlib::folder_memo::Memo* covers) {
    // Taken before any content is read, so a file changed during the reading is recorded with its
    // earlier size and time, not with newer ones that may not match what was read.
    const auto identity = read_file_identity(path);
    if (!identity) return tl::unexpected(identity.error());

    // The fingerprint reads a small file whole; the tag reader then reads those
    // same bytes from memory instead of the file.
    const auto hash_start = Clock::now();
    std::optional<tagio::ByteCursor> content;
    auto fingerprint = fingerprint_file(path, identity->size, content);
    // Added before the error check, so the time of a failed fingerprint counts too.
    add_elapsed_us(stats.hash_us, hash_start);
    if (!fingerprint) return tl::unexpected("hash: " + fingerprint.error().display());

    // Lower-casing makes "DSF" and "dsf" take the same branch; a path without an extension gives
    // "" and goes to the tag reader.
    const std::string ext = paths::lowercase_extension(path).value_or("");
    tl::expected<ExtractedTrack, std::string> result;
    if (ext == "dsf" || ext == "dff") {
        result = read_dsd_file(path, ext == "dff", artwork_folder, covers);
    } else {
        const auto tag_start = Clock::now();
        CustomTagsRead custom;
        auto tags = content ? read_tagged_source(path, *content, &custom) : read_tagged_file(path, &custom);
        if (!tags) {
            result = read_untagged(path, tags.error(), *identity, *fingerprint, artwork_folder, covers);
            if (result) add_elapsed_us(stats.tag_us, tag_start);
            // Returns past the common ending because fallback_record has already set path, size,
            // time and hash. The tag time is added only when a record came out.
            return result;
        }
        // Runs before the decode check, so a file without any audio stream is refused with its own
        // message.
        if (auto refused = fill_missing_audio(path, *tags)) return tl::unexpected(*refused);
        auto channels = decode_check::check_file(path, tags->type);
        if (!channels) return tl::unexpected(channels.error());
        // The tag time thus includes any probe and the decode check; files refused by either have
        // returned by now and add nothing.
        add_elapsed_us(stats.tag_us, tag_start);
        RecordContext context;
        context.artwork_folder = artwork_folder;
        // The context points at `stats` and `custom` rather than holding them, so both must
        // outlive the record_from_tags call.
        context.stats = &stats;
        context.decoded_channels = *channels;
        context.custom_tags = &custom;
        context.local_covers = covers;
        result = record_from_tags(path, *tags, context);
    }
    if (!result) return result;
    // Reached by DSD and tagged records alike. The fingerprint is moved out here, so nothing after
    // this may use it.
    result->file_path = path_text(path);
    result->file_size = identity->size;
    result->file_modified = identity->modified_ms;
    result->file_hash = std::move(*fingerprint);
    return result;
}

}  // namespace larkspin::scanner::extract
