#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <tl/expected.hpp>

namespace larkspin::wire {

// The top-level members of one command's arguments text, each kept as its value's JSON
// text so every argument is read later by its own type (from_value) without a tree.
// The views point into the text given to split_arguments, which must outlive this object.
struct ArgumentsObject {
    std::vector<std::pair<std::string, std::string_view>> members; // unescaped key, value text

    std::optional<std::string_view> find(std::string_view key) const;
};

// Splits an arguments text into its members. A top-level value that is not an object
// (null, an array, a number...) gives no members, so every argument reads as absent.
// A key given twice keeps its LAST value: arguments are read as from a generic JSON map,
// where a later member replaces an earlier one, so "duplicate field" never applies here.
// Malformed JSON, nesting too deep or trailing characters fail with the reader's message
// (with its line and column).
tl::expected<ArgumentsObject, std::string> split_arguments(std::string_view text);

} // namespace larkspin::wire
