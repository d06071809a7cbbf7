#pragma once
// Builds DSF and DSDIFF files for tests: any rate, channel count and block size
// (valid or not), chosen chunk order, odd-sized chunks with their pad byte and
// an ID3v2 tag inside, plus DSD bit patterns.
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace larkspin::test::dsd_files {

using Bytes = std::vector<std::uint8_t>;

inline void put_le(Bytes& b, std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
inline void put_be(Bytes& b, std::uint64_t v, int n) {
    for (int i = n - 1; i >= 0; --i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
inline void put_id(Bytes& b, const std::string& id) { b.insert(b.end(), id.begin(), id.end()); }

struct Dsf {
    std::string magic = "DSD ";
    std::string fmt_id = "fmt ";
    std::string data_id = "data";
    std::uint32_t channel_type = 2;
    std::uint32_t channels = 2;
    std::uint32_t rate = 2'822'400;
    std::uint32_t block_size = 4096;
    std::optional<std::uint64_t> sample_count;  // default: data bits per channel
    Bytes data;                                 // block-interleaved as stored
    Bytes id3;                                  // appended after the data, pointed to by the header
};

inline Bytes build(const Dsf& f) {
    Bytes b;
    const std::uint64_t data_chunk = 12 + f.data.size();
    const std::uint64_t total = 28 + 52 + data_chunk + f.id3.size();
    put_id(b, f.magic);
    put_le(b, 28, 8);
    put_le(b, total, 8);
    put_le(b, f.id3.empty() ? 0 : 28 + 52 + data_chunk, 8);
    put_id(b, f.fmt_id);
    put_le(b, 52, 8);
    put_le(b, 1, 4);  // version
    put_le(b, 0, 4);  // DSD raw
    put_le(b, f.channel_type, 4);
    put_le(b, f.channels, 4);
    put_le(b, f.rate, 4);
    put_le(b, 1, 4);
    const std::uint64_t count = f.sample_count.value_or(f.channels ? f.data.size() / f.channels * 8 : 0);
    put_le(b, count, 8);
    put_le(b, f.block_size, 4);
    put_le(b, 0, 4);
    put_id(b, f.data_id);
    put_le(b, data_chunk, 8);
    b.insert(b.end(), f.data.begin(), f.data.end());
    b.insert(b.end(), f.id3.begin(), f.id3.end());
    return b;
}

struct Chunk {
    std::string id;
    Bytes body;
};

// An IFF chunk: id, 8-byte big-endian size, body, and one pad byte when odd.
inline void put_chunk(Bytes& b, const std::string& id, const Bytes& body) {
    put_id(b, id);
    put_be(b, body.size(), 8);
    b.insert(b.end(), body.begin(), body.end());
    if (body.size() % 2 == 1) b.push_back(0);
}

struct Dff {
    std::string form_type = "DSD ";
    std::string prop_type = "SND ";
    std::string audio_id = "DSD ";
    std::uint32_t rate = 2'822'400;
    bool with_fs = true;
    bool with_chnl = true;
    std::uint16_t channels = 2;
    std::vector<std::string> ids{"SLFT", "SRGT"};
    std::optional<std::uint64_t> chnl_size;  // override of the CHNL sub-chunk's size field
    std::vector<Chunk> before_audio;          // e.g. an odd-sized COMT chunk
    Bytes data;                               // byte-interleaved
    std::vector<Chunk> after_audio;           // e.g. an "ID3 " chunk
};

inline Bytes build(const Dff& f) {
    Bytes prop;
    put_id(prop, f.prop_type);
    if (f.with_fs) {
        Bytes fs;
        put_be(fs, f.rate, 4);
        put_chunk(prop, "FS  ", fs);
    }
    if (f.with_chnl) {
        Bytes ch;
        put_be(ch, f.channels, 2);
        for (const auto& id : f.ids) put_id(ch, id);
        if (f.chnl_size) ch.resize(*f.chnl_size, 0);  // a size that leaves out identifiers
        put_chunk(prop, "CHNL", ch);
    }
    put_chunk(prop, "CMPR", Bytes{'D', 'S', 'D', ' ', 14, 'n', 'o', 't', ' ', 'c', 'o', 'm', 'p', 'r', 'e', 's', 's', 'e', 'd', 0});

    Bytes body;
    put_id(body, f.form_type);
    put_chunk(body, "FVER", Bytes{1, 5, 0, 0});
    put_chunk(body, "PROP", prop);
    for (const auto& c : f.before_audio) put_chunk(body, c.id, c.body);
    put_chunk(body, f.audio_id, f.data);
    for (const auto& c : f.after_audio) put_chunk(body, c.id, c.body);

    Bytes b;
    put_id(b, "FRM8");
    put_be(b, body.size(), 8);
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

inline void write(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

// A first-order sigma-delta modulation of a sine: `bits` one-bit samples, most
// significant bit first per byte (DSDIFF order).
inline Bytes sigma_delta_sine(std::size_t bits, double frequency, double amplitude, double rate) {
    Bytes out((bits + 7) / 8, 0);
    double integrator = 0.0;
    double feedback = 0.0;
    for (std::size_t n = 0; n < bits; ++n) {
        const double x = amplitude * std::sin(2.0 * std::numbers::pi * frequency * static_cast<double>(n) / rate);
        integrator += x - feedback;
        const bool one = integrator >= 0.0;
        feedback = one ? 1.0 : -1.0;
        if (one) out[n / 8] |= static_cast<std::uint8_t>(0x80u >> (n % 8));
    }
    return out;
}

// The same bytes for a file that stores the first sample in bit 0 (DSF).
inline Bytes reversed_bits(Bytes bytes) {
    for (auto& v : bytes) {
        std::uint8_t r = 0;
        for (int i = 0; i < 8; ++i) r |= static_cast<std::uint8_t>(((v >> i) & 1) << (7 - i));
        v = r;
    }
    return bytes;
}

// Channel streams (one byte list each, equal lengths) as DSF blocks; the last
// block of each channel is padded with DSD silence.
inline Bytes dsf_blocks(const std::vector<Bytes>& channels, std::size_t block) {
    Bytes out;
    const std::size_t len = channels.empty() ? 0 : channels[0].size();
    for (std::size_t at = 0; at < len; at += block) {
        for (const auto& ch : channels) {
            for (std::size_t i = 0; i < block; ++i) out.push_back(at + i < len ? ch[at + i] : 0x69);
        }
    }
    return out;
}

// Channel streams byte-interleaved (DSDIFF).
inline Bytes dff_bytes(const std::vector<Bytes>& channels) {
    Bytes out;
    const std::size_t len = channels.empty() ? 0 : channels[0].size();
    for (std::size_t i = 0; i < len; ++i) {
        for (const auto& ch : channels) out.push_back(ch[i]);
    }
    return out;
}

// An ID3v2.3 tag of raw frames.
inline Bytes id3_frames(const std::vector<std::pair<std::string, Bytes>>& frames) {
    Bytes body;
    for (const auto& [id, data] : frames) {
        put_id(body, id);
        put_be(body, data.size(), 4);
        body.push_back(0);
        body.push_back(0);
        body.insert(body.end(), data.begin(), data.end());
    }
    Bytes tag{'I', 'D', '3', 3, 0, 0};
    const std::size_t n = body.size();
    for (int shift : {21, 14, 7, 0}) tag.push_back(static_cast<std::uint8_t>((n >> shift) & 0x7F));
    tag.insert(tag.end(), body.begin(), body.end());
    return tag;
}

// An ID3v2.3 tag of text frames (ISO-8859-1).
inline Bytes id3_tag(const std::vector<std::pair<std::string, std::string>>& texts) {
    std::vector<std::pair<std::string, Bytes>> frames;
    for (const auto& [id, text] : texts) {
        Bytes data{0};
        data.insert(data.end(), text.begin(), text.end());
        frames.emplace_back(id, data);
    }
    return id3_frames(frames);
}

// A popularimeter frame body: e-mail, NUL, rating, 4-byte play counter.
inline Bytes popm(const std::string& email, std::uint8_t rating) {
    Bytes data(email.begin(), email.end());
    data.push_back(0);
    data.push_back(rating);
    put_be(data, 0, 4);
    return data;
}

// A DSDIFF "COMT" body: a count and comments of 14-byte headers and their text.
inline Bytes comments(const std::vector<std::string>& texts) {
    Bytes b;
    put_be(b, texts.size(), 2);
    for (const auto& t : texts) {
        put_be(b, 2024, 2);
        b.insert(b.end(), {1, 2, 3, 4});
        put_be(b, 0, 2);
        put_be(b, 0, 2);
        put_be(b, t.size(), 4);
        b.insert(b.end(), t.begin(), t.end());
    }
    return b;
}

// A "DIAR" or "DITI" body: a 4-byte length and the text.
inline Bytes counted_text(const std::string& text) {
    Bytes b;
    put_be(b, text.size(), 4);
    b.insert(b.end(), text.begin(), text.end());
    return b;
}

}  // namespace larkspin::test::dsd_files
