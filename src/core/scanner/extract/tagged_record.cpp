/*
 * Turns the tags and audio properties already read from one file into a track record.
 * record_from_tags settles length, rate, depth and channels first, then copies the fields of one
 * chosen tag, lets the custom-tag pass override the rating, and last fills the gaps: a folder
 * cover when no picture was embedded, the file name when no title was found. The order matters,
 * because later steps look at what earlier ones left in the record. Network addresses take the
 * same path as local files but are never probed or measured here. The cover memos and the timing
 * counters belong to the caller and arrive through the context.
 */
#include "core/scanner/extract/tagged_record.hpp"

#include <chrono>

#include "core/audio_format/format_duration.hpp"
#include "core/audio_format/decoder_open.hpp"
#include "core/base/netlib_uri.hpp"
#include "core/canonical/names.hpp"
#include "core/media/file_source.hpp"
#include "core/scanner/extract/artwork.hpp"
#include "core/scanner/extract/credit_bound.hpp"
#include "core/scanner/extract/credits.hpp"
#include "core/scanner/extract/fields.hpp"
#include "core/scanner/extract/file_type.hpp"
#include "core/scanner/extract/item_values.hpp"
#include "core/scanner/extract/tag_numbers.hpp"
#include "core/scanner/extra_tags/extra_tags.hpp"
#include "core/scanner/replay_gain/tag_values.hpp"
#include "core/base/utf8_valid.hpp"

