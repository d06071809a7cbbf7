#include "core/text/capitalize.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "core/text/fold.hpp"

namespace larkspin::text {

std::string capitalize_first(std::string_view word) {
    if (word.empty()) return {};
    std::size_t end = 0;
    const char32_t first = next_code_point(word, end);
    if (first == 0xFFFD && word.substr(0, end) != "\xEF\xBF\xBD") return std::string(word);
    // Root-locale full mapping: locale-neutral, with the unconditional special
    // casings (ß → SS, ŉ → ʼN ...).
    icu::UnicodeString upper(static_cast<UChar32>(first));
    upper.toUpper(icu::Locale::getRoot());
    std::string out;
    upper.toUTF8String(out);
    out.append(word.substr(end));
    return out;
}

}  // namespace larkspin::text
