#pragma once
// The release radar's reading of a MusicBrainz release-group search answer.
// A namespace of its own: another service's answer is also a SearchResponse.
//
// Every record reads from an object (any key order; unknown keys skipped; a
// listed key given twice is refused) or from an array in field order that may
// end early only where the fields left off have defaults. Texts and lists refuse
// null; the primary type and a credit's artist read null or a missing key as
// absent, but an array must still hold them.
// The answer's group list itself has no default: a body without it is no search
// answer, and the artist it was asked for stays due.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "core/wire/describe.hpp"

namespace larkspin::metadata::release_group_search {

struct RawArtist {
    std::string id;
    std::string name;
    bool operator==(const RawArtist&) const = default;
};

struct RawCredit {
    std::string name;  // as credited here; empty: the artist's own name stands in
    std::string joinphrase;
    std::optional<RawArtist> artist;
    bool operator==(const RawCredit&) const = default;
};

struct RawReleaseGroup {
    std::string id;
    std::string title;
    std::string first_release_date;  // "YYYY", "YYYY-MM", "YYYY-MM-DD" or empty
    std::optional<std::string> primary_type;
    std::vector<std::string> secondary_types;
    std::vector<RawCredit> artist_credit;
    bool operator==(const RawReleaseGroup&) const = default;
};

struct SearchResponse {
    std::vector<RawReleaseGroup> release_groups;
    bool operator==(const SearchResponse&) const = default;
    // The whole answer body; only white space may follow the value.
    static tl::expected<SearchResponse, std::string> from_json(std::string_view body);
};

constexpr auto describe(wire::Tag<RawArtist>) {
    return wire::record<RawArtist>("RawArtist", wire::field("id", &RawArtist::id).default_init(),
                                   wire::field("name", &RawArtist::name).default_init());
}

constexpr auto describe(wire::Tag<RawCredit>) {
    return wire::record<RawCredit>("RawCredit", wire::field("name", &RawCredit::name).default_init(),
                                   wire::field("joinphrase", &RawCredit::joinphrase).default_init(),
                                   wire::field("artist", &RawCredit::artist));
}

constexpr auto describe(wire::Tag<RawReleaseGroup>) {
    return wire::record<RawReleaseGroup>(
        "RawReleaseGroup", wire::field("id", &RawReleaseGroup::id),
        wire::field("title", &RawReleaseGroup::title).default_init(),
        wire::field("first-release-date", &RawReleaseGroup::first_release_date).default_init(),
        wire::field("primary-type", &RawReleaseGroup::primary_type),
        wire::field("secondary-types", &RawReleaseGroup::secondary_types).default_init(),
        wire::field("artist-credit", &RawReleaseGroup::artist_credit).default_init());
}

constexpr auto describe(wire::Tag<SearchResponse>) {
    return wire::record<SearchResponse>("SearchResponse",
                                        wire::field("release-groups", &SearchResponse::release_groups));
}

}  // namespace larkspin::metadata::release_group_search
