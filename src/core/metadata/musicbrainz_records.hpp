#pragma once
// The parts of the MusicBrainz web service's JSON answers that the program reads:
// release searches and lookups, artist searches and lookups, and the records they
// nest (release groups, media, tracks, recordings, relations, works, credits).
//
// Every record reads from an object (any key order; keys the service adds are
// skipped; a listed key given twice is refused) or from an array in field order
// that may end early once every required field is reached. A field that may be
// missing reads as absent (std::optional: null too) or as its empty value (lists,
// texts, counts: null is refused there, as null is no list, text or number).
// Keys are the service's own, hyphens included.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "core/wire/describe.hpp"

namespace larkspin::metadata::musicbrainz {

struct Genre {
    std::string name;
    std::int64_t count = 0;  // votes
    bool operator==(const Genre&) const = default;
};

struct CoverArtArchiveInfo {
    bool front = false;  // the archive holds a front cover for the release
    bool operator==(const CoverArtArchiveInfo&) const = default;
};

struct ArtistRef {
    std::string id;
    std::string name;
    std::optional<std::string> disambiguation;
    std::optional<std::string> type;
    std::optional<std::string> country;
    bool operator==(const ArtistRef&) const = default;
};

struct ArtistCredit {
    std::string name;  // empty: the artist's own name stands in
    std::optional<std::string> joinphrase;
    ArtistRef artist;
    bool operator==(const ArtistCredit&) const = default;
};

struct Relation;

// A work that a recording performs; its relations name composers and lyricists.
struct Work {
    std::string id;
    std::optional<std::string> title;
    std::vector<Relation> relations;
    bool operator==(const Work&) const;
};

// One relation of a recording or a work. Relations and works nest in turn, as
// deep as the JSON reader's depth limit allows.
struct Relation {
    std::string type;
    std::string target_type;
    std::vector<std::string> attributes;
    std::optional<std::string> target_credit;
    std::optional<ArtistRef> artist;
    std::optional<Work> work;
    bool operator==(const Relation&) const = default;
};

struct Recording {
    std::string id;
    std::optional<std::string> title;
    std::optional<std::int64_t> length;  // milliseconds
    std::optional<std::string> first_release_date;
    std::vector<Relation> relations;
    bool operator==(const Recording&) const = default;
};

struct Track {
    std::string id;
    std::optional<std::int64_t> position;
    std::string title;
    std::optional<std::int64_t> length;  // milliseconds; absent: the recording's stands in
    std::vector<ArtistCredit> artist_credit;
    std::optional<Recording> recording;
    bool operator==(const Track&) const = default;
};

struct Medium {
    std::optional<std::int64_t> position;  // absent: the place in the release's list, from 1
    std::optional<std::string> format;
    std::vector<Track> tracks;
    bool operator==(const Medium&) const = default;
};

struct ReleaseGroup {
    std::string id;
    std::optional<std::string> title;
    std::optional<std::string> primary_type;
    std::vector<std::string> secondary_types;
    std::optional<std::string> first_release_date;
    std::vector<Genre> genres;
    bool operator==(const ReleaseGroup&) const = default;
};

// One hit of a release search.
struct ReleaseSummary {
    std::string id;
    std::optional<std::int64_t> score;
    std::string title;
    std::optional<std::string> status;
    std::optional<std::string> date;
    std::optional<std::string> country;
    std::optional<std::int64_t> track_count;
    std::vector<ArtistCredit> artist_credit;
    std::optional<ReleaseGroup> release_group;
    bool operator==(const ReleaseSummary&) const = default;
};

// The answer to a release search.
struct ReleaseSearch {
    std::vector<ReleaseSummary> releases;
    bool operator==(const ReleaseSearch&) const = default;

    // The whole answer body; only white space may follow the value.
    static tl::expected<ReleaseSearch, std::string> from_json(std::string_view body);
};

// The answer to a release lookup.
struct Release {
    std::string id;
    std::string title;
    std::optional<std::string> status;
    std::optional<std::string> date;
    std::optional<std::string> country;
    std::vector<ArtistCredit> artist_credit;
    std::optional<ReleaseGroup> release_group;
    std::vector<Genre> genres;
    std::vector<Medium> media;
    std::optional<CoverArtArchiveInfo> cover_art_archive;
    bool operator==(const Release&) const = default;

