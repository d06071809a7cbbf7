/*
 * Flattens a nested MusicBrainz release into the plain values that matching and storing need.
 * release_tracks walks the media once and yields a flat list; release_summary turns that list into
 * the matcher's side, and collect_track_credits later uses the matcher's indexes to get back to
 * the same entries. Those entries point into the release, so it has to stay alive and unmoved
 * until the credits are collected. Missing or empty texts mostly fall back to a second source,
 * such as the artist's own name for an empty credited name.
 */
#include "core/enrichment/release_summary.hpp"

#include <algorithm>
#include <charconv>

#include "core/base/strings.hpp"
#include "core/base/utf8.hpp"
#include "core/text/unicode_space.hpp"
#include "core/unicode/case_map.hpp"

namespace larkspin::enrichment::musicbrainz {
namespace {

// Both ends are inclusive; a year outside them is treated as unknown.
constexpr std::int64_t kFirstYear = 1860;
constexpr std::int64_t kLastYear = 2100;
constexpr std::size_t kMaxGenres = 3;

// "arranger" is in both lists, so the same person may be found through the work and through the
// recording; add_relation_credit keeps one entry if name and detail agree too.
constexpr std::string_view kWorkRoles[] = {"composer", "lyricist", "writer", "arranger"};
constexpr std::string_view kRecordingRoles[] = {"producer", "mix",       "engineer",     "vocal",     "instrument",
                                                "performer", "arranger", "orchestrator", "conductor", "remixer"};

std::optional<std::string> non_empty(const std::optional<std::string>& text) {
    if (text && !text->empty()) return text;
    return std::nullopt;
}

// Prefers the release group's first release date, so that a reissue gets the year of the first
// edition. An empty text counts as missing and falls through to the release's own date.
std::optional<std::string> original_date(const mb::Release& release) {
    if (release.release_group) {
        if (auto date = non_empty(release.release_group->first_release_date)) return date;
    }
    return non_empty(release.date);
}

// The year of the date's first four characters, within the plausible range.
std::optional<std::int64_t> year_of(std::string_view date) {
    if (date.size() < 4) return std::nullopt;
    const auto* p = reinterpret_cast<const unsigned char*>(date.data());
    std::size_t at = 0;
    // Walks four characters and then checks that they took four bytes: "1997-05-12" does, while
    // "199é" takes five and is refused.
    for (int chars = 0; chars < 4; ++chars) {
        const std::size_t n = base::utf8_sequence_length(p + at, p + date.size());
        if (n == 0) return std::nullopt;
        at += n;
    }
    if (at != 4) return std::nullopt;  // a multi-byte character among the first four bytes
    std::string_view digits = date.substr(0, 4);
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    std::int64_t year = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), year);
    // All four places have to be read as a number: for "19-0" parsing stops after "19", so there
    // is no year.
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    if (year < kFirstYear || year > kLastYear) return std::nullopt;
    return year;
}

std::string first_upper(std::string_view part) {
    if (part.empty()) return {};
    const auto* p = reinterpret_cast<const unsigned char*>(part.data());
    std::size_t n = base::utf8_sequence_length(p, p + part.size());
    // Where no valid sequence is found, one byte is taken as the first character, so the split
    // below still covers the whole text. The rest of the part keeps its case.
    if (n == 0) n = 1;
    return unicode::to_upper(part.substr(0, n)) + std::string(part.substr(n));
}

bool has_role(std::span<const std::string_view> roles, std::string_view role) {
    return std::find(roles.begin(), roles.end(), role) != roles.end();
}

