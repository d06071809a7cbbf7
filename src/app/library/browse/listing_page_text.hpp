#pragma once
// The text around the items of a listing page that writes its rows itself, as
// the record writer gives the page ({"artwork_base":..,"items":[..]}): the page
// record's first field is the artwork folder, its second the items.
#include <string_view>
#include <tuple>

#include "core/wire/wire.hpp"

namespace larkspin::library::browse {

// Writes up to the items' opening bracket; the rows follow as array elements.
template <class Page>
void begin_listing_page(wire::JsonWriter& w, std::string_view artwork_base) {
    const auto fields = describe(wire::Tag<Page>{}).fields;
    static_assert(base::pack_size_v<decltype(fields)> == 2, "a listing page holds the artwork folder and the items");
    w.begin_object();
    w.key(base::get<0>(fields).key);
    w.string(artwork_base);
    w.key(base::get<1>(fields).key);
    w.begin_array();
}

inline void end_listing_page(wire::JsonWriter& w) {
    w.end_array();
    w.end_object();
}

}  // namespace larkspin::library::browse
