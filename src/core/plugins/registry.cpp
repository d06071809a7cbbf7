/*
 * Views the body's bytes as text without copying and leaves parsing and refusal to the wire
 * reader.
 */
#include "core/plugins/registry.hpp"

#include <string_view>

#include "core/wire/codec.hpp"

namespace larkspin::plugins {

tl::expected<Registry, std::string> Registry::from_json(std::span<const std::uint8_t> body) {
    return wire::from_json<Registry>(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
}

}  // namespace larkspin::plugins
