#include "app/remote/import_names.hpp"

#include <array>

#include "core/base/strings.hpp"

namespace larkspin::remote::import {

namespace {

constexpr std::size_t kMaxNameCharacters = 60;
constexpr std::string_view kReservedCharacters = "\"*/:<>?\\|";
constexpr std::array<std::string_view, 4> kReservedDevices = {"con", "prn", "aux", "nul"};

void drop_trailing_dots_and_spaces(std::string& text) {
    while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.pop_back();
}

// The first `count` UTF-8 characters (a lead byte starts each one).
void keep_characters(std::string& text, std::size_t count) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0U) == 0x80U) continue;
        if (seen++ == count) {
            text.resize(i);
            return;
        }
    }
}

bool is_reserved_device(std::string_view stem) {
    const std::string lower = base::to_lower_ascii(stem);
    for (const auto name : kReservedDevices)
        if (lower == name) return true;
    return lower.size() == 4 && (lower.starts_with("com") || lower.starts_with("lpt")) && lower[3] >= '1' &&
           lower[3] <= '9';
}

std::string two_digits(std::int64_t n) {
    std::string text = std::to_string(n);
    if (n >= 0 && text.size() < 2) text.insert(0, 1, '0');
    return text;
}

}  // namespace

std::string sanitize_file_name(std::string_view text, std::string_view fallback) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const bool reserved = static_cast<unsigned char>(c) < 0x20U || kReservedCharacters.find(c) != std::string_view::npos;
        out += reserved ? '_' : c;
    }
    drop_trailing_dots_and_spaces(out);
    keep_characters(out, kMaxNameCharacters);
    drop_trailing_dots_and_spaces(out);
    if (out.empty()) return std::string(fallback);
    const std::string_view stem = std::string_view(out).substr(0, out.find('.'));
    if (!stem.empty() && is_reserved_device(stem)) return std::string(fallback);
    return out;
}

std::string track_file_stem(std::optional<std::int64_t> track, std::optional<std::int64_t> disc,
                            std::string_view title) {
    const std::string name = sanitize_file_name(title, "Untitled");
    if (track && disc && *disc > 1) return std::to_string(*disc) + "-" + two_digits(*track) + " - " + name;
    if (track && *track > 0) return two_digits(*track) + " - " + name;
    return name;
}

}  // namespace larkspin::remote::import
