/*
 * Plain value types for the result and the progress of a scan, each with a describe overload that
 * gives the codec its keys. The link phase copies track data into the candidate groups, so a
 * report stays valid after the hashed rows are gone. The key strings, not the member names, form
 * the outward contract, and the order of the fields in describe is the order in which they are
 * written.
 */
#pragma once
// What a reconciliation scan answers and the progress it reports while it reads
// files. Every key is always written, in this order; absent values as null.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/wire/describe.hpp"

namespace larkspin::remote_library::reconciliation {

struct ReconcileLocalTrack {
    std::int64_t track_id = 0;
    std::string title;
    // Null when the track has no credited artist.
    std::optional<std::string> artist;  // credited names in credit order, joined by ", "
    std::optional<std::string> album;
    std::string file_path;
    std::int64_t size = 0;
};

struct ReconcileRemoteTrack {
    // The server's own id is text, while a local track has an integer id.
    std::string track_id;
    std::string title;
    std::optional<std::string> artist;
    std::optional<std::string> album;
    std::int64_t size = 0;
};

// One shared digest that the scan could not settle alone.
struct ReconcileCandidateGroup {
    // The lower-case digest that every track in the group shares.
    std::string full_hash;
    std::vector<ReconcileLocalTrack> local_tracks;
    std::vector<ReconcileRemoteTrack> remote_tracks;
};

struct ReconcileScanReport {
    // Files with a digest, whether read now or taken from the cache. Together with the unreadable
    // ones this makes up all local candidates of a finished scan.
    std::uint64_t hashed_local_tracks = 0;
    std::uint64_t unreadable_local_tracks = 0;
    std::uint64_t auto_linked = 0;
    // Links that could not be tested are in neither this count nor stale_links.
    std::uint64_t verified_links = 0;
    std::uint64_t stale_links = 0;
    // Counts pairs, not groups, and includes pairs whose group is not reported because nothing in
    // it is open.
    std::uint64_t rejected_pairs = 0;
    // When set, the counts are 0 and there are no candidates, as nothing was committed.
    bool cancelled = false;
    // When set, this call did no work; the rest of the report has its default values.
    bool already_running = false;
    std::vector<ReconcileCandidateGroup> candidates;  // ascending digest
};

struct ReconcileProgress {
    std::uint64_t processed = 0;
    // The number of local candidates, the same in each event of a scan.
    std::uint64_t total = 0;
};

constexpr auto describe(wire::Tag<ReconcileLocalTrack>) {
    using T = ReconcileLocalTrack;
    return wire::record<T>("ReconcileLocalTrack", wire::field("track_id", &T::track_id),
                           wire::field("title", &T::title), wire::field("artist", &T::artist),
                           wire::field("album", &T::album), wire::field("file_path", &T::file_path),
                           wire::field("size", &T::size));
}

constexpr auto describe(wire::Tag<ReconcileRemoteTrack>) {
    using T = ReconcileRemoteTrack;
    return wire::record<T>("ReconcileRemoteTrack", wire::field("track_id", &T::track_id),
                           wire::field("title", &T::title), wire::field("artist", &T::artist),
                           wire::field("album", &T::album), wire::field("size", &T::size));
}

constexpr auto describe(wire::Tag<ReconcileCandidateGroup>) {
    using T = ReconcileCandidateGroup;
    return wire::record<T>("ReconcileCandidateGroup", wire::field("full_hash", &T::full_hash),
                           wire::field("local_tracks", &T::local_tracks),
                           wire::field("remote_tracks", &T::remote_tracks));
}

constexpr auto describe(wire::Tag<ReconcileScanReport>) {
    using T = ReconcileScanReport;
    return wire::record<T>("ReconcileScanReport", wire::field("hashed_local_tracks", &T::hashed_local_tracks),
                           wire::field("unreadable_local_tracks", &T::unreadable_local_tracks),
                           wire::field("auto_linked", &T::auto_linked),
                           wire::field("verified_links", &T::verified_links),
                           wire::field("stale_links", &T::stale_links),
                           wire::field("rejected_pairs", &T::rejected_pairs), wire::field("cancelled", &T::cancelled),
                           wire::field("already_running", &T::already_running),
                           wire::field("candidates", &T::candidates));
}

constexpr auto describe(wire::Tag<ReconcileProgress>) {
    using T = ReconcileProgress;
    return wire::record<T>("ReconcileProgress", wire::field("processed", &T::processed),
                           wire::field("total", &T::total));
}

}  // namespace larkspin::remote_library::reconciliation
