#pragma once
// Whole files as bytes, for tests that build or inspect binary files.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

namespace larkspin::test {

inline void write_file(const std::filesystem::path& p, const std::vector<std::uint8_t>& b) {
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

inline std::vector<std::uint8_t> read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The four bytes of `v`, least significant first.
inline std::vector<std::uint8_t> le32(std::uint32_t v) {
    return {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
}

// The parts one after another.
inline std::vector<std::uint8_t> cat(std::initializer_list<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A file of `size` bytes that holds no audio: `head`, then the same random bytes
// on every call (random) or zeros (a sparse tail), with `mark` written at
// `mark_at` (a stray header, say). False when it could not be written.
inline bool write_junk_file(const std::filesystem::path& p, std::uint64_t size, const std::string& head, bool random,
                            std::uint64_t mark_at = 0, const std::string& mark = {}) {
    {
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out.write(head.data(), static_cast<std::streamsize>(head.size()));
        std::uint64_t x = 0x9E3779B97F4A7C15ull;
        std::vector<std::uint64_t> block(8192);
        for (std::uint64_t written = head.size(); random && written < size;) {
            for (auto& word : block) {
                x ^= x << 13;
                x ^= x >> 7;
                x ^= x << 17;
                word = x;
            }
            const auto n = std::min<std::uint64_t>(size - written, block.size() * sizeof(std::uint64_t));
            out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(n));
            written += n;
        }
        if (!out) return false;
    }
    std::error_code ec;
    std::filesystem::resize_file(p, size, ec);
    if (ec) return false;
    if (mark.empty()) return true;
    std::fstream patch(p, std::ios::binary | std::ios::in | std::ios::out);
    patch.seekp(static_cast<std::streamoff>(mark_at));
    patch.write(mark.data(), static_cast<std::streamsize>(mark.size()));
    return static_cast<bool>(patch);
}

// Bytes this process has read through system calls so far, every thread (its
// rchar in /proc/self/io).
inline std::uint64_t bytes_read_so_far() {
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return 0;
}

}  // namespace larkspin::test
