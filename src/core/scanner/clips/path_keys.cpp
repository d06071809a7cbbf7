#include "core/scanner/clips/path_keys.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include "core/base/strings.hpp"

namespace larkspin::scanner::paths {

namespace {

bool is_valid_utf8_name(const std::string& text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    for (std::int32_t i = 0; i < length;) {
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        if (c < 0) return false;
    }
    return true;
}

}  // namespace

std::optional<std::string> lowercase_extension(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    if (extension.size() < 2 || !is_valid_utf8_name(extension)) return std::nullopt;
    return base::to_lower_ascii(std::string_view(extension).substr(1));
}

std::optional<std::string> lowercase_stem(const std::filesystem::path& path) {
    std::string stem = path.stem().string();
    if (stem.empty() || !is_valid_utf8_name(stem)) return std::nullopt;
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(stem);
    text.toLower(icu::Locale::getRoot());
    std::string lowered;
    text.toUTF8String(lowered);
    return lowered;
}

}  // namespace larkspin::scanner::paths
