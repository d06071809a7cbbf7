#pragma once
// A hash of text through which a hash table keyed by std::string is searched
// with a std::string_view (beside std::equal_to<>), so a look-up copies nothing.
#include <cstddef>
#include <functional>
#include <string_view>

namespace larkspin::base {

struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};

}  // namespace larkspin::base
