/*
 * Turns one album match into the record the workshop receives. build_tag_changes reduces both
 * sides to the matcher's form, copies the scores and verdict, then walks the matched pairs to fill
 * a field map per local track. Tracks left without a pair are listed by id. The helpers above it
 * decide how names and ids are joined and which values count as blank.
 */
#include "core/enrichment/tag_changes.hpp"

#include <algorithm>

#include "core/base/strings.hpp"
#include "core/enrichment/album_match.hpp"
#include "core/text/unicode_space.hpp"

namespace larkspin::enrichment::album_match {
namespace {

using tagio::TagField;

// Used both to split the local artist text and to join names, ids and genres, so the two
// directions must stay in step.
constexpr std::string_view kNameSeparator = "; ";

// Tracks are copied one for one and in order, because the pair indexes that come back are applied
// to album.tracks. A track's own artist is not passed on.
MatcherAlbum local_side(const LocalAlbum& album) {
    MatcherAlbum side;
    side.title = album.title;
    side.artist = album.artist;
    if (album.artist)
        for (const auto name : base::split(*album.artist, kNameSeparator)) side.artists.emplace_back(name);
    for (const auto& track : album.tracks)
        side.tracks.push_back({track.duration_ms, track.track_number, track.disc_number, track.title});
    return side;
}

// The trimmed, distinct, non-blank texts joined in order.
std::string join_distinct(const std::vector<std::string_view>& texts) {
    // Holds views into the caller's strings for the duplicate check, which compares exact bytes
    // after trimming: " A ", "", "A", "B" gives "A; B", while "a" and "A" both stay.
    std::vector<std::string_view> taken;
    std::string out;
    for (const auto raw : texts) {
        const std::string_view text = text::trim_white_space(raw);
        if (text.empty() || std::find(taken.begin(), taken.end(), text) != taken.end()) continue;
        if (!taken.empty()) out += kNameSeparator;
        out += text;
        taken.push_back(text);
    }
    return out;
}

// Prefers the name as credited and falls back to the artist's own name when that is blank. The
// views borrow from the credit, so no temporary strings may be put in the list.
std::string joined_credited_names(const std::vector<mb::ArtistCredit>& credit) {
    std::vector<std::string_view> names;
    for (const auto& entry : credit)
        names.push_back(text::trim_white_space(entry.name).empty() ? std::string_view(entry.artist.name)
                                                                    : std::string_view(entry.name));
    return join_distinct(names);
}

// A blank value leaves the field out of the map instead of storing an empty text. Other values are
// stored untrimmed.
void put(tagio::FieldMap& values, TagField field, std::string value) {
    if (!text::trim_white_space(value).empty()) values.emplace(field, std::move(value));
}

// There is no default case, so compilers can warn about an unhandled tier; a value outside the
// cases ends as NoMatch.
MatchVerdict verdict_of(MatchTier tier) {
    switch (tier) {
    case MatchTier::Confident: return MatchVerdict::Confident;
    case MatchTier::Review: return MatchVerdict::Doubtful;
    case MatchTier::NoMatch: break;
    }
    return MatchVerdict::NoMatch;
}

MatchRelease workshop_release(const mb::Release& release, const AlbumSummary& summary) {
    MatchRelease out;
    out.mbid = release.id;
    out.release_group_mbid = summary.release_group_mbid;
    out.title = release.title;
    out.artist = summary.release_artist;
    // An empty date is treated like a missing one, so the optional is never set to an empty text.
    if (release.date && !release.date->empty()) out.date = release.date;
    out.country = release.country;
    out.track_count = std::uint64_t(summary.release_track_count);
    out.has_front_cover = summary.has_front_cover;
    return out;
}

}  // namespace

std::string joined_artist_ids(const std::vector<mb::ArtistCredit>& credit) {
    std::vector<std::string_view> ids;
    for (const auto& entry : credit) ids.push_back(entry.artist.id);
    return join_distinct(ids);
}

// Pair indexes from match_album are applied to album.tracks and to release_tracks(release), so the
// summary given to the matcher must list the release's tracks in that same order.
ReleaseMatch build_tag_changes(const LocalAlbum& album, const mb::Release& release, bool from_tags) {
    const auto match = match_album(local_side(album), musicbrainz::release_summary(release));
    const auto summary = musicbrainz::album_summary(release);
    const auto tracks = musicbrainz::release_tracks(release);
    const std::string album_artist_ids = joined_artist_ids(release.artist_credit);
    const std::string genres = base::join(summary.genres, kNameSeparator);
    const std::string disc_total = std::to_string(release.media.size());

    ReleaseMatch out;
    out.release = workshop_release(release, summary);
    // Filled by position: the order here must follow the field order of MatchScore, since swapping
    // two counts or two scores would still compile.
    out.score = {match.title_similarity, match.artist_similarity,  match.track_score,
                 match.local_count,      match.release_count,      match.paired_count,
                 match.confident_count,  match.score};
    out.from_tags = from_tags;
    // A release named by tags never gets NoMatch: 10 of 10 local tracks paired is Confident, 9 of
    // 10 Doubtful. The empty check matters because 0 paired of 0 would otherwise count as
    // complete.
    if (from_tags)
        out.verdict = !album.tracks.empty() && match.paired_count == match.local_count ? MatchVerdict::Confident
                                                                                        : MatchVerdict::Doubtful;
    else
        out.verdict = verdict_of(match.tier);

    std::vector<bool> paired(album.tracks.size());
    for (const auto& pair : match.pairs) {
        // Runs before the track is marked as paired, so a local track whose pair is dropped here
        // for its release index still appears in unmatched.
        if (pair.local_index >= album.tracks.size() || pair.release_index >= tracks.size()) continue;
        paired[pair.local_index] = true;
        const auto& rt = tracks[pair.release_index];
        // The chosen credit feeds both the artist names and the artist ids below, which keeps the
        // two fields describing the same artists.
        const auto& credit = rt.track->artist_credit.empty() ? release.artist_credit : rt.track->artist_credit;
        tagio::FieldMap values;
        put(values, TagField::Title, rt.title);
        put(values, TagField::Artist, joined_credited_names(credit));
        put(values, TagField::Album, release.title);
        put(values, TagField::AlbumArtist, summary.release_artist);
        // Comes from the summary's original year, whereas the release shown in the result carries
        // its own date.
        if (summary.original_year) put(values, TagField::Year, std::to_string(*summary.original_year));
        if (rt.number) put(values, TagField::TrackNumber, std::to_string(*rt.number));
        put(values, TagField::TrackTotal, std::to_string(rt.medium_track_count));
        put(values, TagField::DiscNumber, std::to_string(rt.disc));
        put(values, TagField::DiscTotal, disc_total);
        put(values, TagField::Genre, genres);
        put(values, TagField::MbReleaseId, release.id);
        if (summary.release_group_mbid) put(values, TagField::MbReleaseGroupId, *summary.release_group_mbid);
        if (rt.track->recording) put(values, TagField::MbRecordingId, rt.track->recording->id);
        put(values, TagField::MbReleaseTrackId, rt.track->id);
        put(values, TagField::MbArtistId, joined_artist_ids(credit));
        put(values, TagField::MbAlbumArtistId, album_artist_ids);
        out.tracks.push_back({album.tracks[pair.local_index].track_id, pair.score, std::move(values)});
    }
    // Walks the album rather than the pairs, so the unmatched ids come out in local track order.
    for (std::size_t i = 0; i < album.tracks.size(); ++i)
        if (!paired[i]) out.unmatched.push_back(album.tracks[i].track_id);
    return out;
}

}  // namespace larkspin::enrichment::album_match
