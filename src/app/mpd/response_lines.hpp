#pragma once
// The text of an MPD answer: one "key: value" line per pair. Values are kept on
// their key's line (line breaks inside become spaces); keys are written as given.
// No "OK" line or other terminator: the caller adds those.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace larkspin::mpd {

using ResponsePair = std::pair<std::string, std::string>;

// `value` with every carriage return and line feed replaced by one space, so that
// no value can break the line structure of an answer. Pure.
std::string sanitize_value(std::string_view value);

// Pure; never fails.
std::string format_pairs(const std::vector<ResponsePair>& pairs);

}  // namespace larkspin::mpd
