#include "platform/assets/secure_random.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace larkspin::assets {

void random_bytes(std::span<unsigned char> out) {
    std::size_t filled = 0;
    while (filled < out.size()) {
        const auto n = getrandom(out.data() + filled, out.size() - filled, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            std::abort();
        }
        filled += static_cast<std::size_t>(n);
    }
}

std::uint64_t random_u64() {
    unsigned char bytes[8];
    random_bytes(bytes);
    std::uint64_t value = 0;
    for (unsigned char b : bytes) value = (value << 8) | b;
    return value;
}

std::string random_hex(std::size_t count) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::vector<unsigned char> bytes(count);
    random_bytes(bytes);
    std::string out;
    out.reserve(count * 2);
    for (unsigned char b : bytes) {
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
    return out;
}

}  // namespace larkspin::assets
