/*
 * Decides content types from file names, and from the leading bytes where a cover's name says
 * nothing. Audio paths and cover names go through separate routines that share the table lookup
 * and the same idea of an extension: the text after the last dot of the last path component, in
 * ASCII lower case. They fall back differently, audio to a generic byte stream and covers to JPEG.
 * The check on cover names works apart from both: it splits at the first dot and accepts a fixed
 * list of extensions.
 */
#include "app/dlna/http/content_types.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "core/artwork/image_signature.hpp"
#include "core/base/utf8_valid.hpp"

namespace larkspin::dlna::http {

namespace {

constexpr std::string_view kOctetStream = "application/octet-stream";
constexpr std::size_t kMaxHashDigits = 128;

struct TypeByExtension {
    std::string_view extension;
    std::string_view type;
};

// Extensions are in lower case because lookup compares exactly. One longer than four letters would
// also need a larger kLongestAudioExtension, or it could never match.
constexpr std::array<TypeByExtension, 12> kAudioTypes = {{{"mp3", "audio/mpeg"},
                                                          {"flac", "audio/flac"},
                                                          {"wav", "audio/wav"},
                                                          {"aif", "audio/x-aiff"},
                                                          {"aiff", "audio/x-aiff"},
                                                          {"ogg", "audio/ogg"},
                                                          {"oga", "audio/ogg"},
                                                          {"m4a", "audio/mp4"},
                                                          {"mp4", "audio/mp4"},
                                                          {"aac", "audio/mp4"},
                                                          {"wv", "audio/x-wavpack"},
                                                          {"ape", "audio/x-ape"}}};

// jpg and jpeg are left out: they reach image/jpeg through the fallback of image_content_type.
constexpr std::array<TypeByExtension, 5> kImageTypes = {{{"webp", "image/webp"},
                                                         {"tiff", "image/tiff"},
                                                         {"png", "image/png"},
                                                         {"gif", "image/gif"},
                                                         {"bmp", "image/bmp"}}};

constexpr std::array<std::string_view, 8> kArtExtensions = {"jpg", "jpeg", "png", "webp", "gif", "bmp", "tiff", "bin"};

// Changes A to Z alone, whatever the locale: 'Q' (81) becomes 'q' (113), and the bytes of
// multi-byte characters pass unchanged.
std::string ascii_lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return out;
}

// The lower-cased text after the last dot of the last component; none without
// a dot, or when the only dot leads the name.
std::optional<std::string> extension_of(std::string_view path) {
    const std::size_t slash = path.find_last_of('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (!base::is_valid_utf8(name)) return std::nullopt;
    const std::size_t dot = name.find_last_of('.');
    // For ".cover" the dot is at 0 and there is no extension; "a." gives an empty one, which is a
    // value and not none.
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    return ascii_lower(name.substr(dot + 1));
}

template <std::size_t N>
std::optional<std::string_view> lookup(const std::array<TypeByExtension, N>& table, std::string_view extension) {
    for (const auto& entry : table) {
        if (entry.extension == extension) return entry.type;
    }
    return std::nullopt;
}

std::string_view sniffed_type(std::span<const std::uint8_t> bytes) {
    // An unrecognised signature is folded into the Gif case, so both end as the generic type.
    switch (artwork::image_format_by_signature(bytes).value_or(artwork::ImageFormat::Gif)) {
        case artwork::ImageFormat::Jpeg: return "image/jpeg";
        case artwork::ImageFormat::Png: return "image/png";
        case artwork::ImageFormat::Webp: return "image/webp";
        // GIF is no signature a ".bin" cover is recognised by.
        case artwork::ImageFormat::Gif: return kOctetStream;
    }
    return kOctetStream;
}

}  // namespace

// Every item of a Browse page asks this of its file: the extension is lower-cased
// on the stack, as no audio type's extension is longer than four letters.
std::string_view audio_content_type(std::string_view path) {
    constexpr std::size_t kLongestAudioExtension = 4;
    const std::size_t slash = path.find_last_of('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.find_last_of('.');
    if (dot == std::string_view::npos || dot == 0) return kOctetStream;
    const std::string_view extension = name.substr(dot + 1);
    // The length test has to come before the copy below, which writes into a buffer of four.
    // "flac" fits exactly; the empty extension of "song." passes and then finds no entry.
    if (extension.size() > kLongestAudioExtension || !base::is_valid_utf8(name)) return kOctetStream;
    std::array<char, kLongestAudioExtension> lowered{};
    std::transform(extension.begin(), extension.end(), lowered.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return lookup(kAudioTypes, std::string_view(lowered.data(), extension.size())).value_or(kOctetStream);
}

std::string_view image_content_type(std::string_view name, std::span<const std::uint8_t> bytes) {
    const auto extension = extension_of(name);
    // A name without an extension gets the same answer as an unlisted one; the bytes are looked at
    // for "bin" alone.
    if (!extension) return "image/jpeg";
    if (*extension == "bin") return sniffed_type(bytes);
    return lookup(kImageTypes, *extension).value_or("image/jpeg");
}

bool is_valid_art_name(std::string_view name) {
    const std::size_t dot = name.find('.');
    // The dot's index equals the number of digits before it, so 128 passes and 129 does not.
    if (dot == std::string_view::npos || dot == 0 || dot > kMaxHashDigits) return false;
    const std::string_view hash = name.substr(0, dot);
    const bool hex = std::all_of(hash.begin(), hash.end(), [](unsigned char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
    if (!hex) return false;
    // Everything after the first dot is compared: "ab12.JPG" passes as jpg, while "ab12.x.png"
    // yields "x.png" and is refused.
    const std::string extension = ascii_lower(name.substr(dot + 1));
    return std::find(kArtExtensions.begin(), kArtExtensions.end(), extension) != kArtExtensions.end();
}

}  // namespace larkspin::dlna::http
