#pragma once
// Artist rows whose name is really a list of artists ("A, B") stored as one.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "core/base/error.hpp"
#include "core/wire/describe.hpp"

namespace larkspin::db {
class Pool;
}

namespace larkspin::library::inventory {

struct PhantomFragment {
    std::string name;                      // one part of the name, trimmed
    std::optional<std::int64_t> artist_id;  // another artist with this canonical name
    bool operator==(const PhantomFragment&) const = default;
};

constexpr auto describe(wire::Tag<PhantomFragment>) {
    using T = PhantomFragment;
    return wire::record<T>("PhantomFragment", wire::field("name", &T::name), wire::field("artist_id", &T::artist_id));
}

struct PhantomArtist {
    std::int64_t id = 0;
    std::string name;
    std::string canonical_name;
    std::int64_t track_count = 0;  // distinct available tracks credited
    std::vector<PhantomFragment> fragments;
    bool operator==(const PhantomArtist&) const = default;
};

constexpr auto describe(wire::Tag<PhantomArtist>) {
    using T = PhantomArtist;
    return wire::record<T>("PhantomArtist", wire::field("id", &T::id), wire::field("name", &T::name),
                           wire::field("canonical_name", &T::canonical_name),
                           wire::field("track_count", &T::track_count), wire::field("fragments", &T::fragments));
}

// Every credited artist whose name splits at a separator (',' '，' '、' '､') into
// at least two distinct other names, less those the user dismissed; most matched
// fragments first, then most tracks, then by lower-cased name. Blocking.
tl::expected<std::vector<PhantomArtist>, DatabaseError> find_phantom_artists(db::Pool& pool);

}  // namespace larkspin::library::inventory
