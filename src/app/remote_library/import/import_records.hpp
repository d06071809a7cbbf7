#pragma once
// What an import of server tracks answers: the library folders that can take
// one, and per requested track either the new library track or why it was
// skipped. Keys are written in this order.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/wire/describe.hpp"

namespace larkspin::remote_library::import {

struct ImportFolder {
    std::int64_t folder_id = 0;
    std::int64_t library_id = 0;
    std::string path;
    bool exists = false;
};

enum class ImportSkipReason : std::uint8_t {
    AlreadyLinked = 0,
    AlreadyHeld = 1,
    UnknownTrack = 2,
    UnsupportedFormat = 3,
    HashMismatch = 4,
    NotIndexed = 5,
    Failed = 6,
};

struct ImportedTrack {
    std::string remote_track_id;
    std::int64_t local_track_id = 0;
    std::string path;
    std::string full_hash;
};

struct ImportSkip {
    std::string remote_track_id;
    ImportSkipReason reason = ImportSkipReason::Failed;
    std::optional<std::int64_t> local_track_id;  // only for already_linked and already_held
};

struct ImportReport {
    std::vector<ImportedTrack> imported;
    std::vector<ImportSkip> skipped;
};

constexpr auto describe(wire::Tag<ImportFolder>) {
    using T = ImportFolder;
    return wire::record<T>("ImportFolder", wire::field("folder_id", &T::folder_id),
                           wire::field("library_id", &T::library_id), wire::field("path", &T::path),
                           wire::field("exists", &T::exists));
}

constexpr auto describe(wire::Tag<ImportSkipReason>) {
    return wire::enumeration<ImportSkipReason>("ImportSkipReason", {{ImportSkipReason::AlreadyLinked, "already_linked"},
                                                        {ImportSkipReason::AlreadyHeld, "already_held"},
                                                        {ImportSkipReason::UnknownTrack, "unknown_track"},
                                                        {ImportSkipReason::UnsupportedFormat, "unsupported_format"},
                                                        {ImportSkipReason::HashMismatch, "hash_mismatch"},
                                                        {ImportSkipReason::NotIndexed, "not_indexed"},
                                                        {ImportSkipReason::Failed, "failed"}});
}

constexpr auto describe(wire::Tag<ImportedTrack>) {
    using T = ImportedTrack;
    return wire::record<T>("ImportedTrack", wire::field("remote_track_id", &T::remote_track_id),
                           wire::field("local_track_id", &T::local_track_id), wire::field("path", &T::path),
                           wire::field("full_hash", &T::full_hash));
}

constexpr auto describe(wire::Tag<ImportSkip>) {
    using T = ImportSkip;
    // The interface's record writes a skip without a local track as null rather
    // than leaving the key out, so every element has the same keys.
    return wire::record<T>("ImportSkip", wire::field("remote_track_id", &T::remote_track_id),
                           wire::field("reason", &T::reason),
                           wire::field("local_track_id", &T::local_track_id));
}

constexpr auto describe(wire::Tag<ImportReport>) {
    using T = ImportReport;
    return wire::record<T>("ImportReport", wire::field("imported", &T::imported),
                           wire::field("skipped", &T::skipped));
}

}  // namespace larkspin::remote_library::import
