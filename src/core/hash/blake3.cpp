#include "core/hash/blake3.hpp"

#include <new>

#include "blake3.h"

namespace larkspin::blake3 {

static_assert(sizeof(blake3_hasher) == Hasher::kStateSize, "Hasher::kStateSize must match blake3_hasher");
static_assert(alignof(blake3_hasher) <= Hasher::kStateAlign, "Hasher::kStateAlign must cover blake3_hasher");
static_assert(BLAKE3_OUT_LEN == std::tuple_size_v<Digest>);

namespace {

// The C state lives in the byte array; blake3_hasher is plain data, so copying the
// bytes (the Hasher's copy) copies a valid state.
blake3_hasher* c_state(std::array<std::byte, Hasher::kStateSize>& bytes) {
    return std::launder(reinterpret_cast<blake3_hasher*>(bytes.data()));
}
const blake3_hasher* c_state(const std::array<std::byte, Hasher::kStateSize>& bytes) {
    return std::launder(reinterpret_cast<const blake3_hasher*>(bytes.data()));
}

// The C library detects the processor's SIMD features on its first compression and
// keeps them in a plain global written without synchronisation, so two threads
// hashing their first bytes at once race on it. One compression inside a
// thread-safe static makes that write happen once, before any hasher is used, and
// visible to every thread that constructs one afterwards.
void detect_cpu_features_once() {
    static const bool detected = [] {
        blake3_hasher probe;
        blake3_hasher_init(&probe);
        std::array<std::uint8_t, BLAKE3_OUT_LEN> out{};
        blake3_hasher_finalize(&probe, out.data(), out.size());
        return true;
    }();
    (void)detected;
}

}  // namespace

Hasher::Hasher() {
    detect_cpu_features_once();
    auto* state = new (state_.data()) blake3_hasher;
    blake3_hasher_init(state);
}

void Hasher::update(std::span<const std::uint8_t> bytes) {
    blake3_hasher_update(c_state(state_), bytes.data(), bytes.size());
}

void Hasher::update(std::string_view bytes) { blake3_hasher_update(c_state(state_), bytes.data(), bytes.size()); }

Digest Hasher::finish() const {
    Digest out{};
    blake3_hasher_finalize(c_state(state_), out.data(), out.size());
    return out;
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
    static constexpr char kHexDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(digest.size() * 2);
    for (const std::uint8_t b : digest) {
        out.push_back(kHexDigits[b >> 4]);
        out.push_back(kHexDigits[b & 0x0F]);
    }
    return out;
}

}  // namespace larkspin::blake3
