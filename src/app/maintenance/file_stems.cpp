/*
 * Turns a profile name into part of a file name by mapping it one character at a time, trimming
 * the result and falling back to a fixed word when nothing is left. The two public functions
 * differ in what they keep and trim, and safe_profile_name also caps the length. Both rely on
 * next_code_point moving the position past the character it reads.
 */
#include "app/maintenance/file_stems.hpp"

#include "core/text/fold.hpp"
#include "core/unicode/properties.hpp"

namespace larkspin::maintenance {

namespace {

constexpr std::string_view kFallbackStem = "profile";
constexpr std::size_t kBackupStemLimit = 60;

bool is_stem_ascii(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
           c == '-';
}

std::string_view trim_white(std::string_view text) {
    const auto is_white = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!text.empty() && is_white(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_white(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace

std::string profile_file_stem(std::string_view name) {
    std::string mapped;
    std::size_t pos = 0;
    while (pos < name.size()) {
        const std::size_t start = pos;
        const char32_t c = text::next_code_point(name, pos);
        if (c == U' ' || c == U'-' || c == U'_' || unicode::is_alphabetic_or_numeric(c))
            mapped.append(name.substr(start, pos - start));
        else
            mapped.push_back('_');
    }
    // " Rock/Pop " is " Rock_Pop " here and leaves as "Rock_Pop".
    const std::string_view trimmed = trim_white(mapped);
    return trimmed.empty() ? std::string(kFallbackStem) : std::string(trimmed);
}

}  // namespace larkspin::maintenance

namespace larkspin::backup {

std::string safe_profile_name(std::string_view name) {
    using maintenance::is_stem_ascii, maintenance::kBackupStemLimit, maintenance::kFallbackStem;
    std::string mapped;
    std::size_t pos = 0;
    // Each character, not each byte, becomes one "_".
    while (pos < name.size()) {
        const std::size_t start = pos;
        (void)text::next_code_point(name, pos);
        // A character longer than one byte is never ASCII: "é" takes two bytes and gives a single
        // "_".
        const bool ascii = pos - start == 1 && is_stem_ascii(name[start]);
        mapped.push_back(ascii ? name[start] : '_');
    }
    std::string_view stem = mapped;
    while (!stem.empty() && stem.front() == '_') stem.remove_prefix(1);
    while (!stem.empty() && stem.back() == '_') stem.remove_suffix(1);
    // The text is pure ASCII by now, so cutting at 60 bytes cannot split a character.
    if (stem.size() > kBackupStemLimit) stem = stem.substr(0, kBackupStemLimit);
    // "éé" maps to "__", strips to nothing and ends as "profile".
    return stem.empty() ? std::string(kFallbackStem) : std::string(stem);
}

}  // namespace larkspin::backup
