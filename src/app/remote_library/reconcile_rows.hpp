#pragma once
// Row readers the reconciliation of local and server tracks shares: the local
// tracks a scan considers, and the local and server pairs the user rejected
// although their whole-file digests matched.
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>

#include <tl/expected.hpp>

#include "core/base/error.hpp"
#include "core/wire/describe.hpp"

namespace larkspin::db {
class SqliteStatement;
}

namespace larkspin::remote_library {

// One local track as the reconciliation scan lists it (columns by name).
struct ReconcileLocalRow {
    std::int64_t id = 0;
    std::string title;
    std::optional<std::string> artist;
    std::optional<std::string> album;
    std::string file_path;
    std::int64_t file_size = 0;
    std::int64_t file_modified = 0;
};
constexpr auto describe(wire::Tag<ReconcileLocalRow>) {
    using T = ReconcileLocalRow;
    return wire::record<T>("ReconcileLocalRow", wire::field("id", &T::id), wire::field("title", &T::title),
                           wire::field("artist", &T::artist), wire::field("album", &T::album),
                           wire::field("file_path", &T::file_path), wire::field("file_size", &T::file_size),
                           wire::field("file_modified", &T::file_modified));
}

// One rejected pair with the digest that proved it.
struct RejectedPair {
    std::int64_t local_track_id = 0;
    std::string remote_track_id;
    std::string proof;
    bool operator==(const RejectedPair&) const = default;
};
struct RejectedPairHash {
    std::size_t operator()(const RejectedPair& pair) const noexcept;
};
using RejectedPairs = std::unordered_set<RejectedPair, RejectedPairHash>;

// Every row of the statement (columns "local_track_id", "remote_track_id",
// "proof"); equal rows collapse. The first row that does not read fails it.
tl::expected<RejectedPairs, DatabaseError> rejected_exact_pairs(db::SqliteStatement& rows);

}  // namespace larkspin::remote_library
