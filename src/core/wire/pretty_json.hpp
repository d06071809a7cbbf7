#pragma once
// Documents that people open in an editor: the compact text of JsonWriter laid
// out with one member or element per line.
#include <string>
#include <string_view>

namespace larkspin::wire {

// Each member and element on its own line, indented by two spaces per level, a
// space after each key's colon, "[]" and "{}" kept whole, no newline at the end.
// Strings and numbers are copied byte for byte. `compact` must be the output of
// JsonWriter (no white space outside strings).
std::string pretty_json(std::string_view compact);

}  // namespace larkspin::wire
