#include "core/hash/blake3.hpp"

#include <algorithm>
#include <cstring>

namespace larkspin::blake3 {

namespace {

using Words = std::array<std::uint32_t, 8>;

constexpr Words kIv = {0x6A09E667, 0xBB67AE85, 0x3C6EF372, 0xA54FF53A,
                       0x510E527F, 0x9B05688C, 0x1F83D9AB, 0x5BE0CD19};
constexpr std::array<std::size_t, 16> kPermutation = {2, 6, 3, 10, 7, 0, 4, 13, 1, 11, 12, 5, 9, 14, 15, 8};

constexpr std::uint32_t kChunkStart = 1;
constexpr std::uint32_t kChunkEnd = 2;
constexpr std::uint32_t kParent = 4;
constexpr std::uint32_t kRoot = 8;

constexpr std::size_t kBlockLen = 64;
constexpr std::size_t kChunkLen = 1024;

constexpr std::uint32_t rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

void g(std::array<std::uint32_t, 16>& s, std::size_t a, std::size_t b, std::size_t c, std::size_t d,
       std::uint32_t mx, std::uint32_t my) {
    s[a] = s[a] + s[b] + mx;
    s[d] = rotr(s[d] ^ s[a], 16);
    s[c] = s[c] + s[d];
    s[b] = rotr(s[b] ^ s[c], 12);
    s[a] = s[a] + s[b] + my;
    s[d] = rotr(s[d] ^ s[a], 8);
    s[c] = s[c] + s[d];
    s[b] = rotr(s[b] ^ s[c], 7);
}

// The compression function; answers the first 8 words of its output, which is
// all the default 32-byte mode needs.
Words compress(const Words& cv, const std::array<std::uint32_t, 16>& block_words, std::uint64_t counter,
               std::uint32_t block_len, std::uint32_t flags) {
    std::array<std::uint32_t, 16> s = {cv[0], cv[1], cv[2], cv[3], cv[4], cv[5], cv[6], cv[7],
                                       kIv[0], kIv[1], kIv[2], kIv[3],
                                       static_cast<std::uint32_t>(counter), static_cast<std::uint32_t>(counter >> 32),
                                       block_len, flags};
    auto m = block_words;
    for (int round = 0; round < 7; ++round) {
        g(s, 0, 4, 8, 12, m[0], m[1]);
        g(s, 1, 5, 9, 13, m[2], m[3]);
        g(s, 2, 6, 10, 14, m[4], m[5]);
        g(s, 3, 7, 11, 15, m[6], m[7]);
        g(s, 0, 5, 10, 15, m[8], m[9]);
        g(s, 1, 6, 11, 12, m[10], m[11]);
        g(s, 2, 7, 8, 13, m[12], m[13]);
        g(s, 3, 4, 9, 14, m[14], m[15]);
        if (round < 6) {
            std::array<std::uint32_t, 16> permuted{};
            for (std::size_t i = 0; i < 16; ++i) permuted[i] = m[kPermutation[i]];
            m = permuted;
        }
    }
    Words out{};
    for (std::size_t i = 0; i < 8; ++i) out[i] = s[i] ^ s[i + 8];
    return out;
}

std::array<std::uint32_t, 16> words_of(const std::array<std::uint8_t, 64>& block) {
    std::array<std::uint32_t, 16> w{};
    for (std::size_t i = 0; i < 16; ++i) {
        w[i] = static_cast<std::uint32_t>(block[4 * i]) | (static_cast<std::uint32_t>(block[4 * i + 1]) << 8) |
               (static_cast<std::uint32_t>(block[4 * i + 2]) << 16) |
               (static_cast<std::uint32_t>(block[4 * i + 3]) << 24);
    }
    return w;
}

std::array<std::uint32_t, 16> parent_words(const Words& left, const Words& right) {
    std::array<std::uint32_t, 16> w{};
    std::copy(left.begin(), left.end(), w.begin());
    std::copy(right.begin(), right.end(), w.begin() + 8);
    return w;
}

}  // namespace

Hasher::Hasher() { chunk_.cv = kIv; }

void Hasher::update(std::string_view bytes) {
    update(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

void Hasher::update(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        // A full chunk is closed only when more input follows: the last chunk
        // must stay open so finish() can flag it as the root when it is alone.
        const bool chunk_full = chunk_.blocks_compressed * kBlockLen + chunk_.block_len == kChunkLen;
        if (chunk_full) {
            const std::uint32_t flags = kChunkEnd | (chunk_.blocks_compressed == 0 ? kChunkStart : 0);
            const Words cv = compress(chunk_.cv, words_of(chunk_.block), chunk_.counter,
                                      static_cast<std::uint32_t>(chunk_.block_len), flags);
            const std::uint64_t total = chunk_.counter + 1;
            push_chunk_cv(cv, total);
            chunk_ = Chunk{};
            chunk_.cv = kIv;
            chunk_.counter = total;
        }
        if (chunk_.block_len == kBlockLen) {
            const std::uint32_t flags = chunk_.blocks_compressed == 0 ? kChunkStart : 0;
            chunk_.cv = compress(chunk_.cv, words_of(chunk_.block), chunk_.counter, kBlockLen, flags);
            ++chunk_.blocks_compressed;
            chunk_.block.fill(0);
            chunk_.block_len = 0;
        }
        const std::size_t take = std::min(kBlockLen - chunk_.block_len, bytes.size());
        std::memcpy(chunk_.block.data() + chunk_.block_len, bytes.data(), take);
        chunk_.block_len += take;
        bytes = bytes.subspan(take);
    }
}

// Merges complete subtrees: after `total_chunks` chunks, as many parents as the
// count has trailing zero bits.
void Hasher::push_chunk_cv(Words cv, std::uint64_t total_chunks) {
    while ((total_chunks & 1) == 0) {
        cv = compress(kIv, parent_words(stack_.back(), cv), 0, kBlockLen, kParent);
        stack_.pop_back();
        total_chunks >>= 1;
    }
    stack_.push_back(cv);
}

Digest Hasher::finish() const {
    // The open chunk's last block, then its parents up the right edge of the
    // tree; only the very last compression carries the root flag.
    Words cv = chunk_.cv;
    auto block_words = words_of(chunk_.block);
    std::uint64_t counter = chunk_.counter;
    std::uint32_t block_len = static_cast<std::uint32_t>(chunk_.block_len);
    std::uint32_t flags = kChunkEnd | (chunk_.blocks_compressed == 0 ? kChunkStart : 0);
    for (auto it = stack_.rbegin(); it != stack_.rend(); ++it) {
        const Words child = compress(cv, block_words, counter, block_len, flags);
        cv = kIv;
        block_words = parent_words(*it, child);
        counter = 0;
        block_len = kBlockLen;
        flags = kParent;
    }
    const Words out = compress(cv, block_words, counter, block_len, flags | kRoot);
    Digest digest{};
    for (std::size_t i = 0; i < 8; ++i) {
        for (std::size_t b = 0; b < 4; ++b) digest[4 * i + b] = static_cast<std::uint8_t>(out[i] >> (8 * b));
    }
    return digest;
}

Digest hash(std::span<const std::uint8_t> bytes) {
    Hasher h;
    h.update(bytes);
    return h.finish();
}

Digest hash(std::string_view bytes) {
    Hasher h;
    h.update(bytes);
    return h.finish();
}

std::string hex(const Digest& digest) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(64);
    for (const auto b : digest) {
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 0x0F]);
    }
    return out;
}

}  // namespace larkspin::blake3
