#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/library/edit/cover_update.hpp"

namespace larkspin::library::edit {
namespace {

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

TEST(CoverKind, ContentFirstThenTheName) {
    const std::string png = "\x89PNG\r\n";
    const std::string webp12 = std::string("RIFF") + "abcd" + "WEBP";
    struct Case {
        std::string content;
        std::string name;
        std::string_view extension;
    };
    const std::vector<Case> cases = {
        {"GIF", "x.gif", "jpg"},             // too short for the content; a name never gives GIF
        {png, "cover.JPG", "png"},           // content wins over the name
        {"\xff\xd8\xff\xe0", "a.png", "jpg"},
        {"GIF89a", "a.png", "gif"},
        {std::string("BM\0\0", 4), "a.webp", "bmp"},
        {"zzzz", "COVER.PNG", "png"},
        {"zzzz", "photo.webp", "webp"},
        {"zzzz", "webp", "jpg"},
        {webp12, "a.png", "webp"},
        {webp12.substr(0, 11), "a.png", "png"},  // eleven bytes fall back to the name
        {"\xff\xd8\xff", "a.png", "png"},
        {"", "", "jpg"},
    };
    for (const auto& c : cases) {
        const auto kind = sniff_cover_kind(bytes(c.content), c.name);
        EXPECT_EQ(kind.extension, c.extension) << c.name;
    }
    EXPECT_EQ(sniff_cover_kind(bytes(webp12), "").mime, "image/webp");
    EXPECT_EQ(sniff_cover_kind(bytes(std::string_view("BM\0\0", 4)), "").mime, "image/bmp");
}

}  // namespace
}  // namespace larkspin::library::edit
