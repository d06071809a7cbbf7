#pragma once
// The "?" list of an IN (...) clause: only the number of parameters is built into
// a statement's text, every value is bound.
#include <cstddef>
#include <string>
#include <string_view>

namespace larkspin::db {

// `count` question marks joined by `separator` ("?,?,?").
inline std::string question_marks(std::size_t count, std::string_view separator = ",") {
    std::string marks;
    marks.reserve(count * (1 + separator.size()));
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) marks += separator;
        marks += '?';
    }
    return marks;
}

}  // namespace larkspin::db
