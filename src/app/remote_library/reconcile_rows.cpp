/*
 * Reads rejected pairs from a prepared statement into a hash set, so a scan can test a pair by
 * lookup. The set needs the hash and the type's equality to agree on the same three fields.
 */
#include "app/remote_library/reconcile_rows.hpp"

#include <functional>

#include "core/db/row.hpp"

namespace larkspin::remote_library {

// The row form of a pair: its three columns by name.
constexpr auto describe(wire::Tag<RejectedPair>) {
    using T = RejectedPair;
    return wire::record<T>("RejectedPair", wire::field("local_track_id", &T::local_track_id),
                           wire::field("remote_track_id", &T::remote_track_id), wire::field("proof", &T::proof));
}

std::size_t RejectedPairHash::operator()(const RejectedPair& pair) const noexcept {
    std::size_t h = std::hash<std::int64_t>{}(pair.local_track_id);
    // Mixing in shifted copies of the running hash makes the order of the fields count, which a
    // plain XOR would lose.
    h ^= std::hash<std::string>{}(pair.remote_track_id) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    h ^= std::hash<std::string>{}(pair.proof) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
}

tl::expected<RejectedPairs, DatabaseError> rejected_exact_pairs(db::SqliteStatement& rows) {
    auto read = db::read_rows<RejectedPair>(rows);
    if (!read) return tl::unexpected(read.error());
    // The rows are moved out of the temporary list, which is not used again.
    return RejectedPairs(std::make_move_iterator(read->begin()), std::make_move_iterator(read->end()));
}

}  // namespace larkspin::remote_library
