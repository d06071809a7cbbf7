/*
 * Holds plain data types and, for each, a describe overload that ties wire names to members or
 * values, so that reading and writing share one definition. Argument-dependent lookup can find the
 * overload because its Tag parameter names the type. The offers and the Wire records face the
 * server; the others carry progress and results of the survey, the sweep and the library listing.
 * A track_id is text when it is the server's and an integer when it is the local one.
 */
#pragma once
// The records of uploads to the companion server: the offer and the server's
// verdicts, sessions and commit answers on the wire, and what the survey, the
// sweep and the library listing answer. Keys are written in this order; the
// readers ignore keys they do not know.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>
#include <string_view>

#include <tl/expected.hpp>

#include "core/wire/describe.hpp"

namespace larkspin::remote_library::upload {

// Carries no local track id, and neither does the verdict; full_hash is what links the two.
struct UploadOffer {
    std::string full_hash;
    std::int64_t size_bytes = 0;
    std::string extension;
};

struct UploadOffers {
    std::vector<UploadOffer> offers;
};

// The server's upload session: the chunk it expects next (zero-based) and the
// chunk size it fixed for the whole session.
struct WireSession {
    std::string session_id;
    std::int64_t next_chunk = 0;
    std::int64_t received_bytes = 0;
    std::int64_t chunk_bytes = 0;
    std::int64_t expires_at = 0;
    // The whole text as one WireSession; white space only may follow.
    static tl::expected<WireSession, std::string> from_json(std::string_view text);
};

struct WireVerdict {
    std::string full_hash;
    // Kept as free text: a word unknown to this program does not make the whole answer unreadable.
    std::string decision;
    std::optional<std::string> track_id;  // the server track that already holds the file
    std::optional<WireSession> session;
};

struct NegotiateResponse {
    std::vector<WireVerdict> verdicts;
    // The whole text as one NegotiateResponse; white space only may follow.
    static tl::expected<NegotiateResponse, std::string> from_json(std::string_view text);
};

struct WireCommitted {
    std::string track_id;
    std::string full_hash;  // as the server computed it over the received file
    // The whole text as one WireCommitted; white space only may follow.
    static tl::expected<WireCommitted, std::string> from_json(std::string_view text);
};

// Why a track was not uploaded. The number is the in-memory value; the word in the describe
// overload below is the one given to the codec, so a new reason needs an entry there too.
enum class UploadSkipReason : std::uint8_t {
    Present = 0,
    UnsupportedFormat = 1,
    TooLarge = 2,
    QuotaExceeded = 3,
    LibraryClosed = 4,
    TooManySessions = 5,
    UnknownVerdict = 6,
    Failed = 7,
};

struct UploadProgress {
    std::int64_t track_id = 0;
    std::int64_t sent = 0;
    std::int64_t total = 0;
};

struct UploadLibrary {
    std::string library_id;
    std::string name;
};

// Joins the two identities of a track: track_id is the local row, remote_track_id the server's id.
struct UploadedTrack {
    std::int64_t track_id = 0;
    std::string remote_track_id;
    std::string full_hash;
};

struct SkippedUpload {
    std::int64_t track_id = 0;
    UploadSkipReason reason = UploadSkipReason::Failed;
};

// Tracks the sweep had not reached when it was cancelled are in neither list. With five ids and a
// cancel noticed before the fourth, the two lists hold three entries together and cancelled is
// true.
struct UploadReport {
    std::vector<UploadedTrack> uploaded;
    std::vector<SkippedUpload> skipped;
    bool cancelled = false;
};

// A track whose digest the survey did not find in the mirror. An empty title or a null artist can
// mean that the stored value was not readable, and size is taken from the survey's track row.
struct UploadCandidate {
    std::int64_t track_id = 0;
    std::string title;
    std::optional<std::string> artist;
    std::int64_t size = 0;
    std::string full_hash;
    std::string extension;
};

// Each sorted track adds either one candidate or one to a single counter. For 60 tracks, 40
// candidates with counters of 15, 2 and 3 add up to 60; after a cancel the sum is lower than the
// number of tracks.
struct UploadSurvey {
    std::vector<UploadCandidate> candidates;
    std::uint64_t linked_offline = 0;
    std::uint64_t unreadable = 0;
    std::uint64_t unsupported = 0;
    bool cancelled = false;
};

struct UploadSurveyProgress {
    // Tracks finished before the event, not the position of the one being worked on.
    std::uint64_t processed = 0;
    std::uint64_t total = 0;
};

// Each string is the name on the wire and each member pointer the place it is read into or written
// from. A member can be renamed freely; changing a string or the order changes the format.
constexpr auto describe(wire::Tag<UploadOffer>) {
    using T = UploadOffer;
    return wire::record<T>("UploadOffer", wire::field("full_hash", &T::full_hash),
                           wire::field("size_bytes", &T::size_bytes), wire::field("extension", &T::extension));
}
constexpr auto describe(wire::Tag<UploadOffers>) {
    return wire::record<UploadOffers>("UploadOffers", wire::field("offers", &UploadOffers::offers));
}
// No field has default_init here: a verdict may lack its session, but a session that is present is
// described with all five fields.
constexpr auto describe(wire::Tag<WireSession>) {
    using T = WireSession;
    return wire::record<T>("WireSession", wire::field("session_id", &T::session_id),
                           wire::field("next_chunk", &T::next_chunk), wire::field("received_bytes", &T::received_bytes),
                           wire::field("chunk_bytes", &T::chunk_bytes), wire::field("expires_at", &T::expires_at));
}
constexpr auto describe(wire::Tag<WireVerdict>) {
    using T = WireVerdict;
    // The track and the session may be missing from an object, null, or left off
    // the end of an array after the decision.
    return wire::record<T>("WireVerdict", wire::field("full_hash", &T::full_hash),
                           wire::field("decision", &T::decision),
                           wire::field("track_id", &T::track_id).default_init(),
                           wire::field("session", &T::session).default_init());
}
constexpr auto describe(wire::Tag<NegotiateResponse>) {
    return wire::record<NegotiateResponse>("NegotiateResponse",
                                           wire::field("verdicts", &NegotiateResponse::verdicts));
}
constexpr auto describe(wire::Tag<WireCommitted>) {
    using T = WireCommitted;
    return wire::record<T>("WireCommitted", wire::field("track_id", &T::track_id),
                           wire::field("full_hash", &T::full_hash));
}
// A table from value to word. All eight reasons are listed, and the words are in snake case,
// unlike the enumerators.
constexpr auto describe(wire::Tag<UploadSkipReason>) {
    using R = UploadSkipReason;
    return wire::enumeration<R>("UploadSkipReason", {{R::Present, "present"},
                                                     {R::UnsupportedFormat, "unsupported_format"},
                                                     {R::TooLarge, "too_large"},
                                                     {R::QuotaExceeded, "quota_exceeded"},
                                                     {R::LibraryClosed, "library_closed"},
                                                     {R::TooManySessions, "too_many_sessions"},
                                                     {R::UnknownVerdict, "unknown_verdict"},
                                                     {R::Failed, "failed"}});
}
constexpr auto describe(wire::Tag<UploadProgress>) {
    using T = UploadProgress;
    return wire::record<T>("UploadProgress", wire::field("track_id", &T::track_id), wire::field("sent", &T::sent),
                           wire::field("total", &T::total));
}
constexpr auto describe(wire::Tag<UploadLibrary>) {
    using T = UploadLibrary;
    return wire::record<T>("UploadLibrary", wire::field("library_id", &T::library_id), wire::field("name", &T::name));
}
constexpr auto describe(wire::Tag<UploadedTrack>) {
    using T = UploadedTrack;
    return wire::record<T>("UploadedTrack", wire::field("track_id", &T::track_id),
                           wire::field("remote_track_id", &T::remote_track_id), wire::field("full_hash", &T::full_hash));
}
constexpr auto describe(wire::Tag<SkippedUpload>) {
    using T = SkippedUpload;
    return wire::record<T>("SkippedUpload", wire::field("track_id", &T::track_id), wire::field("reason", &T::reason));
}
constexpr auto describe(wire::Tag<UploadReport>) {
    using T = UploadReport;
    return wire::record<T>("UploadReport", wire::field("uploaded", &T::uploaded), wire::field("skipped", &T::skipped),
                           wire::field("cancelled", &T::cancelled));
}
constexpr auto describe(wire::Tag<UploadCandidate>) {
    using T = UploadCandidate;
    return wire::record<T>("UploadCandidate", wire::field("track_id", &T::track_id), wire::field("title", &T::title),
                           wire::field("artist", &T::artist), wire::field("size", &T::size),
                           wire::field("full_hash", &T::full_hash), wire::field("extension", &T::extension));
}
// linked_offline, unreadable and unsupported are plain totals: the report does not name the tracks
// behind them.
constexpr auto describe(wire::Tag<UploadSurvey>) {
    using T = UploadSurvey;
    return wire::record<T>("UploadSurvey", wire::field("candidates", &T::candidates),
                           wire::field("linked_offline", &T::linked_offline), wire::field("unreadable", &T::unreadable),
                           wire::field("unsupported", &T::unsupported), wire::field("cancelled", &T::cancelled));
}
constexpr auto describe(wire::Tag<UploadSurveyProgress>) {
    using T = UploadSurveyProgress;
    return wire::record<T>("UploadSurveyProgress", wire::field("processed", &T::processed),
                           wire::field("total", &T::total));
}

}  // namespace larkspin::remote_library::upload
