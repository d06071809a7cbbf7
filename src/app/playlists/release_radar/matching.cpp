/*
 * Turns MusicBrainz answers into release candidates and decides which releases the library already
 * holds. Titles on both sides of a comparison go through title_key, and artist names through
 * normalize_name, so a change to either shifts the matches as a whole. parse_candidates filters by
 * date and credit, match_owned_releases joins releases to tracks by artist id and title key, and
 * learn_artist_mbid combines the two results, accepting an id only from owned releases. The
 * functions keep no state between calls.
 */
#include "app/playlists/release_radar/matching.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <limits>
#include <tuple>
#include <utility>

#include "core/base/strings.hpp"
#include "core/metadata/musicbrainz_query.hpp"
#include "core/metadata/release_group_search.hpp"
#include "core/text/name_match.hpp"
#include "core/text/unicode_space.hpp"

namespace larkspin::release_radar {

namespace {

// Compared with whole words of a normalized name, so entries must be written in that same form;
// "remaster" does not cover "remastered", hence both.
constexpr std::array<std::string_view, 9> kRadarEditionWords = {"bonus",    "clean",    "deluxe",     "edition",    "remaster",
                                                           "expanded", "explicit", "remastered", "anniversary"};

bool radar_ends_with_ci(std::string_view text, std::string_view suffix) {
    if (text.size() < suffix.size()) return false;
    return base::equals_ignore_ascii_case(text.substr(text.size() - suffix.size()), suffix);
}

bool holds_edition_word(std::string_view inside) {
    const std::string form = name_match::normalize_name(inside);
    std::size_t start = 0;
    // The last word has no space after it, so its end is clamped to the text's size and start then
    // passes it, ending the loop. An empty form yields one empty word, which matches nothing.
    while (start <= form.size()) {
        const auto end = std::min(form.find(' ', start), form.size());
        const std::string_view word(form.data() + start, end - start);
        if (std::find(kRadarEditionWords.begin(), kRadarEditionWords.end(), word) != kRadarEditionWords.end()) return true;
        start = end + 1;
    }
    return false;
}

// One pass of suffix and edition-bracket removal over text already trimmed at the start.
std::string strip_title_once(std::string text) {
    if (radar_ends_with_ci(text, " - single")) {
        // Nine is the length of " - single" and five below that of " - ep"; these counts must
        // change together with the suffix texts.
        text.resize(text.size() - 9);
        text = std::string(text::trim_white_space(text));
    } else if (radar_ends_with_ci(text, " - ep")) {
        text.resize(text.size() - 5);
        text = std::string(text::trim_white_space(text));
    }
    if (text.empty() || (text.back() != ')' && text.back() != ']')) return text;
    const char open = text.back() == ')' ? '(' : '[';
    const auto at = text.rfind(open, text.size() - 1);
    if (at == std::string::npos) return text;
    // Leaves out both brackets: in "Blue (Deluxe)" the size is 13 and the bracket stands at 5, so
    // six characters remain, "Deluxe".
    const std::string_view inside(text.data() + at + 1, text.size() - at - 2);
    if (!holds_edition_word(inside)) return text;
    const auto prefix = text::trim_white_space(std::string_view(text).substr(0, at));
    // A title that is nothing but an edition bracket, such as "(Deluxe)", is kept, since stripping
    // it would leave no key to match by.
    if (prefix.empty()) return text;
    return std::string(prefix);
}

// A track without a number sorts after the numbered ones of its disc.
constexpr std::int64_t kRadarUnnumbered = std::numeric_limits<std::int64_t>::max();

using RadarIndexKey = std::pair<std::int64_t, std::string>;
using RadarTrackIndex = std::map<RadarIndexKey, std::vector<const RadarTrack*>>;

// Orders by album, disc, track number and finally track id, so equal positions still sort the same
// way each time. Taking the vector by value lets it sort without disturbing the index.
std::vector<std::int64_t> radar_play_order(std::vector<const RadarTrack*> hits) {
    std::stable_sort(hits.begin(), hits.end(), [](const RadarTrack* a, const RadarTrack* b) {
        const auto album = [](const RadarTrack* t) {
            // The flag comes first, so tracks without an album sort ahead of the others and do not
            // mix with an album whose id is 0.
            return std::pair(t->album_id.has_value(), t->album_id.value_or(0));
        };
        const auto ka = std::tuple(album(a), a->disc_number.value_or(1), a->track_number.value_or(kRadarUnnumbered), a->track_id);
        const auto kb = std::tuple(album(b), b->disc_number.value_or(1), b->track_number.value_or(kRadarUnnumbered), b->track_id);
        return ka < kb;
    });
    std::vector<std::int64_t> ids;
    for (const auto* track : hits) {
        // Sorting does not guarantee that repeats of an id are neighbours, as the album is
        // compared before it, so the whole result is searched. The first place in play order wins.
        if (std::find(ids.begin(), ids.end(), track->track_id) == ids.end()) ids.push_back(track->track_id);
    }
    return ids;
}

namespace search = metadata::release_group_search;

// The credited name, else the artist's own name, else nothing.
std::string_view credited_name(const search::RawCredit& credit) {
    if (!credit.name.empty()) return credit.name;
    if (credit.artist) return credit.artist->name;
    return {};
}

// Each join phrase follows its own name, so "A" with " feat. " and then "B" gives "A feat. B". The
// final trim removes a phrase's trailing space.
std::string whole_credit(const std::vector<search::RawCredit>& credits) {
    std::string text;
    for (const auto& credit : credits) {
        text += credited_name(credit);
        text += credit.joinphrase;
    }
    return std::string(text::trim_white_space(text));
}

// A match and a learnable id are separate answers: a credit can match while credited_mbid stays
// empty.
struct CreditMatch {
    bool matched = false;
    std::optional<std::string> credited_mbid;
};

// The id was already known when the query was made, so a hit here reports nothing to learn.
CreditMatch match_by_id(const std::vector<search::RawCredit>& credits, std::string_view mbid) {
    for (const auto& credit : credits)
        if (credit.artist && credit.artist->id == mbid) return {true, std::nullopt};
    return {};
}

// An exact name wins wherever it stands; the first featuring form ("name feat.
// other") stands in without teaching an id.
CreditMatch match_by_name(const std::vector<search::RawCredit>& credits, std::string_view target) {
    bool featuring = false;
    for (const auto& credit : credits) {
        const std::string form = name_match::normalize_name(credited_name(credit));
        if (form == target) {
            CreditMatch exact{true, std::nullopt};
            if (credit.artist && !credit.artist->id.empty()) exact.credited_mbid = credit.artist->id;
            return exact;
        }
        // Only noted, not returned, because a later credit may still be the exact name and carry
        // an id.
        if (!featuring && name_match::is_credit_extension(target, form)) featuring = true;
    }
    return {featuring, std::nullopt};
}

}  // namespace

std::string search_query(const ArtistQuery& artist, std::string_view window_start) {
    const std::string escaped = metadata::musicbrainz::escape_query_value(artist.text);
    // Only the name is put in quotes, which keeps a name of several words together as one phrase;
    // the id stands bare.
    std::string query = artist.kind == ArtistQuery::Kind::Mbid ? "arid:" + escaped : "artist:\"" + escaped + "\"";
    query += " AND firstreleasedate:[";
    query += window_start;
    query += " TO *]";
    return query;
}

tl::expected<std::vector<RadarCandidate>, std::string> parse_candidates(std::string_view body,
                                                                        const ArtistQuery& artist,
                                                                        std::string_view window_start) {
    auto answer = search::SearchResponse::from_json(body);
    if (!answer) return tl::unexpected(std::move(answer.error()));
    const bool by_name = artist.kind == ArtistQuery::Kind::Name;
    const std::string target = by_name ? name_match::normalize_name(artist.text) : std::string();
    std::vector<RadarCandidate> candidates;
    // A name that normalizes to nothing would equal any credit whose form is also empty, so it
    // yields no candidates instead.
    if (by_name && target.empty()) return candidates;
    for (auto& group : answer->release_groups) {
        // Dates compare as text, which works because both sides are year first with padded parts.
        // With a window from 2024-03-10, "2024" counts as 2024-01-01 and is dropped, while
        // "2024-04" counts as 2024-04-01 and stays.
        if (group.first_release_date.empty() || padded_date(group.first_release_date) < window_start) continue;
        if (group.artist_credit.empty()) continue;
        // Runs before the group's fields are moved into the candidate, and rejected groups are
        // left untouched.
        auto match = by_name ? match_by_name(group.artist_credit, target) : match_by_id(group.artist_credit, artist.text);
        if (!match.matched) continue;
        std::optional<std::string> primary;
        if (group.primary_type && !group.primary_type->empty()) primary = std::move(group.primary_type);
        candidates.push_back(RadarCandidate{std::move(group.id), std::move(group.title), whole_credit(group.artist_credit),
                                            std::move(group.first_release_date), std::move(group.secondary_types),
                                            std::move(primary), std::move(match.credited_mbid)});
    }
    return candidates;
}

std::string window_start(std::int64_t now_ms, std::int64_t days) {
    using namespace std::chrono;
    const sys_time<milliseconds> instant{milliseconds{now_ms}};
    // Rounds down to the day, also for times before 1970: now_ms 0 with one day gives 1969-12-31.
    // The time of day is lost, so the whole first day belongs to the window.
    const year_month_day date{floor<std::chrono::days>(instant - std::chrono::days{days})};
    char text[16];
    // The zero padding is what lets these dates be compared as plain text.
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return text;
}

std::string padded_date(std::string_view date) {
    if (date.size() == 4) return std::string(date) + "-01-01";
    if (date.size() == 7) return std::string(date) + "-01";
    return std::string(date);
}

std::string title_key(std::string_view title) {
    std::string text(text::trim_white_space(title));
    // Repeats because removing one ending can uncover another: "Blue - EP (Deluxe Edition)"
    // becomes "Blue - EP", then "Blue", and a third pass changes nothing. A pass can only shorten
    // the text, so the loop ends.
    for (;;) {
        std::string next = strip_title_once(text);
        if (next == text) break;
        text = std::move(next);
    }
    return name_match::normalize_name(text);
}

std::vector<RadarReleaseRef> release_refs(const std::vector<RadarReleaseRow>& releases) {
    std::vector<RadarReleaseRef> refs;
    refs.reserve(releases.size());
    for (const auto& release : releases)
        refs.push_back(RadarReleaseRef{release.id, release.title, release.primary_type, release.artist_id});
    return refs;
}

OwnedMap match_owned_releases(const std::vector<RadarReleaseRef>& releases, const std::vector<RadarTrack>& tracks) {
    // Both indexes hold pointers into the caller's tracks, which must stay unchanged until the
    // owned map is built; the result itself holds only ids.
    RadarTrackIndex by_album;
    RadarTrackIndex by_title;
    for (const auto& track : tracks) {
        if (track.album_title) {
            // Titles with an empty key stay out of the index, or unrelated titles of one artist
            // would meet under the same blank key.
            if (auto key = title_key(*track.album_title); !key.empty())
                by_album[{track.artist_id, std::move(key)}].push_back(&track);
        }
        if (auto key = title_key(track.title); !key.empty()) by_title[{track.artist_id, std::move(key)}].push_back(&track);
    }
    OwnedMap owned;
    for (const auto& release : releases) {
        auto key = title_key(release.title);
        if (key.empty()) continue;
        const RadarIndexKey lookup{release.artist_id, std::move(key)};
        // An album match is final: a single that also exists as an album of that title is not
        // looked up by track title.
        if (auto hit = by_album.find(lookup); hit != by_album.end()) {
            owned[release.id] = OwnedRelease{radar_play_order(hit->second), false};
            continue;
        }
        // Six characters ending in "single" means the whole word in any letter case. Other types
        // stop here, since an album sharing its name with one song is not owned through that song.
        const bool single = release.primary_type && release.primary_type->size() == 6 &&
                            radar_ends_with_ci(*release.primary_type, "single");
        if (!single) continue;
        if (auto hit = by_title.find(lookup); hit != by_title.end())
            owned[release.id] = OwnedRelease{radar_play_order(hit->second), true};
    }
    return owned;
}

std::optional<std::string> learn_artist_mbid(const std::vector<RadarCandidate>& candidates, const OwnedMap& owned) {
    std::optional<std::string> learnt;
    for (const auto& candidate : candidates) {
        if (!candidate.credited_mbid || !owned.contains(candidate.id)) continue;
        // Two owned releases credited to different ids may belong to namesakes, so one
        // disagreement discards the answer however many agreed before.
        if (learnt && *learnt != *candidate.credited_mbid) return std::nullopt;
        learnt = candidate.credited_mbid;
    }
    return learnt;
}

std::string cover_url(std::string_view archive_root, std::string_view release_group_id) {
    // The parts are joined as they are, so archive_root must come without a closing slash.
    std::string url(archive_root);
    url += "/release-group/";
    url += release_group_id;
    url += "/front-250";
    return url;
}

}  // namespace larkspin::release_radar
