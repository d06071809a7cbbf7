// Build-time host tool: decodes the program's icon (an 8-bit, non-interlaced
// RGB or RGBA PNG) into the C++ source of its pixels, so the running program
// hands the tray and the windows ready RGBA rows without an image library.
//   icon_pixels_gen <icon .png> <output .cpp>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "icon_pixels_gen: %s\n", why.c_str());
    std::exit(1);
}

std::uint32_t be32(const unsigned char* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

struct Png {
    std::uint32_t width = 0, height = 0;
    unsigned channels = 0;
    Bytes compressed;  // every IDAT, in order
};

Png read_chunks(const Bytes& file) {
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (file.size() < 8 || !std::equal(kSignature, kSignature + 8, file.begin())) fail("not a PNG file");
    Png png;
    std::size_t at = 8;
    while (at + 12 <= file.size()) {
        const std::uint32_t length = be32(&file[at]);
        const std::string type(reinterpret_cast<const char*>(&file[at + 4]), 4);
        if (at + 12 + std::size_t(length) > file.size()) fail("a chunk runs past the end of the file");
        const unsigned char* data = &file[at + 8];
        if (type == "IHDR") {
            if (length != 13) fail("a short IHDR chunk");
            png.width = be32(data);
            png.height = be32(data + 4);
            const unsigned depth = data[8], colour = data[9], interlace = data[12];
            if (depth != 8 || interlace != 0 || (colour != 2 && colour != 6))
                fail("only 8-bit, non-interlaced RGB or RGBA icons are read");
            png.channels = colour == 6 ? 4 : 3;
        } else if (type == "IDAT") {
            png.compressed.insert(png.compressed.end(), data, data + length);
        } else if (type == "IEND") {
            break;
        }
        at += 12 + std::size_t(length);
    }
    if (png.width == 0 || png.height == 0 || png.width > 1024 || png.height > 1024) fail("no usable image size");
    return png;
}

unsigned char paeth(int a, int b, int c) {
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return static_cast<unsigned char>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// Undoes each row's filter in place and widens RGB to RGBA.
Bytes unfilter(const Png& png, const Bytes& raw) {
    const std::size_t stride = std::size_t(png.width) * png.channels;
    Bytes rows(stride * png.height);
    for (std::uint32_t y = 0; y < png.height; ++y) {
        const unsigned filter = raw[y * (stride + 1)];
        const unsigned char* in = &raw[y * (stride + 1) + 1];
        unsigned char* out = &rows[y * stride];
        const unsigned char* up = y ? out - stride : nullptr;
        for (std::size_t x = 0; x < stride; ++x) {
            const int a = x >= png.channels ? out[x - png.channels] : 0, b = up ? up[x] : 0;
            const int c = up && x >= png.channels ? up[x - png.channels] : 0;
            int predicted = 0;
            switch (filter) {
                case 0: predicted = 0; break;
                case 1: predicted = a; break;
                case 2: predicted = b; break;
                case 3: predicted = (a + b) / 2; break;
                case 4: predicted = paeth(a, b, c); break;
                default: fail("an unknown row filter");
            }
            out[x] = static_cast<unsigned char>(in[x] + predicted);
        }
    }
    if (png.channels == 4) return rows;
    Bytes rgba;
    rgba.reserve(std::size_t(png.width) * png.height * 4);
    for (std::size_t i = 0; i < rows.size(); i += 3) rgba.insert(rgba.end(), {rows[i], rows[i + 1], rows[i + 2], 255});
    return rgba;
}

Bytes decode(const Bytes& file, std::uint32_t& width, std::uint32_t& height) {
    const Png png = read_chunks(file);
    uLongf size = uLongf((std::size_t(png.width) * png.channels + 1) * png.height);
    Bytes raw(size);
    if (uncompress(raw.data(), &size, png.compressed.data(), uLong(png.compressed.size())) != Z_OK ||
        size != raw.size())
        fail("the image data does not inflate to its rows");
    width = png.width;
    height = png.height;
    return unfilter(png, raw);
}

// "const unsigned char <name>[] = {...};", 24 bytes a line.
std::string byte_array(const char* name, const Bytes& bytes) {
    std::string out = std::string("const unsigned char ") + name + "[] = {";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i % 24 == 0) out += "\n    ";
        out += std::to_string(bytes[i]) + ",";
    }
    return out + "\n};\n";
}

std::string source_of(const Bytes& file, const Bytes& rgba, std::uint32_t width, std::uint32_t height) {
    std::string out =
        "// Generated by icon_pixels_gen from the program's icon: do not edit.\n"
        "#include \"platform/context/window_icon_pixels.hpp\"\n\n"
        "namespace larkspin::context {\n\n"
        "namespace {\n";
    out += byte_array("kRgba", rgba);
    out += byte_array("kPng", file);
    out += "}  // namespace\n\n";
    out += "const WindowIconPixels kWindowIconPixels{" + std::to_string(width) + ", " + std::to_string(height) +
           ", kRgba, sizeof kRgba};\n";
    out += "const std::span<const unsigned char> kWindowIconPng{kPng, sizeof kPng};\n\n"
           "}  // namespace larkspin::context\n";
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <icon .png> <output .cpp>\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) fail(std::string("cannot read ") + argv[1]);
    const Bytes file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::uint32_t width = 0, height = 0;
    const Bytes rgba = decode(file, width, height);
    const std::filesystem::path out_path = argv[2];
    std::error_code ec;
    std::filesystem::create_directories(out_path.parent_path(), ec);
    const auto tmp = out_path.string() + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << source_of(file, rgba, width, height);
        if (!out) fail("cannot write " + tmp);
    }
    std::filesystem::rename(tmp, out_path, ec);
    if (ec) fail("cannot write " + out_path.string() + ": " + ec.message());
    return 0;
}
