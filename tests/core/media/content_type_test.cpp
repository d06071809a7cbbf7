/*
 * Runs extension_for_content_type over a table of optional content types. Letter case, outer
 * blanks and anything after a semicolon make no difference, while a type that is absent, blank,
 * nameless before its semicolon or not listed gives no extension.
 */
#include "core/media/content_type.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace larkspin::media {
namespace {

TEST(ExtensionForContentType, ListedTypesWhateverTheirCaseAndParameters) {
    struct Case {
        std::optional<std::string> type;
        std::optional<std::string> extension;
    };
    // "AUDIO/MPEG; rate=44100" must lose its parameter and its case before it matches mp3.
    // "audio/webm" and "video/mp4" are well formed, yet must give nothing rather than a guess.
    const Case cases[] = {
        {"AUDIO/MPEG; rate=44100", "mp3"}, {"audio/mp3", "mp3"},       {"audio/mpeg3", "mp3"},
        {"audio/x-mpeg", "mp3"},           {" audio/mp4 ", "m4a"},     {"audio/m4a", "m4a"},
        {"audio/x-m4a", "m4a"},            {"audio/aac", "m4a"},       {"audio/mp4a-latm", "m4a"},
        {"audio/ogg", "ogg"},              {"audio/vorbis", "ogg"},    {"application/ogg", "ogg"},
        {"audio/wav", "wav"},              {"audio/wave", "wav"},      {"audio/x-wav", "wav"},
        {"audio/flac", "flac"},            {"audio/x-flac", "flac"},   {"audio/opus;codecs=opus", "opus"},
        {std::nullopt, std::nullopt},      {"   ", std::nullopt},      {"; charset=utf-8", std::nullopt},
        {"audio/x-ms-wma", std::nullopt},  {"audio/webm", std::nullopt}, {"audio/x-aiff", std::nullopt},
        {"video/mp4", std::nullopt},       {"text/html", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(extension_for_content_type(c.type), c.extension) << c.type.value_or("<none>");
}

}  // namespace
}  // namespace larkspin::media
