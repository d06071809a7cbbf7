/*
 * Defines the plain values sent to the interface and, beside each, a describe overload that maps
 * its members to wire keys. The list code fills the entry and status types. The overloads are told
 * apart by their tag type alone, and the key texts are written out by hand. Renaming a member
 * therefore leaves the wire unchanged, while altering a key text changes what the interface
 * receives.
 */
#pragma once
// What the release radar answers the interface: the release list with the
// radar's state, the scan's result, and the progress event of a running scan.
// Every key is always written, absent values as null.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/wire/describe.hpp"

namespace larkspin::release_radar {

// How stored secondary types are joined ("Compilation; Live").
inline constexpr std::string_view kTypeSeparator = "; ";

// One release as listed. Ownership shows in two members that go together: track_ids is filled
// exactly when matched_by is set.
struct ReleaseRadarEntry {
    std::string id;
    std::string title;
    std::int64_t artist_id = 0;
    std::string artist_name;
    std::string artist_credit;
    std::string first_release_date;  // as stored, not padded
    std::optional<std::string> primary_type;
    std::vector<std::string> secondary_types;
    // Stays absent when the release has no stored cover hash; otherwise it holds whatever the
    // lookup of an existing image gives.
    std::optional<std::string> cover_path;
    std::string musicbrainz_url;
    // In play order without repeats, as the owned match produced them; the playlist's limit of
    // five per release does not apply here.
    std::vector<std::int64_t> track_ids;
    std::optional<std::string> matched_by;  // "album", "track" or none
    std::int64_t discovered_at = 0;
};

// A snapshot put together from several separate reads. The counts cover the followed artists only,
// not every artist that has a release in the list.
struct ReleaseRadarStatus {
    std::vector<ReleaseRadarEntry> releases;
    std::uint32_t followed = 0;
    // Artists with any recorded check, however old, so checked and due may overlap and need not
    // add up to followed. Of three artists checked 2 hours ago, 30 hours ago and never, two are
    // checked and two are due.
    std::uint32_t checked = 0;
    std::uint32_t due = 0;
    // The latest check among the followed artists; absent when none of them has been checked.
    std::optional<std::int64_t> last_checked_at;
    bool scanning = false;
    std::optional<std::int64_t> playlist_id;
};

enum class ReleaseRadarOutcome : std::uint8_t { Done, Cancelled, RateLimited, Offline, Failed, ProfileChanged };

// The outcome travels beside the counts, so a scan that ended early can still report numbers.
struct ReleaseRadarScanResult {
    ReleaseRadarOutcome outcome = ReleaseRadarOutcome::Done;
    std::uint32_t checked = 0;
    std::uint32_t due = 0;
};

// The payload of "release-radar:changed".
struct ReleaseRadarProgress {
    std::uint32_t checked = 0;
    std::uint32_t due = 0;
    bool running = false;
};

// A member added to the struct reaches the interface only once it has a field here as well.
constexpr auto describe(wire::Tag<ReleaseRadarEntry>) {
    using E = ReleaseRadarEntry;
    return wire::record<E>("ReleaseRadarEntry", wire::field("id", &E::id), wire::field("title", &E::title),
                           wire::field("artist_id", &E::artist_id), wire::field("artist_name", &E::artist_name),
                           wire::field("artist_credit", &E::artist_credit),
                           wire::field("first_release_date", &E::first_release_date),
                           wire::field("primary_type", &E::primary_type),
                           wire::field("secondary_types", &E::secondary_types),
                           wire::field("cover_path", &E::cover_path),
                           wire::field("musicbrainz_url", &E::musicbrainz_url), wire::field("track_ids", &E::track_ids),
                           wire::field("matched_by", &E::matched_by), wire::field("discovered_at", &E::discovered_at));
}

constexpr auto describe(wire::Tag<ReleaseRadarStatus>) {
    using S = ReleaseRadarStatus;
    return wire::record<S>("ReleaseRadarStatus", wire::field("releases", &S::releases),
                           wire::field("followed", &S::followed), wire::field("checked", &S::checked),
                           wire::field("due", &S::due), wire::field("last_checked_at", &S::last_checked_at),
                           wire::field("scanning", &S::scanning), wire::field("playlist_id", &S::playlist_id));
}

// Each enumerator needs its own pair here, because the wire text is not derived from the C++ name:
// RateLimited is sent as "rate_limited".
constexpr auto describe(wire::Tag<ReleaseRadarOutcome>) {
    using O = ReleaseRadarOutcome;
    return wire::enumeration<O>("ReleaseRadarOutcome", {{O::Done, "done"},
                                                        {O::Cancelled, "cancelled"},
                                                        {O::RateLimited, "rate_limited"},
                                                        {O::Offline, "offline"},
                                                        {O::Failed, "failed"},
                                                        {O::ProfileChanged, "profile_changed"}});
}

constexpr auto describe(wire::Tag<ReleaseRadarScanResult>) {
    using R = ReleaseRadarScanResult;
    return wire::record<R>("ReleaseRadarScanResult", wire::field("outcome", &R::outcome),
                           wire::field("checked", &R::checked), wire::field("due", &R::due));
}

// Shares the keys checked and due with the scan result but carries running in place of an outcome.
constexpr auto describe(wire::Tag<ReleaseRadarProgress>) {
    using P = ReleaseRadarProgress;
    return wire::record<P>("ReleaseRadarProgress", wire::field("checked", &P::checked), wire::field("due", &P::due),
                           wire::field("running", &P::running));
}

}  // namespace larkspin::release_radar
