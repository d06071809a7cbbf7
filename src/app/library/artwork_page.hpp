#pragma once
// The answer of a listing whose rows name their covers by hash and format: the
// profile's artwork folder as text, and the rows. Each listing names its page
// after its rows (`using GenrePage = ArtworkPage<GenreListItem>`), so one record
// carries every such answer and the keys stay "artwork_base" then "items".
#include <string>
#include <vector>

#include "core/wire/describe.hpp"

namespace larkspin::library {

template <class Row>
struct ArtworkPage {
    std::string artwork_base;
    std::vector<Row> items;

    bool operator==(const ArtworkPage&) const = default;
};

template <class Row>
constexpr auto describe(wire::Tag<ArtworkPage<Row>>) {
    using T = ArtworkPage<Row>;
    return wire::record<T>("ArtworkPage", wire::field("artwork_base", &T::artwork_base),
                           wire::field("items", &T::items));
}

}  // namespace larkspin::library
