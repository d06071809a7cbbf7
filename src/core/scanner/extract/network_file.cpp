/*
 * Builds the scan record of one file on a network share, using the share's listing for size and
 * time and a reader for the content. The path must be UTF-8 and stand in the listing before
 * anything is opened. One reader then serves the fingerprint, the tags and, when the tags cannot
 * be read, the audio stream probe, which takes it over. AAC and MP4 files need a second reader for
 * the decode check before their record is built. Errors come back as text, for the most part with
 * a prefix naming the step that failed.
 */
#include "core/scanner/extract/network_file.hpp"

#include <chrono>

#include "core/audio_format/decoder_open.hpp"
#include "core/base/utf8_valid.hpp"
#include "core/logging/log.hpp"
#include "core/scanner/clips/path_keys.hpp"
#include "core/scanner/extract/decode_check.hpp"
#include "core/scanner/extract/file_hash.hpp"
#include "core/scanner/extract/local_file.hpp"
#include "core/scanner/extract/read_tagged.hpp"
#include "core/scanner/extract/tagged_record.hpp"
#include "core/tagio/chapter_nesting.hpp"

namespace larkspin::scanner::extract {
namespace {

using Clock = std::chrono::steady_clock;
// The extraction is a step of the folder scan and logs under its module.
constexpr std::string_view kNetworkFileLogTarget = "larkspin_lib::commands::scan::extract";
constexpr std::string_view kNoSpeexDecoder = "this build cannot decode ";

// The context keeps a pointer to `stats` and borrows the share's folder memo, so it must not
// outlive the extraction it was made for.
RecordContext share_record_context(const ShareScanContext& share, const std::filesystem::path& artwork_folder,
                                   ScanStats& stats) {
    RecordContext context;
    context.artwork_folder = artwork_folder;
    context.stats = &stats;
    context.folder_memo = share.folder_memo;
    context.folder_cover = share.folder_cover;
    return context;
}

// Tags that cannot be read: the file is still listed from its audio stream when
// the decoder finds one in the reader's bytes. The probe reads the reader that
// is already open, with the head and tail fetched, rather than asking the share
// for the same bytes again.
tl::expected<ExtractedTrack, std::string> read_untagged_share_file(const std::filesystem::path& locator,
                                                                   std::unique_ptr<media::ReadSeek> reader,
                                                                   const std::string& tag_error,
                                                                   const ListedFacts& facts, std::string fingerprint,
                                                                   const RecordContext& context) {
    // The tag reader leaves the reader anywhere; the chapter scan and the probe
    // look at the content from its start.
    if (!reader->seek(media::Whence::Start, 0) || tagio::chapter_nesting::reader_has_nested_chapters(*reader))
        return tl::unexpected(std::string(tagio::NestedChapters::kText));
    // The probe takes the reader over, so everything that needs the content must come before this
    // call.
    const auto info = host_impl::probe_stream_info(std::move(reader), host_impl::extension_hint(locator));
    // The tag reader's error is the one reported; why the probe failed too is dropped.
    if (!info) return tl::unexpected("tag reader: " + tag_error);
    // The share's address may carry what the user would not want logged.
    log::warn(kNetworkFileLogTarget, "tags unreadable; listing the file from its audio stream", {{"error", tag_error}});
    // A file without readable tags has no picture of its own to offer, so the folder's cover is
    // asked for directly.
    return fallback_record(locator, *info, folder_artwork(locator, context), facts.size, facts.modified_ms,
                           std::move(fingerprint));
}

}  // namespace

tl::expected<std::unique_ptr<media::ReadSeek>, std::string> open_network_reader(const ShareScanContext& share,
                                                                                const std::string& locator,
                                                                                std::uint64_t size) {
    // Calling an empty std::function throws, so a scan without an opener is turned into an
    // ordinary error here.
    if (!share.open_reader) return tl::unexpected(std::string(kNotALocator));
    return share.open_reader(locator, size);
}

tl::expected<ExtractedTrack, std::string> read_network_file(const std::filesystem::path& locator,
                                                            const ShareScanContext& share,
                                                            const std::filesystem::path& artwork_folder,
                                                            ScanStats& stats) {
    const std::string& text = locator.native();
    // The listing is keyed by text and the record stores this same text, so a path that is not
    // UTF-8 stops here.
    if (!base::is_valid_utf8(text)) return tl::unexpected(std::string(kNotALocator));
    if (share.listing == nullptr) return tl::unexpected(std::string(kNotInListing));
    const auto listed = share.listing->find(text);
    if (listed == share.listing->end()) return tl::unexpected(std::string(kNotInListing));
    const ListedFacts facts = listed->second;

    const auto hash_start = Clock::now();
    // The listed size goes to the opener and to the fingerprint alike, so both work from the same
    // length.
    auto reader = open_network_reader(share, text, facts.size);
    if (!reader) return tl::unexpected("read: " + reader.error());
    auto fingerprint = quick_reader_hash(**reader, facts.size);
    if (!fingerprint) return tl::unexpected("hash: " + fingerprint.error().display());
    // The time covers opening the reader as well as hashing, and is added only when both succeed.
    add_elapsed_us(stats.hash_us, hash_start);

    const RecordContext base_context = share_record_context(share, artwork_folder, stats);
    const auto tag_start = Clock::now();
    CustomTagsRead custom;
    // The fingerprint may leave the reader anywhere; read_tagged_reader goes back to the start
    // itself.
    auto tags = read_tagged_reader(**reader, locator.filename().native(), &custom);
    add_elapsed_us(stats.tag_us, tag_start);
    // The fallback gets the base context, without custom tags or a decoded channel count, since
    // neither exists for a file listed this way.
    if (!tags)
        return read_untagged_share_file(locator, std::move(*reader), tags.error(), facts, *fingerprint,
                                        base_context);

    RecordContext context = base_context;
    // Speex is refused only once its tags have shown the type, so the fingerprint has already been
    // made by then.
    if (tags->type == FileType::Speex) return tl::unexpected(std::string(kNoSpeexDecoder) + "Speex");
    if (tags->type == FileType::Aac || tags->type == FileType::Mp4) {
        // The decode check consumes the reader it is given, so it gets a fresh one.
        auto check_reader = open_network_reader(share, text, facts.size);
        if (!check_reader) return tl::unexpected("read: " + check_reader.error());
        auto channels =
            decode_check::check_reader(std::move(*check_reader), tags->type, host_impl::extension_hint(locator));
        if (!channels) return tl::unexpected(channels.error());
        context.decoded_channels = *channels;
    }
    // `custom` is a local of this function, so the pointer is good only for building the record
    // below.
    context.custom_tags = &custom;
    ExtractedTrack record = record_from_tags(locator, *tags, context);
    // These are set after record_from_tags, so the listing's values stand whatever it filled in.
    record.file_path = text;
    record.file_size = facts.size;
    record.file_modified = facts.modified_ms;
    record.file_hash = std::move(*fingerprint);
    return record;
}

}  // namespace larkspin::scanner::extract
