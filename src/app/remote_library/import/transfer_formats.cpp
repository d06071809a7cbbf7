#include "app/remote_library/import/transfer_formats.hpp"

#include <algorithm>
#include <array>

namespace larkspin::remote_library::import {

namespace {

constexpr std::array<std::string_view, 15> kTransferExtensions = {
    "wv", "mp3", "wav", "aif", "ogg", "oga", "m4a", "mp4", "aac", "ape", "dsf", "dff", "flac", "aiff", "opus"};

constexpr std::size_t kMaxExtensionChars = 8;

bool ascii_alnum(char c) noexcept {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

bool is_transfer_extension(std::string_view extension) noexcept {
    return std::find(kTransferExtensions.begin(), kTransferExtensions.end(), extension) != kTransferExtensions.end();
}

std::string file_extension(std::string_view suffix) {
    while (!suffix.empty() && suffix.front() == '.') suffix.remove_prefix(1);
    std::string out;
    for (char c : suffix) {
        if (out.size() == kMaxExtensionChars) break;
        if (!ascii_alnum(c)) continue;
        out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    return out;
}

}  // namespace larkspin::remote_library::import
