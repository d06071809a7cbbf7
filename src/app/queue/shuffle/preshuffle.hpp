#pragma once
// The queue order from before the first shuffle, kept as JSON text in the
// profile setting "queue.preshuffle" so that turning shuffle off can put it back.
// Written only as {"rows":[...]} (queue row ids); an older bare list of track
// ids is still read.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <tl/expected.hpp>

#include "core/wire/describe.hpp"

namespace larkspin::queue::shuffle {

// Queue row ids in their order before shuffling.
struct PreshuffleRows {
    std::vector<std::int64_t> rows;
    bool operator==(const PreshuffleRows&) const = default;
};

struct Preshuffle : std::variant<PreshuffleRows, std::vector<std::int64_t>> {
    using Rows = PreshuffleRows;
    // Track ids in their order before shuffling (the older form).
    using TrackIds = std::vector<std::int64_t>;
    using variant::variant;

    // The whole text as one value, the object form tried first; only white space
    // may follow it. The error is the JSON reader's message.
    static tl::expected<Preshuffle, std::string> from_json(std::string_view text);
    // Compact JSON: {"rows":[12,5,7]} or [40,41,40].
    std::string to_json() const;
};

constexpr auto describe(wire::Tag<Preshuffle>) {
    return wire::untagged_union<Preshuffle>(
        "Preshuffle", wire::untagged_alternative<PreshuffleRows>("Rows", wire::field("rows", &PreshuffleRows::rows)),
        wire::untagged_alternative<std::vector<std::int64_t>>());
}

}  // namespace larkspin::queue::shuffle
