#include "core/text/capitalize.hpp"

#include "core/text/fold.hpp"
#include "core/unicode/case_map.hpp"

namespace larkspin::text {

std::string capitalize_first(std::string_view word) {
    if (word.empty()) return {};
    std::size_t end = 0;
    const char32_t first = next_code_point(word, end);
    if (first == 0xFFFD && word.substr(0, end) != "\xEF\xBF\xBD") return std::string(word);
    // Root-locale full mapping: locale-neutral, with the unconditional special
    // casings (ß → SS, ŉ → ʼN ...).
    std::string out = unicode::to_upper(word.substr(0, end));
    out.append(word.substr(end));
    return out;
}

}  // namespace larkspin::text
