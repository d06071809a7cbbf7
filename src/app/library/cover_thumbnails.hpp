#pragma once
// The cover a listing row names, by hash and format, with whether its 64- and
// 128-pixel thumbnails exist (both false without a cover). Rows derive from it
// and embed it where their answer puts the cover's keys: last in most rows, so
// its keys close the row's JSON object.
#include <optional>
#include <string>

#include "core/wire/describe.hpp"

namespace larkspin::library {

struct CoverThumbnails {
    std::optional<std::string> artwork_hash;
    std::optional<std::string> artwork_format;
    bool artwork_has_1x = false;
    bool artwork_has_2x = false;

    bool operator==(const CoverThumbnails&) const = default;
};

constexpr auto describe(wire::Tag<CoverThumbnails>) {
    using T = CoverThumbnails;
    return wire::record<T>("CoverThumbnails", wire::field("artwork_hash", &T::artwork_hash),
                           wire::field("artwork_format", &T::artwork_format),
                           wire::field("artwork_has_1x", &T::artwork_has_1x),
                           wire::field("artwork_has_2x", &T::artwork_has_2x));
}

}  // namespace larkspin::library
