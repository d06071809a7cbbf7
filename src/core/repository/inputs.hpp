#pragma once
// The record with which the interface asks to create a profile. Only read, never
// written; it is the "input" argument of profile creation.
#include <optional>
#include <string>

#include "core/wire/describe.hpp"

namespace larkspin {

// avatar_hash is read but a new profile never takes it: pictures are set afterwards.
struct CreateProfileInput {
    std::string name;
    std::optional<std::string> color_id;
    std::optional<std::string> avatar_hash;
};

constexpr auto describe(wire::Tag<CreateProfileInput>) {
    return wire::record<CreateProfileInput>("CreateProfileInput", wire::field("name", &CreateProfileInput::name),
                                            wire::field("color_id", &CreateProfileInput::color_id),
                                            wire::field("avatar_hash", &CreateProfileInput::avatar_hash));
}

}  // namespace larkspin