// Appends at most one credit, and none if the relation is not to an artist, has a role outside
// `roles` or yields no name.
void add_relation_credit(const mb::Relation& relation, std::span<const std::string_view> roles,
                         std::vector<RecordingCredit>& credits) {
    if (relation.target_type != "artist" || !has_role(roles, relation.type) || !relation.artist) return;
    std::string name;
    // The name as credited wins over the artist's own name. One that is only white space trims to
    // empty and falls back as well.
    if (relation.target_credit) name = std::string(text::trim_white_space(*relation.target_credit));
    if (name.empty()) name = std::string(text::trim_white_space(relation.artist->name));
    if (name.empty()) return;
    RecordingCredit credit{relation.type, std::move(name), base::join(relation.attributes, ", "), std::nullopt};
    if (!relation.artist->id.empty()) credit.artist_mbid = relation.artist->id;
    // The artist id is not compared, so of two entries alike in role, name and detail the first
    // stays, with its id. Credits differing only in detail, such as two instruments, both stay.
    const bool known = std::any_of(credits.begin(), credits.end(), [&](const RecordingCredit& c) {
        return c.role == credit.role && c.name == credit.name && c.detail == credit.detail;
    });
    if (!known) credits.push_back(std::move(credit));
}

}  // namespace

AlbumSummary album_summary(const mb::Release& release) {
    AlbumSummary summary;
    summary.original_date = original_date(release);
    // The date text is kept even if no year can be read from it, so original_date may be set while
    // original_year is null.
    if (summary.original_date) summary.original_year = year_of(*summary.original_date);
    // One source or the other, never a mix: the votes of group and release are not added up.
    const bool group_genres = release.release_group && !release.release_group->genres.empty();
    summary.genres = top_genres(group_genres ? release.release_group->genres : release.genres);
    summary.release_mbid = release.id;
    summary.release_title = release.title;
    summary.release_artist = mb::credit_text(release.artist_credit);
    if (release.release_group) summary.release_group_mbid = release.release_group->id;
    summary.release_country = release.country;
    for (const auto& medium : release.media) summary.release_track_count += std::int64_t(medium.tracks.size());
    summary.has_front_cover = release.cover_art_archive && release.cover_art_archive->front;
    return summary;
}

std::vector<std::string> top_genres(const std::vector<mb::Genre>& genres) {
    // Pointers into the argument avoid copying the genres for the sort; they are not kept past
    // this call.
    std::vector<const mb::Genre*> sorted;
    for (const auto& genre : genres)
        if (!text::trim_white_space(genre.name).empty()) sorted.push_back(&genre);
    std::stable_sort(sorted.begin(), sorted.end(), [](const mb::Genre* a, const mb::Genre* b) {
        if (a->count != b->count) return a->count > b->count;
        return a->name < b->name;
    });
    std::vector<std::string> kept;
    if (sorted.empty()) return kept;
    // Counts below 1 are raised to 1, here and in the comparison, so genres without votes can
    // still be kept when the top count is low.
    const std::int64_t top = std::max<std::int64_t>(sorted.front()->count, 1);
    for (const auto* genre : sorted) {
        if (kept.size() == kMaxGenres) break;
        // Compares by multiplying, which avoids rounding a quarter. With a top of 20, a count of 5
        // gives 20 and stays, while 4 gives 16 and is dropped. With a top of 4, even a count of 0
        // passes, as it is taken as 1.
        if (4 * std::max<std::int64_t>(genre->count, 1) >= top) kept.push_back(genre_display_name(genre->name));
    }
    return kept;
}

std::string genre_display_name(std::string_view name) {
    std::vector<std::string> pieces;
    // Spaces are split first and hyphens within each piece, so joining in reverse puts each
    // separator back where it was.
    for (const auto piece : base::split(text::trim_white_space(name), " ")) {
        std::vector<std::string> parts;
        for (const auto part : base::split(piece, "-")) parts.push_back(first_upper(part));
        pieces.push_back(base::join(parts, "-"));
    }
    return base::join(pieces, " ");
}