namespace larkspin::scanner::extract {
namespace {

using Clock = std::chrono::steady_clock;

// APE and WavPack files whose tag reader reported no length or no channels are
// probed with the program's own reader. The tag reader writes a channel count of
// 0 as none, so a missing count is the header's zero.
struct SettledProperties {
    std::uint64_t duration_ms = 0;
    std::optional<std::uint32_t> sample_rate;
    std::optional<std::uint8_t> bit_depth;
    std::optional<std::uint32_t> channels;
};

// Narrows a bit count to the record's one byte. Zero and anything above 255 become none, since a
// plain cast would turn 256 into 0.
std::optional<std::uint8_t> bit_depth_of(std::optional<std::uint32_t> bits) {
    if (!bits || *bits == 0 || *bits > 0xFF) return std::nullopt;
    return static_cast<std::uint8_t>(*bits);
}

// The own reader's properties, each where it knows one and the tag reader's
// otherwise: a header that gave no length is not trusted for the rest either.
SettledProperties probed_properties(const host_impl::StreamInfo& probe, const StreamProperties& reported) {
    SettledProperties settled;
    settled.duration_ms = probe.duration_ms;
    settled.sample_rate = probe.sample_rate && *probe.sample_rate != 0 ? probe.sample_rate : reported.sample_rate;
    // The depth is range-checked before the fallback, so a probe that gives 0 bits still lets the
    // tag reader's value through.
    settled.bit_depth = bit_depth_of(probe.bits_per_sample);
    if (!settled.bit_depth) settled.bit_depth = bit_depth_of(reported.bit_depth);
    if (probe.channels && *probe.channels != 0) {
        settled.channels = probe.channels;
    } else if (reported.channels && *reported.channels != 0) {
        settled.channels = *reported.channels;
    }
    return settled;
}

// Picks one source per property. A probe replaces everything only when the tag reader gave no
// length; when just the channels were missing, the probe supplies those alone. With 180000 ms
// reported, no channel count and a probe saying 2, the rate and depth stay as reported and the
// channels become 2.
SettledProperties settle_properties(const std::filesystem::path& path, const FileTags& file,
                                    const RecordContext& context, bool local) {
    const StreamProperties& reported = file.properties;
    const bool ape_like = file.type == FileType::Ape || file.type == FileType::WavPack;
    const bool reported_channels = reported.channels && *reported.channels != 0;
    std::optional<host_impl::StreamInfo> probe;
    // The probe opens the file a second time, so it runs only for a local file of these two types
    // whose header left a gap.
    if (local && ape_like && (reported.duration_ms == 0 || !reported_channels)) {
        probe = host_impl::probe_path(path);
    }
    if (probe && reported.duration_ms == 0) return probed_properties(*probe, reported);

    SettledProperties settled;
    settled.sample_rate = reported.sample_rate;
    settled.bit_depth = bit_depth_of(reported.bit_depth);
    // For a local file the program's own duration wins over the reported one, which remains the
    // fallback when that reader has no answer.
    const auto own_duration = local ? format_duration::own_reader_duration(path) : std::nullopt;
    settled.duration_ms = own_duration ? *own_duration : reported.duration_ms;
    // A count taken from decoded audio outranks the header's, and the probe's comes last.
    if (context.decoded_channels) {
        settled.channels = context.decoded_channels;
    } else if (reported_channels) {
        settled.channels = *reported.channels;
    } else if (probe && probe->channels) {
        settled.channels = probe->channels;
    }
    return settled;
}

// Expects a fresh record with title_from_filename already true: the flag is cleared here only when
// the tag has a title, and the caller reads it afterwards.
void fill_from_tag(ExtractedTrack& record, const Tag& tag) {
    if (const auto title = tag.text(ItemField::TrackTitle)) {
        record.title = std::string(*title);
        record.title_from_filename = false;
    }
    if (const auto album = tag.text(ItemField::AlbumTitle)) record.album = std::string(*album);

    const auto credit = track_artist_credit(tag);
    record.artist = credit.names;
    // The record keeps ids only when they line up with the names one for one; the
    // credit chooser passes an unmatched list through for other callers.
    if (credit.names && credit.mbids.size() == canonical::split_values(*credit.names).size())
        record.artist_mbids = credit.mbids;
    record.album_artist = album_artist_text(tag);
    record.album_artist_mbid = album_artist_mbid(tag);
    record.genres = split_genres(tag);

    // Year is consulted only when there is no recording date text at all, not when year_of_date
    // gets nothing out of that text.
    if (const auto date = tag.text(ItemField::RecordingDate)) {
        record.year = year_of_date(*date);
    } else if (const auto year = tag.text(ItemField::Year)) {
        record.year = year_of_date(*year);
    }
    const auto number = [&tag](ItemField field) -> std::optional<std::uint32_t> {
        const auto text = tag.text(field);
        return text ? parse_tag_u32(*text) : std::nullopt;
    };
    record.track_number = number(ItemField::TrackNumber);
    record.track_total = number(ItemField::TrackTotal);
    record.disc_number = number(ItemField::DiscNumber);
    record.disc_total = number(ItemField::DiscTotal);
    record.musical_key = initial_key(tag);
    record.compilation = is_compilation(tag);
    record.rating = tag_rating(tag);

    const auto gains = replay_gain::read_tag_values(tag);
    record.rg_track_gain_db = gains.track_gain_db;
    record.rg_track_peak = gains.track_peak;
    record.rg_album_gain_db = gains.album_gain_db;
    record.rg_album_peak = gains.album_peak;
}

// The custom tags are stored as the file holds them: the model the fields came
// from may carry repaired texts or come from the relaxed second read. The tag
// read keeps what its first attempt found; without that the file is read again.
void apply_extra_tags(ExtractedTrack& record, const std::filesystem::path& path, const RecordContext& context) {
    std::optional<extra_tags::ExtraTags> read;
    if (context.custom_tags != nullptr) {
        // A copy, because the context is const and the pairs are moved out of `read` below.
        read = context.custom_tags->tags;
        if (context.stats)
            context.stats->extra_tag_us.fetch_add(static_cast<std::uint64_t>(context.custom_tags->took.count()),
                                                  std::memory_order_relaxed);
    } else {
        const auto start = Clock::now();
        read = extra_tags::read_path_guarded(path);
        if (context.stats) add_elapsed_us(context.stats->extra_tag_us, start);
    }
    // Nothing read leaves the rating from the general tag fields in place and the custom tags
    // empty.
    if (!read) return;
    auto& extra = *read;
    // The file's own rating frames or atoms decide here. NoneFound also clears a rating that
    // fill_from_tag set, while NotApplicable keeps it.
    switch (extra.rating.kind) {
        case extra_tags::FormatRating::Kind::Rated: record.rating = extra.rating.value; break;
        case extra_tags::FormatRating::Kind::NoneFound: record.rating.reset(); break;
        case extra_tags::FormatRating::Kind::NotApplicable: break;
    }
    record.extra_tags = std::move(extra.pairs);
}

std::optional<ExtractedArtwork> as_folder_artwork(const std::optional<netlib::folder_memo::FolderResult>& found) {
    if (!found) return std::nullopt;
    return ExtractedArtwork{found->hash, found->format, ArtworkSource::Folder};
}

}  // namespace

std::optional<ExtractedArtwork> folder_artwork(const std::filesystem::path& path, const RecordContext& context) {
    const std::string text = path.string();
    if (netlib_uri::is_network_uri(text)) {
        // Without both the memo and the computation a share is not searched, and the track simply
        // has no folder cover.
        if (!context.folder_memo || !context.folder_cover) return std::nullopt;
        return as_folder_artwork(netlib::folder_memo::get_or_compute(*context.folder_memo, text, context.folder_cover));
    }
    return local_folder_cover(path, context.artwork_folder, context.local_covers);
}

std::optional<ExtractedArtwork> local_folder_cover(const std::filesystem::path& track,
                                                   const std::filesystem::path& artwork_folder,
                                                   netlib::folder_memo::Memo* covers) {
    if (covers == nullptr) return artwork::find_folder_cover(track, artwork_folder);
    // The memo is keyed by the folder, so the tracks of one album share a single entry.
    const std::filesystem::path folder = track.parent_path();
    const auto found = netlib::folder_memo::get_or_compute_folder(
        *covers, folder.native(),
        [&artwork_folder](std::string_view directory) -> std::optional<netlib::folder_memo::FolderResult> {
            auto cover = artwork::find_folder_artwork(std::filesystem::path(directory), artwork_folder);
            if (!cover) return std::nullopt;
            return netlib::folder_memo::FolderResult{std::move(cover->hash), std::move(cover->format), false};
        });
    return as_folder_artwork(found);
}

// Scan threads may add to the same counter; relaxed order is enough because the sum guards no
// other data.
void add_elapsed_us(std::atomic<std::uint64_t>& counter, Clock::time_point start) {
    const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
    counter.fetch_add(static_cast<std::uint64_t>(elapsed), std::memory_order_relaxed);
}

std::string title_from_file_name(const std::filesystem::path& path) {
    if (!path.has_filename()) return "Unknown";
    // Only the last extension goes: "01. Intro.live.flac" gives "01. Intro.live".
    std::string stem = path.stem().string();
    if (!base::is_valid_utf8(stem)) return "Unknown";
    return stem;
}

// Works without any tag as well: the properties, the custom tags, the folder cover and the file
// name title are still filled in.
ExtractedTrack record_from_tags(const std::filesystem::path& path, const FileTags& file, const RecordContext& context) {
    ExtractedTrack record;
    const bool local = !netlib_uri::is_network_uri(path.string());

    const auto settled = settle_properties(path, file, context, local);
    record.duration_ms = settled.duration_ms;
    record.channels = settled.channels;
    record.sample_rate = settled.sample_rate;
    record.bitrate = file.properties.bitrate_kbps;
    record.bit_depth = settled.bit_depth;
    if (const auto name = file_type_name(file.type, file.custom_type_name)) record.codec = std::string(*name);

    // Assumed until fill_from_tag finds a title, so it must be set before that call.
    record.title_from_filename = true;
    const Tag* tag = file.primary_or_first_tag();
    if (tag) {
        fill_from_tag(record, *tag);
        // Needs the credits that fill_from_tag has just stored.
        bound_credits(record, path);
        record.artwork = artwork::save_embedded_artwork(tag->pictures, context.artwork_folder);
    }
    // Runs after fill_from_tag, whose rating would otherwise overwrite the one decided here.
    apply_extra_tags(record, path, context);
    // An embedded picture wins; the folder is looked at only when none was saved.
    if (!record.artwork) record.artwork = folder_artwork(path, context);
    if (record.title_from_filename) record.title = title_from_file_name(path);
    return record;
}

}  // namespace larkspin::scanner::extract
