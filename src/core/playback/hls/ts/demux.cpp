#include "core/playback/hls/ts/demux.hpp"

#include <algorithm>

namespace larkspin::ts {

namespace {

constexpr std::size_t kPacket = 188;
constexpr std::uint8_t kSync = 0x47;
constexpr std::uint16_t kPatPid = 0;
constexpr std::size_t kCrc = 4;

using Bytes = std::span<const std::uint8_t>;

struct Packet {
    std::uint16_t pid = 0;
    bool unit_start = false;
    Bytes payload;  // empty when the packet carries none
};

std::optional<Packet> read_packet(Bytes packet) noexcept {
    Packet out;
    out.pid = static_cast<std::uint16_t>(((packet[1] & 0x1F) << 8) | packet[2]);
    out.unit_start = (packet[1] & 0x40) != 0;
    switch ((packet[3] >> 4) & 0x03) {
        case 1: out.payload = packet.subspan(4); return out;
        case 3: {
            const std::size_t adaptation = packet[4];
            if (adaptation >= 183) return std::nullopt;
            out.payload = packet.subspan(5 + adaptation);
            return out;
        }
        default: return std::nullopt;
    }
}

// The PSI section that starts this payload, when it lies wholly inside it.
std::optional<Bytes> whole_section(Bytes payload) noexcept {
    if (payload.empty()) return std::nullopt;
    const std::size_t pointer = payload[0];
    if (payload.size() < pointer + 4) return std::nullopt;
    const Bytes section = payload.subspan(1 + pointer);
    const std::size_t length = ((section[1] & 0x0F) << 8) | section[2];
    if (payload.size() < length + pointer + 4) return std::nullopt;
    return section.first(3 + length);
}

void read_association_table(Bytes section, TsDemuxState& state) noexcept {
    constexpr std::size_t kHeader = 8;
    if (section.size() < kHeader + kCrc) return;
    const std::size_t end = section.size() - kCrc;
    for (std::size_t at = kHeader; at + 4 <= end; at += 4) {
        const unsigned program = (section[at] << 8) | section[at + 1];
        if (program == 0) continue;  // the network information table
        state.pmt_pid = static_cast<std::uint16_t>(((section[at + 2] & 0x1F) << 8) | section[at + 3]);
        return;
    }
}

std::optional<TsAudioKind> audio_kind_of(std::uint8_t stream_type) noexcept {
    switch (stream_type) {
        case 0x03:
        case 0x04: return TsAudioKind::Mpeg;
        case 0x0F: return TsAudioKind::Aac;
        default: return std::nullopt;
    }
}

void read_program_map(Bytes section, TsDemuxState& state) {
    constexpr std::size_t kHeader = 12;
    const std::size_t program_info = ((section[10] & 0x0F) << 8) | section[11];
    const std::size_t crc_at = section.size() - kCrc;
    std::optional<TsAudioStream> first;
    std::optional<TsAudioStream> kept;
    for (std::size_t at = kHeader + program_info; at + 5 <= crc_at;) {
        const auto pid = static_cast<std::uint16_t>(((section[at + 1] & 0x1F) << 8) | section[at + 2]);
        const std::size_t info = ((section[at + 3] & 0x0F) << 8) | section[at + 4];
        if (const auto kind = audio_kind_of(section[at])) {
            const TsAudioStream listed{pid, *kind};
            if (!first) first = listed;
            // A stream chosen earlier stays chosen while the map still lists it, so
            // that a repeated map never switches streams mid-play.
            if (!kept && state.audio && state.audio->pid == pid) kept = listed;
        }
        at += 5 + info;
    }
    state.audio = kept ? kept : first;
}

void append_pes_payload(const Packet& packet, std::vector<std::uint8_t>& out) {
    Bytes payload = packet.payload;
    if (packet.unit_start) {
        constexpr std::size_t kPesHeader = 9;
        if (payload.size() < kPesHeader || payload[0] != 0 || payload[1] != 0 || payload[2] != 1) return;
        const std::size_t skip = kPesHeader + payload[8];
        if (payload.size() < skip) return;
        payload = payload.subspan(skip);
    }
    out.insert(out.end(), payload.begin(), payload.end());
}

void handle_packet(Bytes bytes, TsDemuxState& state, std::vector<std::uint8_t>& out) {
    const auto packet = read_packet(bytes);
    if (!packet) return;
    if (packet->pid == kPatPid) {
        if (!packet->unit_start) return;
        if (const auto section = whole_section(packet->payload)) read_association_table(*section, state);
    } else if (state.pmt_pid && packet->pid == *state.pmt_pid) {
        if (!packet->unit_start) return;
        const auto section = whole_section(packet->payload);
        if (section && section->size() > 3 + 8) read_program_map(*section, state);
    } else if (state.audio && packet->pid == state.audio->pid) {
        append_pes_payload(*packet, out);
    }
}

// The position where the packets go on after a lost sync at `at`: the next place
// with sync bytes 188 apart, else the last 188 bytes (or one byte on when that is
// where the scan already stands), so that under 188 bytes are ever carried.
std::size_t resynchronise(Bytes buffer, std::size_t at) noexcept {
    for (std::size_t p = at + 1; p + kPacket < buffer.size(); ++p)
        if (buffer[p] == kSync && buffer[p + kPacket] == kSync) return p;
    return std::max(at + 1, buffer.size() - kPacket);
}

// Walks the packets of `buffer`; returns where its unread tail begins.
std::size_t walk_packets(Bytes buffer, TsDemuxState& state, std::vector<std::uint8_t>& out) {
    std::size_t at = 0;
    while (buffer.size() - at >= kPacket) {
        if (buffer[at] != kSync) {
            at = resynchronise(buffer, at);
            continue;
        }
        handle_packet(buffer.subspan(at, kPacket), state, out);
        at += kPacket;
    }
    return at;
}

}  // namespace

bool is_transport_stream(std::span<const std::uint8_t> bytes) noexcept {
    return !bytes.empty() && bytes[0] == kSync && (bytes.size() <= kPacket || bytes[kPacket] == kSync);
}

void extract_audio(TsDemuxState& state, std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out) {
    // Segments are usually whole packets, so the carry is usually empty and the data
    // is walked where it lies; only a split packet costs a copy.
    if (state.carry.empty()) {
        const std::size_t tail = walk_packets(data, state, out);
        state.carry.assign(data.begin() + static_cast<std::ptrdiff_t>(tail), data.end());
        return;
    }
    std::vector<std::uint8_t> joined = std::move(state.carry);
    state.carry.clear();
    joined.insert(joined.end(), data.begin(), data.end());
    const std::size_t tail = walk_packets(joined, state, out);
    state.carry.assign(joined.begin() + static_cast<std::ptrdiff_t>(tail), joined.end());
}

}  // namespace larkspin::ts