    static tl::expected<Release, std::string> from_json(std::string_view body);
};

struct Area {
    std::string name;
    bool operator==(const Area&) const = default;
};

struct LifeSpan {
    std::optional<std::string> begin;
    std::optional<std::string> end;
    bool operator==(const LifeSpan&) const = default;
};

// One hit of an artist search, or the answer to an artist lookup.
struct ArtistSummary {
    std::string id;
    std::optional<std::int64_t> score;
    std::string name;
    std::optional<std::string> disambiguation;
    std::optional<std::string> type;
    std::optional<std::string> country;
    std::optional<Area> area;
    std::optional<LifeSpan> life_span;
    std::vector<Genre> genres;
    bool operator==(const ArtistSummary&) const = default;

    static tl::expected<ArtistSummary, std::string> from_json(std::string_view body);
};

// The answer to an artist search.
struct ArtistSearch {
    std::vector<ArtistSummary> artists;
    bool operator==(const ArtistSearch&) const = default;

    static tl::expected<ArtistSearch, std::string> from_json(std::string_view body);
};

// The display text of an artist credit: each credited name (the artist's own
// name when that is empty) followed by its join phrase, the whole trimmed of
// white space.
std::string credit_text(const std::vector<ArtistCredit>& credit);

// Descriptions. Optional and defaulted fields carry default_init(), which lets an
// array that ends early leave them absent or empty.

constexpr auto describe(wire::Tag<Genre>) {
    return wire::record<Genre>("Genre", wire::field("name", &Genre::name),
                               wire::field("count", &Genre::count).default_init());
}
constexpr auto describe(wire::Tag<CoverArtArchiveInfo>) {
    return wire::record<CoverArtArchiveInfo>("CoverArtArchiveInfo",
                                             wire::field("front", &CoverArtArchiveInfo::front).default_init());
}
constexpr auto describe(wire::Tag<ArtistRef>) {
    return wire::record<ArtistRef>("ArtistRef", wire::field("id", &ArtistRef::id),
                                   wire::field("name", &ArtistRef::name).default_init(),
                                   wire::field("disambiguation", &ArtistRef::disambiguation).default_init(),
                                   wire::field("type", &ArtistRef::type).default_init(),
                                   wire::field("country", &ArtistRef::country).default_init());
}
constexpr auto describe(wire::Tag<ArtistCredit>) {
    return wire::record<ArtistCredit>("ArtistCredit", wire::field("name", &ArtistCredit::name).default_init(),
                                      wire::field("joinphrase", &ArtistCredit::joinphrase).default_init(),
                                      wire::field("artist", &ArtistCredit::artist));
}
constexpr auto describe(wire::Tag<Work>) {
    return wire::record<Work>("Work", wire::field("id", &Work::id), wire::field("title", &Work::title).default_init(),
                              wire::field("relations", &Work::relations).default_init());
}
constexpr auto describe(wire::Tag<Relation>) {
    return wire::record<Relation>("Relation", wire::field("type", &Relation::type).default_init(),
                                  wire::field("target-type", &Relation::target_type).default_init(),
                                  wire::field("attributes", &Relation::attributes).default_init(),
                                  wire::field("target-credit", &Relation::target_credit).default_init(),
                                  wire::field("artist", &Relation::artist).default_init(),
                                  wire::field("work", &Relation::work).default_init());
}
constexpr auto describe(wire::Tag<Recording>) {
    return wire::record<Recording>("Recording", wire::field("id", &Recording::id),
                                   wire::field("title", &Recording::title).default_init(),
                                   wire::field("length", &Recording::length).default_init(),
                                   wire::field("first-release-date", &Recording::first_release_date).default_init(),
                                   wire::field("relations", &Recording::relations).default_init());
}
constexpr auto describe(wire::Tag<Track>) {
    return wire::record<Track>("Track", wire::field("id", &Track::id),
                               wire::field("position", &Track::position).default_init(),
                               wire::field("title", &Track::title).default_init(),
                               wire::field("length", &Track::length).default_init(),
                               wire::field("artist-credit", &Track::artist_credit).default_init(),
                               wire::field("recording", &Track::recording).default_init());
}
constexpr auto describe(wire::Tag<Medium>) {
    return wire::record<Medium>("Medium", wire::field("position", &Medium::position).default_init(),
                                wire::field("format", &Medium::format).default_init(),
                                wire::field("tracks", &Medium::tracks).default_init());
}
constexpr auto describe(wire::Tag<ReleaseGroup>) {
    return wire::record<ReleaseGroup>(
        "ReleaseGroup", wire::field("id", &ReleaseGroup::id), wire::field("title", &ReleaseGroup::title).default_init(),
        wire::field("primary-type", &ReleaseGroup::primary_type).default_init(),
        wire::field("secondary-types", &ReleaseGroup::secondary_types).default_init(),
        wire::field("first-release-date", &ReleaseGroup::first_release_date).default_init(),
        wire::field("genres", &ReleaseGroup::genres).default_init());
}
constexpr auto describe(wire::Tag<ReleaseSummary>) {
    return wire::record<ReleaseSummary>(
        "ReleaseSummary", wire::field("id", &ReleaseSummary::id),
        wire::field("score", &ReleaseSummary::score).default_init(), wire::field("title", &ReleaseSummary::title),
        wire::field("status", &ReleaseSummary::status).default_init(),
        wire::field("date", &ReleaseSummary::date).default_init(),
        wire::field("country", &ReleaseSummary::country).default_init(),
        wire::field("track-count", &ReleaseSummary::track_count).default_init(),
        wire::field("artist-credit", &ReleaseSummary::artist_credit).default_init(),
        wire::field("release-group", &ReleaseSummary::release_group).default_init());
}
constexpr auto describe(wire::Tag<ReleaseSearch>) {
    return wire::record<ReleaseSearch>("ReleaseSearch",
                                       wire::field("releases", &ReleaseSearch::releases).default_init());
}
constexpr auto describe(wire::Tag<Release>) {
    return wire::record<Release>(
        "Release", wire::field("id", &Release::id), wire::field("title", &Release::title),
        wire::field("status", &Release::status).default_init(), wire::field("date", &Release::date).default_init(),
        wire::field("country", &Release::country).default_init(),
        wire::field("artist-credit", &Release::artist_credit).default_init(),
        wire::field("release-group", &Release::release_group).default_init(),
        wire::field("genres", &Release::genres).default_init(), wire::field("media", &Release::media).default_init(),
        wire::field("cover-art-archive", &Release::cover_art_archive).default_init());
}
constexpr auto describe(wire::Tag<Area>) {
    return wire::record<Area>("Area", wire::field("name", &Area::name).default_init());
}
constexpr auto describe(wire::Tag<LifeSpan>) {
    return wire::record<LifeSpan>("LifeSpan", wire::field("begin", &LifeSpan::begin).default_init(),
                                  wire::field("end", &LifeSpan::end).default_init());
}
constexpr auto describe(wire::Tag<ArtistSummary>) {
    return wire::record<ArtistSummary>(
        "ArtistSummary", wire::field("id", &ArtistSummary::id),
        wire::field("score", &ArtistSummary::score).default_init(),
        wire::field("name", &ArtistSummary::name).default_init(),
        wire::field("disambiguation", &ArtistSummary::disambiguation).default_init(),
        wire::field("type", &ArtistSummary::type).default_init(),
        wire::field("country", &ArtistSummary::country).default_init(),
        wire::field("area", &ArtistSummary::area).default_init(),
        wire::field("life-span", &ArtistSummary::life_span).default_init(),
        wire::field("genres", &ArtistSummary::genres).default_init());
}
constexpr auto describe(wire::Tag<ArtistSearch>) {
    return wire::record<ArtistSearch>("ArtistSearch",
                                      wire::field("artists", &ArtistSearch::artists).default_init());
}

}  // namespace larkspin::metadata::musicbrainz
