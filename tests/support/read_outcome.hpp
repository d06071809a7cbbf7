#pragma once
// How a record reader ended, as a table of cases compares it: "ok", or the
// reader's message without the position it appends, so a case names the fault
// and not where in its text the fault sits.
#include <string>
#include <string_view>

#include "core/wire/codec.hpp"

namespace larkspin::test {

inline std::string without_position(const std::string& message) {
    return message.substr(0, message.find(" at line "));
}

template <class T>
std::string read_outcome(std::string_view text) {
    auto read = wire::from_json<T>(text);
    return read ? std::string("ok") : without_position(read.error());
}

}  // namespace larkspin::test
