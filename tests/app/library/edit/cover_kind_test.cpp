#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/library/edit/cover_update.hpp"

namespace larkspin::library::edit {
namespace {

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

// A Windows bitmap's two headers, as far as the sniffer reads them.
std::string bmp_header(std::uint32_t info_size, std::uint32_t pixels_at) {
    std::string head = "BM";
    head.append(8, '\0');
    auto le32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) head.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    le32(pixels_at);
    le32(info_size);
    head.append(info_size - 4, '\0');
    return head;
}

// The content alone decides; a name has no say, so nothing that is not a
// picture is ever embedded as one.
TEST(CoverKind, OnlyThePicturesOwnBytesDecide) {
    const std::string webp12 = std::string("RIFF") + "abcd" + "WEBP";
    struct Case {
        std::string content;
        std::optional<std::string_view> extension;
    };
    const std::vector<Case> cases = {
        {"\x89PNG\r\n\x1a\n", "png"},
        {"\xff\xd8\xff\xe0", "jpg"},
        {"GIF89a", "gif"},
        {webp12, "webp"},
        {bmp_header(40, 54), "bmp"},
        {bmp_header(124, 138), "bmp"},
        {webp12.substr(0, 11), std::nullopt},          // cut before its tag
        {"\x89PNG\r\n", std::nullopt},                 // a partial signature
        {"GIF8", std::nullopt},
        {"BM\0\0", std::nullopt},                      // two letters are not a bitmap
        {"BMW service history\n", std::nullopt},
        {bmp_header(41, 55), std::nullopt},            // no bitmap header is 41 bytes
        {bmp_header(40, 20), std::nullopt},            // pixels inside the headers
        {"<?xml version=\"1.0\"?><cover/>", std::nullopt},
        {"II*\0\x08\0\0\0", std::nullopt},             // TIFF, not taken
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto kind = image_kind::sniff(bytes(c.content));
        EXPECT_EQ(kind ? std::optional<std::string_view>(kind->extension) : std::nullopt, c.extension)
            << "content: " << c.content;
    }
    EXPECT_EQ(image_kind::sniff(bytes(webp12))->mime, "image/webp");
    EXPECT_EQ(image_kind::sniff(bytes(bmp_header(40, 54)))->mime, "image/bmp");
}

}  // namespace
}  // namespace larkspin::library::edit
