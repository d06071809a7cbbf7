/*
 * Writes PNG files byte by byte without an image or compression library, and reads back the header
 * fields of one. make_png collects the raw rows, zlib_stored wraps them uncompressed, and chunk
 * frames each part with its length and checksum. The output depends on nothing but the size and
 * the pixels, so the same input gives the same bytes.
 */
#include "support/png_fixture.hpp"

#include <array>
#include <cstring>

namespace larkspin::test {

namespace {

// The reflected CRC-32 that PNG uses, one table step per byte; the table is built once, on the
// first call.
std::uint32_t crc32(const std::string& bytes) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (const unsigned char b : bytes) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// Both sums are reduced at each byte, so they cannot overflow. For the single byte 97, a and b are
// both 98 and the result is 0x00620062.
std::uint32_t adler32(const std::string& bytes) {
    std::uint32_t a = 1, b = 0;
    for (const unsigned char c : bytes) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}

void put_u32(std::string& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

// `type` must have four characters. The length counts the data alone, but the checksum covers type
// and data, hence the joined `body`.
void chunk(std::string& png, const char* type, const std::string& data) {
    put_u32(png, static_cast<std::uint32_t>(data.size()));
    std::string body = std::string(type, 4) + data;
    png += body;
    put_u32(png, crc32(body));
}

// A zlib stream of stored (uncompressed) deflate blocks.
std::string zlib_stored(const std::string& raw) {
    std::string out = "\x78\x01";
    std::size_t at = 0;
    // A stored block's length has 16 bits, so 70000 bytes become a block of 65535 and a last one
    // of 4465. The loop runs once even for empty input, because the stream needs a final block.
    do {
        const std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
        const bool last = at + n == raw.size();
        out.push_back(last ? 1 : 0);
        // Length and its complement go low byte first, unlike the big-endian checksum at the end.
        out.push_back(static_cast<char>(n & 0xFF));
        out.push_back(static_cast<char>(n >> 8));
        out.push_back(static_cast<char>(~n & 0xFF));
        out.push_back(static_cast<char>((~n >> 8) & 0xFF));
        out.append(raw, at, n);
        at += n;
    } while (at < raw.size());
    put_u32(out, adler32(raw));
    return out;
}

}  // namespace

std::string make_png(int width, int height, const std::function<Rgba(int x, int y)>& pixel) {
    std::string png = "\x89PNG\r\n\x1a\n";
    std::string ihdr;
    put_u32(ihdr, static_cast<std::uint32_t>(width));
    put_u32(ihdr, static_cast<std::uint32_t>(height));
    // Bit depth 8, colour type 6 (RGBA), then zero for compression, filter and interlace; the
    // explicit length keeps the zero bytes.
    ihdr += std::string("\x08\x06\x00\x00\x00", 5);
    chunk(png, "IHDR", ihdr);
    std::string raw;
    raw.reserve(static_cast<std::size_t>(height) * (1 + 4 * static_cast<std::size_t>(width)));
    for (int y = 0; y < height; ++y) {
        // Each row starts with filter type 0, meaning its bytes are stored as they are; a 2 by 2
        // image has 18 raw bytes.
        raw.push_back('\0');
        for (int x = 0; x < width; ++x) {
            const Rgba p = pixel(x, y);
            raw.push_back(static_cast<char>(p.r));
            raw.push_back(static_cast<char>(p.g));
            raw.push_back(static_cast<char>(p.b));
            raw.push_back(static_cast<char>(p.a));
        }
    }
    chunk(png, "IDAT", zlib_stored(raw));
    chunk(png, "IEND", "");
    return png;
}

std::string solid_png(int width, int height, Rgba colour) {
    return make_png(width, height, [colour](int, int) { return colour; });
}

std::string png_header_only(int width, int height) {
    std::string png = "\x89PNG\r\n\x1a\n";
    std::string ihdr;
    put_u32(ihdr, static_cast<std::uint32_t>(width));
    put_u32(ihdr, static_cast<std::uint32_t>(height));
    ihdr += std::string("\x08\x06\x00\x00\x00", 5);
    chunk(png, "IHDR", ihdr);
    // Five bytes are one filter byte and one RGBA pixel whatever size the header claims, so huge
    // dimensions cost no memory here.
    chunk(png, "IDAT", zlib_stored(std::string(5, '\0')));
    chunk(png, "IEND", "");
    return png;
}

std::string tiny_gif() {
    static const unsigned char gif[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00,
                                        0x00, 0xff, 0x00, 0x00, 0x00, 0x00, 0x00, 0x21, 0xf9, 0x04, 0x01, 0x00,
                                        0x00, 0x00, 0x00, 0x2c, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00,
                                        0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3b};
    return std::string(reinterpret_cast<const char*>(gif), sizeof gif);
}

bool read_png_header(const std::string& png, PngHeader& out) {
    // 33 bytes are the signature (8) and a whole IHDR chunk (4 + 4 + 13 + 4). On false `out` is
    // untouched; checksums are not verified.
    if (png.size() < 33 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || png.compare(12, 4, "IHDR") != 0)
        return false;
    auto u32 = [&](std::size_t at) {
        // Going through unsigned char keeps bytes of 0x80 and above from being sign-extended into
        // the higher bits.
        return (static_cast<std::uint32_t>(static_cast<unsigned char>(png[at])) << 24) |
               (static_cast<std::uint32_t>(static_cast<unsigned char>(png[at + 1])) << 16) |
               (static_cast<std::uint32_t>(static_cast<unsigned char>(png[at + 2])) << 8) |
               static_cast<std::uint32_t>(static_cast<unsigned char>(png[at + 3]));
    };
    out.width = u32(16);
    out.height = u32(20);
    out.bit_depth = static_cast<unsigned char>(png[24]);
    out.colour_type = static_cast<unsigned char>(png[25]);
    return true;
}

}  // namespace larkspin::test
