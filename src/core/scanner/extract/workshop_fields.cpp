/*
 * Reads the editable tag fields of one audio file into a map of normalised strings. The extension
 * chooses the path: DSF files are read frame by frame from their ID3v2 block, DFF files are
 * refused, and other files go through the general tag reader. Both reading paths turn each source
 * value into an optional string and hand it to one setter, which normalises it and drops what is
 * absent or blank. A field missing from the map therefore means the file gave no usable value,
 * while a failed read comes back as an error text.
 */
#include "core/scanner/extract/workshop_fields.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "core/audio_format/dsd/metadata.hpp"
#include "core/base/strings.hpp"
#include "core/canonical/names.hpp"
#include "core/io/id3_frames.hpp"
#include "core/media/file_source.hpp"
#include "core/scanner/extract/credits.hpp"
#include "core/scanner/extract/dsf_id3.hpp"
#include "core/scanner/extract/file_credits.hpp"
#include "core/scanner/extract/item_values.hpp"
#include "core/scanner/extract/read_tagged.hpp"
#include "core/scanner/extract/tag_numbers.hpp"
#include "core/tagio/read_id3v2_tag.hpp"

namespace larkspin::tag_workshop {

namespace {

namespace fs = std::filesystem;
using io::id3_frames::Frame;

// Descriptions of the user text frames that hold these ids in an ID3v2 block. They are compared
// without regard to ASCII case, so the capitals here don't matter. The recording id has no entry
// because it is read from UFID frames.
constexpr std::string_view kWorkshopMbAlbumId = "MusicBrainz Album Id";
constexpr std::string_view kWorkshopMbReleaseGroupId = "MusicBrainz Release Group Id";
constexpr std::string_view kWorkshopMbReleaseTrackId = "MusicBrainz Release Track Id";
constexpr std::string_view kWorkshopMbArtistId = "MusicBrainz Artist Id";
constexpr std::string_view kWorkshopMbAlbumArtistId = "MusicBrainz Album Artist Id";

// Neither drops duplicates nor trims. The separator depends on the text built so far, so {"a",
// "b"} gives "a; b", and empty strings at the front leave no leading separator.
std::string join_semicolon(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& p : parts) {
        if (!out.empty()) out += "; ";
        out += p;
    }
    return out;
}

// Passes "no number" through, so a failed parse ends as an absent field and not as "0".
std::optional<std::string> number_text(std::optional<std::uint32_t> n) {
    if (!n) return std::nullopt;
    return std::to_string(*n);
}

// ---- DSF: the frames of the ID3v2 block ----

// The whole text of the first frame with `id`, when that frame holds text; its
// values are put back together at the NULs that separated them.
std::optional<std::string> first_frame_text(std::span<const Frame> frames, std::string_view id) {
    // The first frame with the id decides: if it holds no values the search ends there, and a
    // later frame with the same id is not consulted.
    for (const auto& f : frames) {
        if (f.id != id) continue;
        if (f.values.empty()) return std::nullopt;
        std::string text;
        for (std::size_t i = 0; i < f.values.size(); ++i) {
            if (i > 0) text += '\0';
            text += f.values[i];
        }
        return text;
    }
    return std::nullopt;
}

// A number and its total, as in "3/12". `second` is set only when `first` is.
struct NumberPair {
    std::optional<std::uint32_t> first;
    std::optional<std::uint32_t> second;
};

// "3/12" and "3\012" give both numbers; "3/12/1" keeps 3 alone; a first part
// that is not a plain number gives neither.
NumberPair number_pair(const std::optional<std::string>& text) {
    if (!text) return {};
    const std::string_view t = *text;
    // The length 2 is needed because the set contains a NUL, at which a plain literal would end.
    // With no separator `cut` is npos, and the next substr takes the whole text as the number.
    const auto cut = t.find_first_of(std::string_view("/\0", 2));
    NumberPair pair;
    pair.first = scanner::extract::parse_tag_u32(t.substr(0, cut));
    if (!pair.first) return {};
    // `cut + 1` is at most the length of the text, so substr can't throw even for "3/". Everything
    // after the first separator must parse as one number, which is why "12/1" yields no total.
    if (cut != std::string_view::npos) pair.second = scanner::extract::parse_tag_u32(t.substr(cut + 1));
    return pair;
}

// False for empty text, which all_of alone would accept.
bool workshop_digits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The year of an ID3v2.4 timestamp: yyyy, then optionally -MM, -dd, Thh, :mm, :ss.
std::optional<std::int32_t> timestamp_year(std::string_view t) {
    if (t.size() < 4 || !workshop_digits(t.substr(0, 4))) return std::nullopt;
    constexpr std::array<char, 5> kSeparators{'-', '-', 'T', ':', ':'};
    std::size_t at = 4;
    // Each later part is a separator and two digits, and the text may end after any whole part.
    // "2004-05" passes '-' with "05", reaches the end at 7 and gives 2004; "2004-5" has two
    // characters left where three are needed and gives nothing.
    for (char sep : kSeparators) {
        if (at == t.size()) break;
        if (t.size() - at < 3 || t[at] != sep || !workshop_digits(t.substr(at + 1, 2))) return std::nullopt;
        at += 3;
    }
    // Text left after the seconds, such as a zone suffix, makes the whole timestamp invalid.
    if (at != t.size()) return std::nullopt;
    return (t[0] - '0') * 1000 + (t[1] - '0') * 100 + (t[2] - '0') * 10 + (t[3] - '0');
}

// TYER is tried both when TDRC is missing and when its text is not a valid timestamp, so a
// malformed TDRC does not hide a usable older year frame.
std::optional<std::string> dsf_year(std::span<const Frame> frames) {
    std::optional<std::int32_t> year;
    if (auto tdrc = first_frame_text(frames, "TDRC")) year = timestamp_year(*tdrc);
    if (!year)
        if (auto tyer = first_frame_text(frames, "TYER")) year = dsd::metadata::parse_year(*tyer);
    if (!year) return std::nullopt;
    return std::to_string(*year);
}

// Distinct genre names across all values (cut at NUL, ';' and backslash), first
// spelling kept, joined with "; ".
std::string genre_text(const std::vector<std::string>& values) {
    // The values are joined with NUL, one of the characters genre names are cut at, so two values
    // can't run together and duplicates are found across values as well as inside one.
    std::string all;
    for (const auto& v : values) {
        if (!all.empty()) all += '\0';
        all += v;
    }
    return join_semicolon(canonical::unique_names(all));
}

// As with the text frames, the first TCON frame decides alone; genres in further TCON frames are
// not added.
std::optional<std::string> dsf_genre(std::span<const Frame> frames) {
    for (const auto& f : frames) {
        if (f.id != "TCON") continue;
        if (f.values.empty()) return std::nullopt;
        return genre_text(f.values);
    }
    return std::nullopt;
}

// The identifiers of the user text frames with `description` (any ASCII case),
// each value cut at "/" where several were written into one.
std::optional<std::string> musicbrainz_values(std::span<const Frame> frames, std::string_view description) {
    // Unlike the plain text frames, every matching frame contributes, in file order, and repeated
    // ids are kept.
    const std::string wanted = base::to_lower_ascii(description);
    std::vector<std::string> ids;
    for (const auto& f : frames) {
        if (f.id != "TXXX" || base::to_lower_ascii(f.description) != wanted) continue;
        for (const auto& v : f.values) {
            std::size_t from = 0;
            // The loop runs one step past the last character so that the end of the value closes
            // the final piece. For "a/b" it cuts "a" at index 1 and "b" at index 3; blank pieces,
            // as from "a//b", are skipped.
            for (std::size_t i = 0; i <= v.size(); ++i) {
                if (i < v.size() && v[i] != '/') continue;
                auto piece = canonical::trim(std::string_view(v).substr(from, i - from));
                if (!piece.empty()) ids.emplace_back(piece);
                from = i + 1;
            }
        }
    }
    if (ids.empty()) return std::nullopt;
    return join_semicolon(ids);
}

// Recording ids live in "UFID" frames, whose owner and bytes only the general
// reader keeps; it is asked only when the block has such a frame.
std::optional<std::string> dsf_recording_ids(const fs::path& path, std::span<const Frame> frames) {
    if (std::none_of(frames.begin(), frames.end(), [](const Frame& f) { return f.id == "UFID"; })) return std::nullopt;
    // This reads the file a second time through the general reader. A failure here just leaves the
    // recording id out; the fields taken from the frames are still returned.
    auto file = scanner::extract::read_tagged_file(path);
    if (!file) return std::nullopt;
    const auto* tag = file->tag_of(scanner::TagKind::Id3v2);
    if (!tag) return std::nullopt;
    std::vector<std::string> ids;
    for (const auto& item : tag->items) {
        // The key is checked too, so a recording id that the general reader found under another
        // key is not taken.
        if (item.field != scanner::ItemField::MusicBrainzRecordingId || item.key != "UFID") continue;
        if (const auto* text = std::get_if<scanner::ItemText>(&item.value)) ids.push_back(text->text);
    }
    if (ids.empty()) return std::nullopt;
    return join_semicolon(ids);
}

// Track and disc frames are parsed once and feed two fields each: a TPOS of "1/2" gives disc
// number "1" and disc total "2". `path` is needed only for the recording ids.
FieldMap fields_of_dsf_frames(const fs::path& path, std::span<const Frame> frames) {
    FieldMap fields;
    const auto track = number_pair(first_frame_text(frames, "TRCK"));
    const auto disc = number_pair(first_frame_text(frames, "TPOS"));
    const auto artists = scanner::extract::artist_credits_of_id3_frames(frames).artists;
    set_normalised_value(fields, TagField::Title, first_frame_text(frames, "TIT2"));
    set_normalised_value(fields, TagField::Artist, artists.empty() ? std::nullopt : std::optional<std::string>(artists));
    set_normalised_value(fields, TagField::Album, first_frame_text(frames, "TALB"));
    set_normalised_value(fields, TagField::AlbumArtist, first_frame_text(frames, "TPE2"));
    set_normalised_value(fields, TagField::Year, dsf_year(frames));
    set_normalised_value(fields, TagField::TrackNumber, number_text(track.first));
    set_normalised_value(fields, TagField::TrackTotal, number_text(track.second));
    set_normalised_value(fields, TagField::DiscNumber, number_text(disc.first));
    set_normalised_value(fields, TagField::DiscTotal, number_text(disc.second));
    set_normalised_value(fields, TagField::Genre, dsf_genre(frames));
    set_normalised_value(fields, TagField::Composer, first_frame_text(frames, "TCOM"));
    set_normalised_value(fields, TagField::MbReleaseId, musicbrainz_values(frames, kWorkshopMbAlbumId));
    set_normalised_value(fields, TagField::MbReleaseGroupId, musicbrainz_values(frames, kWorkshopMbReleaseGroupId));
    set_normalised_value(fields, TagField::MbRecordingId, dsf_recording_ids(path, frames));
    set_normalised_value(fields, TagField::MbReleaseTrackId, musicbrainz_values(frames, kWorkshopMbReleaseTrackId));
    set_normalised_value(fields, TagField::MbArtistId, musicbrainz_values(frames, kWorkshopMbArtistId));
    set_normalised_value(fields, TagField::MbAlbumArtistId, musicbrainz_values(frames, kWorkshopMbAlbumArtistId));
    return fields;
}

// Little-endian read of eight bytes, which the caller must guarantee are there. It starts at the
// highest byte, so p[0] ends up lowest: 1C followed by seven zero bytes gives 28.
std::uint64_t workshop_le64(const std::uint8_t* p) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

// Why the block of a DSF file could not be read: the open or read error, a tag
// at the metadata pointer that cannot be read, else the header itself.
std::string why_dsf_unreadable(const fs::path& path) {
    // Called after the frames could not be had, to find a message for the user. It opens the file
    // afresh and repeats the steps in order, so the earliest failing one supplies the text.
    auto source = media::FileSource::open(path.string());
    if (!source) return source.error().display();
    std::array<std::uint8_t, 28> head{};
    const auto got = media::read_fully(**source, head);
    if (!got) return got.error().display();
    // The DSD chunk is 28 bytes: the magic, its own size at offset 4, and the metadata pointer at
    // offset 20. A short read is tested first, so the fields are examined only when all bytes
    // arrived.
    if (*got != head.size() || std::memcmp(head.data(), "DSD ", 4) != 0 || workshop_le64(head.data() + 4) != head.size())
        return std::string(kDsfHeaderUnrecognised);
    const auto pointer = workshop_le64(head.data() + 20);
    // A zero pointer means the file has no metadata block, so there is nothing to seek to.
    if (pointer != 0) {
        if (auto sought = (*source)->seek(media::Whence::Start, static_cast<std::int64_t>(pointer)); !sought)
            return sought.error().display();
        auto tag = tagio::read_id3v2_tag(**source);
        // Finding no tag at the pointer is not reported as a tag error; it falls through to the
        // general header message, as does a tag that reads well here.
        if (!tag && tag.error().kind != tagio::Id3v2TagError::Kind::NoTag) return tag.error().text;
    }
    return std::string(kDsfHeaderUnrecognised);
}

tl::expected<FieldMap, std::string> read_dsf_fields(const fs::path& path) {
    auto frames = scanner::extract::dsf_id3_frames(path);
    if (!frames) return tl::unexpected(why_dsf_unreadable(path));
    return fields_of_dsf_frames(path, *frames);
}

// ---- Other files: the general tag reader ----

std::optional<std::string> first_item_text(const scanner::Tag& tag, scanner::ItemField field) {
    // Items of the field whose value is not text are passed over and the search goes on, unlike
    // the frame lookup, which stops at its first match.
    for (const auto& item : tag.items) {
        if (item.field != field) continue;
        if (const auto* text = std::get_if<scanner::ItemText>(&item.value)) return text->text;
    }
    return std::nullopt;
}

// Used for the id fields, where a tag may hold several values; repeats are kept.
std::optional<std::string> all_item_texts(const scanner::Tag& tag, scanner::ItemField field) {
    std::vector<std::string> texts;
    for (const auto& item : tag.items)
        if (item.field == field)
            if (const auto* text = std::get_if<scanner::ItemText>(&item.value)) texts.push_back(text->text);
    if (texts.empty()) return std::nullopt;
    return join_semicolon(texts);
}

std::optional<std::string> item_number(const scanner::Tag& tag, scanner::ItemField field) {
    const auto text = first_item_text(tag, field);
    return text ? number_text(scanner::extract::parse_tag_u32(canonical::trim(*text))) : std::nullopt;
}

std::optional<std::string> item_year(const scanner::Tag& tag) {
    // The year item is consulted only when there is no recording date text at all. A date that is
    // present but gives no year leaves the field absent.
    auto date = first_item_text(tag, scanner::ItemField::RecordingDate);
    if (!date) date = first_item_text(tag, scanner::ItemField::Year);
    if (!date) return std::nullopt;
    const auto year = scanner::extract::year_of_date(canonical::trim(*date));
    return year ? std::optional<std::string>(std::to_string(*year)) : std::nullopt;
}

tl::expected<FieldMap, std::string> read_general_fields(const fs::path& path) {
    auto file = scanner::extract::read_tagged_file(path);
    if (!file) return tl::unexpected(file.error());
    const scanner::Tag* tag = file->primary_or_first_tag();
    FieldMap fields;
    // A file without tags is a success with no fields, not an error.
    if (!tag) return fields;
    using scanner::ItemField;
    auto genres = scanner::extract::field_values(*tag, ItemField::Genre);
    set_normalised_value(fields, TagField::Title, first_item_text(*tag, ItemField::TrackTitle));
    set_normalised_value(fields, TagField::Artist, scanner::extract::track_artist_text(*tag));
    set_normalised_value(fields, TagField::Album, first_item_text(*tag, ItemField::AlbumTitle));
    set_normalised_value(fields, TagField::AlbumArtist, first_item_text(*tag, ItemField::AlbumArtist));
    set_normalised_value(fields, TagField::Year, item_year(*tag));
    set_normalised_value(fields, TagField::TrackNumber, item_number(*tag, ItemField::TrackNumber));
    set_normalised_value(fields, TagField::TrackTotal, item_number(*tag, ItemField::TrackTotal));
    set_normalised_value(fields, TagField::DiscNumber, item_number(*tag, ItemField::DiscNumber));
    set_normalised_value(fields, TagField::DiscTotal, item_number(*tag, ItemField::DiscTotal));
    set_normalised_value(fields, TagField::Genre, genres.empty() ? std::nullopt : std::optional<std::string>(genre_text(genres)));
    set_normalised_value(fields, TagField::Composer, first_item_text(*tag, ItemField::Composer));
    set_normalised_value(fields, TagField::MbReleaseId, all_item_texts(*tag, ItemField::MusicBrainzReleaseId));
    set_normalised_value(fields, TagField::MbReleaseGroupId, all_item_texts(*tag, ItemField::MusicBrainzReleaseGroupId));
    set_normalised_value(fields, TagField::MbRecordingId, all_item_texts(*tag, ItemField::MusicBrainzRecordingId));
    // The reader's track id item fills the release track id; the recording id comes from its own
    // item above, so the two must not be swapped.
    set_normalised_value(fields, TagField::MbReleaseTrackId, all_item_texts(*tag, ItemField::MusicBrainzTrackId));
    set_normalised_value(fields, TagField::MbArtistId, all_item_texts(*tag, ItemField::MusicBrainzArtistId));
    set_normalised_value(fields, TagField::MbAlbumArtistId, all_item_texts(*tag, ItemField::MusicBrainzReleaseArtistId));
    return fields;
}

// The extension, lower-cased; none when there is none or it is not UTF-8 text.
std::optional<std::string> workshop_extension(const fs::path& path) {
    const std::string ext = path.extension().string();
    // The extension includes its dot, so a size below 2 covers both "name" and "name.". "Song.DSF"
    // gives "dsf".
    if (ext.size() < 2) return std::nullopt;
    return base::to_lower_ascii(ext.substr(1));
}

}  // namespace

// Never removes or blanks an entry: an absent value, or one that normalises to nothing, leaves the
// map as it was. Otherwise the new value replaces any earlier one for the field.
void set_normalised_value(FieldMap& fields, TagField field, const std::optional<std::string>& value) {
    if (!value) return;
    auto normalised = tag_value::normalize(field, *value);
    if (normalised.empty()) return;
    fields[field] = std::move(normalised);
}

tl::expected<FieldMap, std::string> read_fields(const fs::path& path) {
    // An absent extension equals neither literal, so such files go to the general reader. DFF is
    // refused by name alone, before the file is opened.
    const auto ext = workshop_extension(path);
    if (ext == "dsf") return read_dsf_fields(path);
    if (ext == "dff") return tl::unexpected(std::string(kDffRefused));
    return read_general_fields(path);
}

}  // namespace larkspin::tag_workshop
