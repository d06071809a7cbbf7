/*
 * Holds the plain records a pass answers with and pairs them with describe overloads that list
 * their keys for the wire code. Refresh and import share one outcome enum, and each result adds
 * its own counts. OutlineEntry is input to an import and has no describe.
 */
#pragma once
// How a refresh or an OPML import ended, and what it counted. Written compactly
// with the keys in this order.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/wire/describe.hpp"

namespace larkspin::podcast {

enum class PodcastRefreshOutcome : std::uint8_t { Done, Cancelled, Offline, Disabled, ProfileChanged, AlreadyRunning };

// The strings are what readers of the written form see: an enumerator can be renamed freely, but a
// changed string changes the output.
constexpr auto describe(wire::Tag<PodcastRefreshOutcome>) {
    return wire::enumeration<PodcastRefreshOutcome>("PodcastRefreshOutcome", {
                                                                   {PodcastRefreshOutcome::Done, "done"},
                                                                   {PodcastRefreshOutcome::Cancelled, "cancelled"},
                                                                   {PodcastRefreshOutcome::Offline, "offline"},
                                                                   {PodcastRefreshOutcome::Disabled, "disabled"},
                                                                   {PodcastRefreshOutcome::ProfileChanged, "profile_changed"},
                                                                   {PodcastRefreshOutcome::AlreadyRunning, "already_running"},
                                                               });
}

// refresh_pass fills this by position for its busy answer, so outcome has to stay the first
// member.
struct PodcastRefreshResult {
    PodcastRefreshOutcome outcome = PodcastRefreshOutcome::Done;
    std::uint32_t refreshed = 0;
    std::uint32_t unchanged = 0;
    std::uint32_t failed = 0;
};

constexpr auto describe(wire::Tag<PodcastRefreshResult>) {
    using T = PodcastRefreshResult;
    // The busy answer of refresh_pass is written as
    // {"outcome":"already_running","refreshed":0,"unchanged":0,"failed":0}.
    return wire::record<T>("PodcastRefreshResult", wire::field("outcome", &T::outcome),
                           wire::field("refreshed", &T::refreshed), wire::field("unchanged", &T::unchanged),
                           wire::field("failed", &T::failed));
}

struct OpmlImportFailure {
    std::optional<std::string> title;
    std::string code;
};

constexpr auto describe(wire::Tag<OpmlImportFailure>) {
    using T = OpmlImportFailure;
    return wire::record<T>("OpmlImportFailure", wire::field("title", &T::title), wire::field("code", &T::code));
}

struct OpmlImportResult {
    PodcastRefreshOutcome outcome = PodcastRefreshOutcome::Done;
    std::uint32_t added = 0;
    std::uint32_t already = 0;
    // A list here, where PodcastRefreshResult keeps a plain number under the same key.
    std::vector<OpmlImportFailure> failed;
    std::uint32_t total = 0;
};

constexpr auto describe(wire::Tag<OpmlImportResult>) {
    using T = OpmlImportResult;
    // A busy import of 12 entries is written as
    // {"outcome":"already_running","added":0,"already":0,"failed":[],"total":12}.
    return wire::record<T>("OpmlImportResult", wire::field("outcome", &T::outcome), wire::field("added", &T::added),
                           wire::field("already", &T::already), wire::field("failed", &T::failed),
                           wire::field("total", &T::total));
}

// One feed entry of an OPML file.
struct OutlineEntry {
    std::optional<std::string> title;
    std::string address;
};

}  // namespace larkspin::podcast
