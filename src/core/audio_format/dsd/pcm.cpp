/*
 * Turns packed one-bit audio into float PCM at one sixty-fourth of the bit rate. The constructor
 * designs the low-pass once and primes a ring for each channel. A process call splits the raw
 * bytes by channel, run_channel pushes their bits through the ring and takes a dot product every
 * 64 bits, and the results are interleaved onto the caller's vector. Ring position, bit count and
 * warm-up count stay in each Channel, so calls must follow stream order, but a group of 64 bits
 * may span two calls.
 */
#include "core/audio_format/dsd/pcm.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>

#include "core/audio_format/dsd/deinterleave.hpp"

namespace larkspin::dsd {

namespace {
constexpr std::uint32_t kDecimation = 64;
constexpr std::size_t kLanes = 16;

// Each byte's eight bits as +1 / -1, oldest first, for either bit order.
struct BitTables {
    std::array<std::array<float, 8>, 256> lsb_first{};
    std::array<std::array<float, 8>, 256> msb_first{};
};

// Built once, on first use. For byte 0x01, lsb_first holds +1 then seven -1, and msb_first holds
// seven -1 then +1.
const BitTables& bit_tables() {
    static const BitTables tables = [] {
        BitTables t;
        for (unsigned v = 0; v < 256; ++v) {
            for (unsigned b = 0; b < 8; ++b) {
                t.lsb_first[v][b] = ((v >> b) & 1u) ? 1.0f : -1.0f;
                t.msb_first[v][b] = ((v >> (7 - b)) & 1u) ? 1.0f : -1.0f;
            }
        }
        return t;
    }();
    return tables;
}

using Vec8 = float __attribute__((vector_size(32)));

// The filter's dot product over a contiguous window. Sixteen running sums in a
// fixed order keep the result identical from run to run and between the clones
// (no fused multiply-add is enabled in either), while letting the multiply-adds
// run as vector operations.
#ifdef LARKSPIN_NO_TARGET_CLONES
#define LARKSPIN_DOT_CLONES
#else
#define LARKSPIN_DOT_CLONES [[gnu::target_clones("avx2", "default")]]
#endif
// `n` must be a multiple of kLanes: each pass reads sixteen floats from both arrays and there is
// no tail loop.
LARKSPIN_DOT_CLONES float dot(const float* c, const float* h, std::size_t n) {
    Vec8 a0 = {};
    Vec8 a1 = {};
    for (std::size_t i = 0; i < n; i += kLanes) {
        Vec8 c0, c1, h0, h1;
        // memcpy makes these unaligned loads; `h` can start at any ring slot, so it rarely meets
        // the alignment of Vec8.
        std::memcpy(&c0, c + i, sizeof c0);
        std::memcpy(&c1, c + i + 8, sizeof c1);
        std::memcpy(&h0, h + i, sizeof h0);
        std::memcpy(&h1, h + i + 8, sizeof h1);
        a0 += c0 * h0;
        a1 += c1 * h1;
    }
    Vec8 a = a0 + a1;
    float s[8];
    std::memcpy(s, &a, sizeof s);
    // Float addition is not associative, so regrouping these terms can change the result's last
    // bits.
    return ((s[0] + s[4]) + (s[2] + s[6])) + ((s[1] + s[5]) + (s[3] + s[7]));
}

// The cutoff is 1/128 of the bit rate, half the output rate, to limit what folds back on
// decimation. `n` must exceed 1 or span would be 0; the constructor's minimum of 64 ensures it.
std::vector<float> design(std::uint32_t n) {
    constexpr float pi = std::numbers::pi_v<float>;
    const float centre = static_cast<float>(n - 1) / 2.0f;
    const float span = static_cast<float>(n - 1);
    std::vector<float> c(n);
    float sum = 0.0f;
    for (std::uint32_t i = 0; i < n; ++i) {
        const float x = static_cast<float>(i) - centre;
        // At the middle of an odd `n`, x is 0 and the quotient would be 0/0, so its limit of 1/64
        // is used.
        const float sinc = std::fabs(x) < 1e-9f ? 1.0f / 64.0f : std::sin(x * pi / 64.0f) / (x * pi);
        const float fi = static_cast<float>(i);
        const float window = 0.35875f - 0.48829f * std::cos(2.0f * pi * fi / span) +
                             0.14128f * std::cos(4.0f * pi * fi / span) - 0.01168f * std::cos(6.0f * pi * fi / span);
        c[i] = sinc * window;
        sum += c[i];
    }
    // A coefficient sum of 1 passes a constant input at its own level.
    if (std::fabs(sum) > 1e-9f) {
        for (auto& v : c) v /= sum;
    }
    return c;
}
}  // namespace

// Members initialise in declaration order, so taps_ must stay declared before padded_taps_ and
// coefficients_. For 100 taps, padded_taps_ is 115 / 16 * 16 = 112.
DsdToPcm::DsdToPcm(const DsdHeader& header, std::uint32_t taps)
    : taps_(std::max(taps, std::uint32_t{64})),
      padded_taps_((taps_ + kLanes - 1) / kLanes * kLanes),
      coefficients_(design(taps_)),
      output_rate_(header.sample_rate / kDecimation),
      lsb_first_(header.lsb_first),
      block_size_(header.block_size),
      channels_(header.channel_count),
      lists_(header.channel_count) {
    padded_ = coefficients_;
    padded_.resize(padded_taps_, 0.0f);
    for (auto& ch : channels_) {
        // Twice the ring plus room for the padded window; the tail past the
        // second copy only ever meets zero coefficients.
        ch.history.assign(2 * std::size_t{taps_} + kLanes, 0.0f);
        // Alternating signs average out under the low-pass, so the ring starts close to silence.
        for (std::size_t j = 0; j < taps_; ++j) {
            const float v = j % 2 == 0 ? 1.0f : -1.0f;
            ch.history[j] = v;
            ch.history[j + taps_] = v;
        }
        // Drops the outputs whose window still holds primed values. With 100 taps skip is 1, and
        // the first value kept follows bit 128, when the ring is all input.
        ch.skip = taps_ / kDecimation;
    }
}

void DsdToPcm::run_channel(Channel& ch, std::span<const std::uint8_t> bytes) {
    const auto& table = lsb_first_ ? bit_tables().lsb_first : bit_tables().msb_first;
    const std::size_t n = taps_;
    float* hist = ch.history.data();
    ch.output.clear();
    ch.output.reserve((bytes.size() * 8 + ch.bit_count) / kDecimation);

    auto emit = [&] {
        // write_index has already moved past the newest bit, so it marks the oldest and the window
        // runs in time order.
        const float y = dot(padded_.data(), hist + ch.write_index, padded_taps_);
        if (ch.skip > 0) {
            --ch.skip;
        } else {
            ch.output.push_back(y);
        }
    };

    // Both counters start at 0 and this path moves them by 8, so the tap count alone decides: 128
    // taps stays here, 100 taps uses the bit loop.
    if (n % 8 == 0 && ch.write_index % 8 == 0 && ch.bit_count % 8 == 0) {
        // Whole bytes land on whole ring slots of eight and outputs fall on byte edges.
        for (std::uint8_t byte : bytes) {
            const float* bits = table[byte].data();
            std::memcpy(hist + ch.write_index, bits, 8 * sizeof(float));
            std::memcpy(hist + ch.write_index + n, bits, 8 * sizeof(float));
            ch.write_index += 8;
            if (ch.write_index == n) ch.write_index = 0;
            ch.bit_count += 8;
            if (ch.bit_count == kDecimation) {
                ch.bit_count = 0;
                emit();
            }
        }
        return;
    }
    for (std::uint8_t byte : bytes) {
        for (int b = 0; b < 8; ++b) {
            const float v = table[byte][b];
            hist[ch.write_index] = v;
            hist[ch.write_index + n] = v;
            if (++ch.write_index == n) ch.write_index = 0;
            if (++ch.bit_count == kDecimation) {
                ch.bit_count = 0;
                emit();
            }
        }
    }
}

void DsdToPcm::process(std::span<const std::uint8_t> raw, std::vector<float>& out) {
    const std::size_t count = channels_.size();
    if (count == 0) return;
    for (auto& list : lists_) list.clear();
    deinterleave(raw, block_size_, lists_);
    std::size_t frames = SIZE_MAX;
    // The shortest channel sets the frame count, which keeps output[f] in range for all channels
    // below.
    for (std::size_t k = 0; k < count; ++k) {
        run_channel(channels_[k], lists_[k]);
        frames = std::min(frames, channels_[k].output.size());
    }
    const std::size_t base = out.size();
    out.resize(base + frames * count);
    float* dst = out.data() + base;
    for (std::size_t f = 0; f < frames; ++f) {
        for (std::size_t k = 0; k < count; ++k) *dst++ = channels_[k].output[f];
    }
}

}  // namespace larkspin::dsd
