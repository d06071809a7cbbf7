/*
 * Reads a file's artist and album artist credits with their MusicBrainz ids, and uses them to keep
 * the ids right when an edit changes the names. DSF files go through their ID3v2 frames and other
 * files through the general tag reader, both ending in the same FileArtistCredits.
 * write_tags_keeping_mbids reads the old credits, lets keep_mbids_in_line add id fields to the
 * edit, and then writes it.
 */
#include "core/scanner/extract/file_credits.hpp"

#include "core/base/strings.hpp"
#include "core/canonical/credits.hpp"
#include "core/scanner/extract/credits.hpp"
#include "core/scanner/extract/dsf_id3.hpp"
#include "core/scanner/extract/item_values.hpp"
#include "core/scanner/extract/read_tagged.hpp"
#include "core/scanner/extract/tag_edit_writer.hpp"
#include "core/io/id3_frames.hpp"
#include "core/tagio/id3_artists.hpp"

namespace larkspin::scanner::extract {

namespace {

using io::id3_frames::Frame;
using tagio::TagField;

constexpr std::string_view kArtistIdDescription = "MusicBrainz Artist Id";
constexpr std::string_view kAlbumArtistIdDescription = "MusicBrainz Album Artist Id";

std::string credits_join(const std::vector<std::string>& values) {
    std::string out;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) out += "; ";
        out += values[i];
    }
    return out;
}

// Gives an empty list when no frame has this description, so callers cannot tell a missing frame
// from one without valid ids.
std::vector<std::string> credits_user_text_ids(std::span<const Frame> frames, std::string_view description) {
    const auto joined = id3::user_text_joined(frames, description);
    return joined ? canonical::parse_mbids(*joined) : std::vector<std::string>{};
}

// A field the edit does not hold reads as an empty text, the same as one set to empty.
std::string credits_edit_text(const tagio::FieldMap& map, TagField field) {
    const auto it = map.find(field);
    return it == map.end() ? std::string() : it->second;
}

}  // namespace

FileArtistCredits artist_credits_of_id3_frames(std::span<const Frame> frames) {
    FileArtistCredits out;
    // The lead artists: "TPE1" against the "artists" user text frames, whichever
    // names more artists ("TPE1" on a tie).
    out.artists = id3::lead_artists(frames).value_or(std::string());
    out.artist_mbids = credits_user_text_ids(frames, kArtistIdDescription);
    out.album_artist = id3::text_frame_text(frames, "TPE2").value_or(std::string());
    // A frame holding several values (version 2.4) gives them one by one, as the
    // other tag formats do, so that an undo writes each of them back.
    for (const auto& frame : frames) {
        if (frame.id != "TPE2") continue;
        for (const auto& value : frame.values)
            if (!value.empty()) out.album_artist_values.push_back(value);
        // Only the first "TPE2" frame gives values; repeats of it are ignored.
        break;
    }
    out.album_artist_mbids = credits_user_text_ids(frames, kAlbumArtistIdDescription);
    return out;
}

// A file without tags gives empty credits, which differs from the absent result of
// artist_credits_of_file for a file that could not be read.
FileArtistCredits artist_credits_of_tags(const FileTags& file) {
    const Tag* tag = file.primary_or_first_tag();
    if (tag == nullptr) return {};
    FileArtistCredits out;
    auto credit = track_artist_credit(*tag);
    out.artists = credit.names.value_or(std::string());
    out.artist_mbids = std::move(credit.mbids);
    for (const auto& item : tag->items) {
        if (item.field != ItemField::AlbumArtist) continue;
        // A multi-value frame (ID3v2.4) reads as one text whose values are cut by NULs.
        if (const auto* text = std::get_if<ItemText>(&item.value))
            for (const auto value : tagio::nul_separated_values(text->text))
                if (!value.empty()) out.album_artist_values.emplace_back(value);
    }
    // Joined from the values already cut, so one item holding "A", NUL, "B" gives the two values
    // and the text "A; B".
    out.album_artist = credits_join(out.album_artist_values);
    out.album_artist_mbids = canonical::parse_mbids(field_values(*tag, ItemField::MusicBrainzReleaseArtistId));
    return out;
}

std::optional<FileArtistCredits> artist_credits_of_file(const std::filesystem::path& path) {
    // The reader is chosen by the file name's extension, not by its content.
    if (base::equals_lower_ascii(path.extension().string(), ".dsf")) {
        auto frames = dsf_id3_frames(path);
        if (!frames) return std::nullopt;
        return artist_credits_of_id3_frames(*frames);
    }
    auto tags = read_tagged_file(path);
    if (!tags) return std::nullopt;
    return artist_credits_of_tags(*tags);
}

// Returns a copy of the edit with id fields added where names change but the caller gave no ids.
// Ids the caller did give are left alone, and without the file's old credits nothing is added.
tagio::FieldMap keep_mbids_in_line(const std::optional<FileArtistCredits>& file, const tagio::FieldMap& edit) {
    tagio::FieldMap out = edit;
    if (!file) return out;
    if (edit.contains(TagField::Artist) && !edit.contains(TagField::MbArtistId)) {
        // Matches the old names and ids against the new names. When that gives no result, the id
        // field stays out of the edit.
        const auto aligned =
            canonical::align_artist_mbids(file->artists, file->artist_mbids, credits_edit_text(edit, TagField::Artist));
        if (aligned) out[TagField::MbArtistId] = credits_join(*aligned);
    }
    if (edit.contains(TagField::AlbumArtist) && !edit.contains(TagField::MbAlbumArtistId)) {
        // Both names are compared in canonical form, so a change that this form evens out does not
        // count as a new artist and the ids stay.
        const bool renamed = canonical::canonicalize(credits_edit_text(edit, TagField::AlbumArtist)) !=
                             canonical::canonicalize(file->album_artist);
        // The old ids belong to the former album artist, so a rename from "Anna" to "Bert" sets
        // the field to an empty text. A file without such ids gets no extra field.
        if (renamed && !file->album_artist_mbids.empty()) out[TagField::MbAlbumArtistId] = "";
    }
    return out;
}

// Returns the edit as written, including any id fields added here, so the caller can tell what
// went into the file beyond its own request.
tl::expected<tagio::FieldMap, std::string> write_tags_keeping_mbids(const std::filesystem::path& path,
                                                                    const tagio::FieldMap& edit) {
    const bool artist_rule = edit.contains(TagField::Artist) && !edit.contains(TagField::MbArtistId);
    const bool album_artist_rule = edit.contains(TagField::AlbumArtist) && !edit.contains(TagField::MbAlbumArtistId);
    // The old credits must be read before the write, which replaces the names they are compared
    // with. When neither rule applies, the file is not read for them at all.
    tagio::FieldMap adjusted =
        artist_rule || album_artist_rule ? keep_mbids_in_line(artist_credits_of_file(path), edit) : edit;
    if (auto written = write_tag_edit(path, adjusted); !written) return tl::unexpected(std::move(written.error()));
    return adjusted;
}

}  // namespace larkspin::scanner::extract