std::vector<ReleaseTrack> release_tracks(const mb::Release& release) {
    std::size_t total = 0;
    for (const auto& medium : release.media) total += medium.tracks.size();
    std::vector<ReleaseTrack> tracks;
    tracks.reserve(total);
    const bool multi_disc = release.media.size() > 1;
    for (std::size_t k = 0; k < release.media.size(); ++k) {
        const auto& medium = release.media[k];
        // A medium without a position takes its place in the list: the second one becomes disc 2.
        const std::int64_t disc = medium.position.value_or(std::int64_t(k) + 1);
        for (const auto& track : medium.tracks) {
            ReleaseTrack out;
            out.duration_ms = track.length;
            if (!out.duration_ms && track.recording) out.duration_ms = track.recording->length;
            out.number = track.position;
            out.multi_disc = multi_disc;
            out.disc = disc;
            out.title = track.title;
            out.track = &track;
            out.medium_track_count = std::int64_t(medium.tracks.size());
            tracks.push_back(std::move(out));
        }
    }
    return tracks;
}

MatcherAlbum release_summary(const mb::Release& release) {
    MatcherAlbum side;
    side.title = release.title;
    // Left null when the credit text is empty, so the matcher can tell a missing artist from an
    // empty name.
    if (auto text = mb::credit_text(release.artist_credit); !text.empty()) side.artist = std::move(text);
    for (const auto& credit : release.artist_credit)
        side.artists.push_back(credit.name.empty() ? credit.artist.name : credit.name);
    for (const auto& track : release_tracks(release)) {
        MatcherTrack t{track.duration_ms, track.number, std::nullopt, track.title};
        // release_tracks gives a disc number even for a single medium; it is held back here so
        // that a one-disc release does not claim a disc.
        if (track.multi_disc) t.disc = track.disc;
        side.tracks.push_back(std::move(t));
    }
    return side;
}

std::vector<RecordingCredit> recording_credits(const mb::Track& track) {
    std::vector<RecordingCredit> credits;
    if (!track.recording) return credits;
    for (const auto& relation : track.recording->relations) {
        // Work credits sit one level deeper: recording to work, then work to artist.
        if (relation.target_type != "work" || !relation.work) continue;
        for (const auto& work_relation : relation.work->relations)
            add_relation_credit(work_relation, kWorkRoles, credits);
    }
    // This second pass has to follow the work pass, because the cap below cuts from the end. With
    // 12 work credits and 35 from the recording, the last 7 of the recording's are dropped.
    for (const auto& relation : track.recording->relations) add_relation_credit(relation, kRecordingRoles, credits);
    if (credits.size() > kMaxRecordingCredits) credits.resize(kMaxRecordingCredits);
    return credits;
}

// `release_tracks` and `album` have to be in the same order as the lists the pairs were made from,
// since the pairs hold only indexes.
std::vector<TrackPairing> collect_track_credits(const std::vector<TrackPair>& pairs,
                                                   const std::vector<ReleaseTrack>& release_tracks,
                                                   const PendingAlbum& album) {
    std::vector<TrackPairing> out;
    for (const auto& pair : pairs) {
        if (pair.release_index >= release_tracks.size() || pair.local_index >= album.tracks.size()) continue;
        const auto* track = release_tracks[pair.release_index].track;
        if (!track || !track->recording) continue;
        out.push_back({track->recording->id, recording_credits(*track), album.tracks[pair.local_index].id, pair.score});
    }
    return out;
}

std::vector<ReleaseArtistCredit> credited_artists(const std::vector<mb::ArtistCredit>& credits) {
    std::vector<ReleaseArtistCredit> out;
    for (const auto& credit : credits) {
        // Without an id there is nothing to identify the artist by, so the credit is left out; the
        // result may be shorter than the input or empty.
        if (credit.artist.id.empty()) continue;
        out.push_back({credit.name.empty() ? credit.artist.name : credit.name, credit.artist.id, credit.artist.name,
                       credit.artist.disambiguation, credit.artist.type, credit.artist.country});
    }
    return out;
}

}  // namespace larkspin::enrichment::musicbrainz
