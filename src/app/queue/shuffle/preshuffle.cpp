/*
 * Converts the stored order to and from JSON, using the shape that describe() gives for
 * Preshuffle.
 */
#include "app/queue/shuffle/preshuffle.hpp"

#include "core/wire/codec.hpp"

namespace larkspin::queue::shuffle {

tl::expected<Preshuffle, std::string> Preshuffle::from_json(std::string_view text) {
    return wire::from_json<Preshuffle>(text);
}

std::string Preshuffle::to_json() const { return wire::to_json(*this); }

}  // namespace larkspin::queue::shuffle
