#pragma once
// One similar artist as a service named it and as the shared cache
// (app.lastfm_similar, column "payload") keeps it: a JSON array of these, in the
// service's order of similarity.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "core/wire/describe.hpp"

namespace larkspin::similar {

inline constexpr std::string_view kLastfmSource = "lastfm";
inline constexpr std::string_view kDeezerSource = "deezer";

struct RawSimilar {
    std::string name;
    float match_score = 0.0F;
    std::optional<std::string> picture_url;  // possibly a service's placeholder picture
    std::string source;                      // kLastfmSource or kDeezerSource
    bool operator==(const RawSimilar&) const = default;

    // The entries of a cached payload in document order, or the reader's error.
    static tl::expected<std::vector<RawSimilar>, std::string> list_from_json(std::string_view payload);
};
constexpr auto describe(wire::Tag<RawSimilar>) {
    return wire::record<RawSimilar>("RawSimilar", wire::field("name", &RawSimilar::name),
                                    wire::field("match_score", &RawSimilar::match_score),
                                    wire::field("picture_url", &RawSimilar::picture_url),
                                    wire::field("source", &RawSimilar::source));
}

// The cache text of a list: a JSON array of every entry with all four keys.
std::string list_to_json(const std::vector<RawSimilar>& list);

}  // namespace larkspin::similar
