/*
 * Runs MPEG-TS bytes through extract_audio and compares the result with known audio: ffmpeg's own
 * elementary streams, or payloads put into packets built here. A TsDemuxState keeps what must last
 * from call to call, namely the carried bytes, the program map's PID and the chosen audio stream,
 * so the pieces of one stream have to go through one state in order. Among the builders, pat and
 * pmt wrap section_payload in packet, and pes fills a packet exactly. The last test covers ID3
 * tags in front of packed audio.
 */
#include "core/playback/hls/ts/demux.hpp"

#include <algorithm>
#include <random>

#include <gtest/gtest.h>

#include "core/playback/hls/id3_skip.hpp"
#include "core/playback/hls/playlist.hpp"
#include "hls_fixtures.hpp"
#include "support/byte_files.hpp"

namespace larkspin::ts {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The segments of one of the fixture playlists, in playlist order.
std::vector<Bytes> segments_of(const std::filesystem::path& folder, const std::string& playlist) {
    const Bytes text = test::read_file(folder / playlist);
    const auto parsed = hls::parse_playlist(std::string(text.begin(), text.end()));
    std::vector<Bytes> segments;
    // On failure the list comes back empty, so the tests assert that it is not before they call
    // front().
    if (!parsed || !std::holds_alternative<hls::Media>(*parsed)) {
        ADD_FAILURE() << playlist << " is not a media playlist";
        return segments;
    }
    for (const auto& segment : std::get<hls::Media>(*parsed).segments)
        segments.push_back(test::read_file(folder / segment.uri));
    return segments;
}

// The segments fed through one state, each cut into pieces of `piece` bytes.
Bytes demux_in_pieces(const std::vector<Bytes>& segments, std::size_t piece, TsDemuxState& state) {
    // extract_audio appends to out, so the pieces join up in order. A piece size above the
    // segment's length, such as 1 << 30, feeds the segment whole. With 7 bytes a 188-byte packet
    // spans at least 27 calls and can only be put together through the state.
    Bytes out;
    for (const Bytes& segment : segments)
        for (std::size_t at = 0; at < segment.size(); at += piece)
            extract_audio(state, std::span(segment).subspan(at, std::min(piece, segment.size() - at)), out);
    return out;
}

TEST(TsDemux, FfmpegSegmentsGiveExactlyFfmpegsElementaryStream) {
    const auto folder = test::hls_fixtures();
    struct Case {
        const char* playlist;
        const char* reference;
        TsAudioKind kind;
    };
    const Case cases[] = {{"aac.m3u8", "aac_reference.aac", TsAudioKind::Aac},
                          {"mp2.m3u8", "mp2_reference.mp2", TsAudioKind::Mpeg}};
    for (const Case& c : cases) {
        const std::vector<Bytes> segments = segments_of(folder, c.playlist);
        ASSERT_FALSE(segments.empty()) << c.playlist;
        EXPECT_TRUE(is_transport_stream(segments.front()));
        const Bytes reference = test::read_file(folder / c.reference);
        // Keeps an empty reference from matching an empty output.
        ASSERT_GT(reference.size(), 10000u);
        // Whole segments, then pieces that split packets (and PES headers) anywhere.
        for (const std::size_t piece : {std::size_t{1} << 30, std::size_t{1000}, std::size_t{187}, std::size_t{7}}) {
            // Each piece size needs a fresh state, or the stream chosen in the run before would
            // already be known. With 187, one byte less than a packet, the cut falls one byte
            // earlier in each following packet.
            TsDemuxState state;
            const Bytes out = demux_in_pieces(segments, piece, state);
            EXPECT_TRUE(out == reference) << c.playlist << " in pieces of " << piece << ": " << out.size()
                                          << " bytes against " << reference.size();
            ASSERT_TRUE(state.audio.has_value());
            EXPECT_EQ(state.audio->kind, c.kind);
            // The segments end on whole packets, so nothing may be left waiting.
            EXPECT_TRUE(state.carry.empty());
        }
        EXPECT_EQ(format_hint(c.kind), c.kind == TsAudioKind::Aac ? "aac" : "mp3");
    }
}

TEST(TsDemux, GarbageAndLostSyncAreSkipped) {
    const auto folder = test::hls_fixtures();
    const std::vector<Bytes> segments = segments_of(folder, "aac.m3u8");
    ASSERT_FALSE(segments.empty());
    const Bytes& segment = segments.front();
    TsDemuxState clean_state;
    Bytes clean;
    extract_audio(clean_state, segment, clean);

    // Garbage (with stray sync bytes) before the first packet changes nothing.
    Bytes noisy = {0x00, 0x47, 0x12, 0x47, 0x47, 0xFF};
    // The real packets now start at offset 6, so the packet start has to be searched for and
    // cannot be taken as 0.
    noisy.insert(noisy.end(), segment.begin(), segment.end());
    TsDemuxState noisy_state;
    Bytes out;
    extract_audio(noisy_state, noisy, out);
    EXPECT_TRUE(out == clean);

    // A packet with a broken sync byte in the middle is lost alone, and the rest
    // resumes at the next packet.
    Bytes damaged = segment;
    // The first byte of packet 40, counted from 0, at offset 7520.
    const std::size_t broken = 40 * 188;
    damaged[broken] = 0x00;
    TsDemuxState damaged_state;
    Bytes damaged_out;
    extract_audio(damaged_state, damaged, damaged_out);
    EXPECT_LT(damaged_out.size(), clean.size());
    // A packet holds at most 184 bytes of payload after its 4-byte header, so no more than that
    // may be missing.
    EXPECT_GE(damaged_out.size() + 184, clean.size());
    // Counting back from both ends lines the outputs up although one is shorter.
    EXPECT_TRUE(std::equal(damaged_out.end() - 50000, damaged_out.end(), clean.end() - 50000));
}

TEST(TsDemux, BufferWithoutSyncPairsCarriesUnderOnePacket) {
    // The fixed seed gives the same noise on each run.
    std::mt19937 random(7);
    for (const std::size_t size : {std::size_t{200}, std::size_t{188}, std::size_t{1000}, std::size_t{187}}) {
        Bytes noise(size);
        for (auto& b : noise) b = static_cast<std::uint8_t>(random() % 0x47);  // never a sync byte
        noise[0] = 0x47;  // one lone sync byte with nothing 188 bytes on
        TsDemuxState state;
        Bytes out;
        extract_audio(state, noise, out);
        // 187 bytes is the most that can still be an unfinished packet.
        EXPECT_LE(state.carry.size(), 187u) << size;
        EXPECT_TRUE(out.empty());
        EXPECT_FALSE(state.pmt_pid.has_value());
        // A second round shows that leftovers do not pile up: two buffers of 187 bytes make 374,
        // and again at most 187 may stay.
        extract_audio(state, noise, out);
        EXPECT_LE(state.carry.size(), 187u) << size;
    }
}

// Builders of single packets with hand-made tables, for the choices that ffmpeg's
// files never show.
Bytes packet(std::uint16_t pid, bool unit_start, const Bytes& payload) {
    // The second byte shares the unit start flag with the upper PID bits, so pid has to stay below
    // 0x2000. 0x10 in the fourth byte means payload only. The resize pads a short payload with
    // 0xFF and would cut off one longer than 184 bytes.
    Bytes p = {0x47, static_cast<std::uint8_t>((unit_start ? 0x40 : 0) | (pid >> 8)), static_cast<std::uint8_t>(pid),
               0x10};
    p.insert(p.end(), payload.begin(), payload.end());
    p.resize(188, 0xFF);
    return p;
}

Bytes section_payload(std::uint8_t table, const Bytes& body) {
    // The length counts what follows the length field: 5 more header bytes, the body and 4 CRC
    // bytes. The 8-byte body of pat gives 17. The first 0x00 below is the pointer field, which
    // says that the section starts right after it.
    const std::size_t length = 5 + body.size() + 4;
    Bytes s = {0x00, table, static_cast<std::uint8_t>(0xB0 | (length >> 8)), static_cast<std::uint8_t>(length),
               0x00, 0x01, 0xC1, 0x00, 0x00};
    s.insert(s.end(), body.begin(), body.end());
    s.insert(s.end(), {0xDE, 0xAD, 0xBE, 0xEF});  // the CRC is not checked
    return s;
}

Bytes pat(std::uint16_t pmt_pid) {
    // The first entry is for program 0, which names no program map and has to be passed over; the
    // second gives pmt_pid for program 1.
    return packet(0, true, section_payload(0x00, {0x00, 0x00, 0xE0, 0x10, 0x00, 0x01,
                                                  static_cast<std::uint8_t>(0xE0 | (pmt_pid >> 8)),
                                                  static_cast<std::uint8_t>(pmt_pid)}));
}

Bytes pmt(std::uint16_t pmt_pid, const std::vector<std::pair<std::uint8_t, std::uint16_t>>& streams) {
    Bytes body = {0xE1, 0x00, 0xF0, 0x03, 0x0A, 0x01, 0x00};  // PCR PID and one 3-byte descriptor
    // Each stream entry is followed by a 2-byte descriptor, so a reader that ignores the
    // descriptor length loses its place before the next entry.
    for (const auto& [type, pid] : streams)
        body.insert(body.end(), {type, static_cast<std::uint8_t>(0xE0 | (pid >> 8)), static_cast<std::uint8_t>(pid),
                                 0xF0, 0x02, 0x0A, 0x00});
    return packet(pmt_pid, true, section_payload(0x02, body));
}

Bytes pes(std::uint16_t pid, const Bytes& audio) {
    // Fourteen header bytes: start code, stream id, a length of 0, two flag bytes, then 5 as the
    // number of timestamp bytes that follow. The audio starts right behind them.
    Bytes payload = {0x00, 0x00, 0x01, 0xC0, 0x00, 0x00, 0x80, 0x80, 0x05, 0x21, 0x00, 0x01, 0x00, 0x01};
    payload.insert(payload.end(), audio.begin(), audio.end());
    Bytes p = packet(pid, true, {});
    // Stuff the packet through an adaptation field so the payload fills it exactly.
    const std::size_t stuffing = 184 - payload.size() - 1;
    // 0x30 announces an adaptation field followed by payload.
    p[3] = 0x30;
    p[4] = static_cast<std::uint8_t>(stuffing);
    std::fill(p.begin() + 5, p.begin() + 5 + static_cast<std::ptrdiff_t>(stuffing), 0xFF);
    // The field's first byte holds its flags, and 0 says that no optional parts follow.
    if (stuffing > 0) p[5] = 0x00;
    std::copy(payload.begin(), payload.end(), p.begin() + 5 + static_cast<std::ptrdiff_t>(stuffing));
    return p;
}

TEST(TsDemux, ProgramMapChoosesAndKeepsTheAudioStream) {
    const std::uint16_t map = 0x1000;
    // The first audio packet comes before the tables and is lost, since no stream is chosen yet.
    // In the map 0x1B is not taken as audio, and 0x0F wins over 0x03 because it is listed first.
    Bytes stream = test::cat({pes(0x101, {1, 1}), pat(map),
                              pmt(map, {{0x1B, 0x100}, {0x0F, 0x101}, {0x03, 0x102}}),
                              pes(0x100, {9, 9}), pes(0x101, {2, 2}), pes(0x102, {3, 3}),
                              packet(0x101, false, Bytes(184, 4))});
    TsDemuxState state;
    Bytes out;
    extract_audio(state, stream, out);
    EXPECT_EQ(state.pmt_pid, map);
    ASSERT_TRUE(state.audio.has_value());
    EXPECT_EQ(*state.audio, (TsAudioStream{0x101, TsAudioKind::Aac}));
    // The last packet starts no new unit, so all of its 184 bytes continue the audio begun by {2,
    // 2}.
    Bytes expected = {2, 2};
    expected.insert(expected.end(), 184, 4);
    EXPECT_EQ(out, expected);

    // A repeated map listing the chosen stream later keeps it; one that drops it
    // switches to its first audio stream; one without audio leaves none.
    out.clear();
    // The same state goes on, so 0x101 is still the chosen stream when this map puts 0x102 in
    // front of it.
    extract_audio(state, test::cat({pmt(map, {{0x04, 0x102}, {0x0F, 0x101}}), pes(0x101, {5})}), out);
    EXPECT_EQ(*state.audio, (TsAudioStream{0x101, TsAudioKind::Aac}));
    EXPECT_EQ(out, Bytes{5});
    out.clear();
    extract_audio(state, test::cat({pmt(map, {{0x1B, 0x100}, {0x04, 0x102}}), pes(0x101, {6}), pes(0x102, {7})}), out);
    EXPECT_EQ(*state.audio, (TsAudioStream{0x102, TsAudioKind::Mpeg}));
    EXPECT_EQ(out, Bytes{7});
    extract_audio(state, pmt(map, {{0x1B, 0x100}}), out);
    EXPECT_FALSE(state.audio.has_value());
}

TEST(TsDemux, SectionsThatDoNotFitAndDamagedPacketsAreIgnored) {
    const std::uint16_t map = 0x1000;
    Bytes overlong = pat(0x1234);
    // Byte 4 is the pointer field and byte 5 the table id, so byte 6 holds the upper length bits.
    // The length 0x011 becomes 0xF11, or 3857 bytes.
    overlong[4 + 2] = 0xB0 | 0x0F;  // section length far past the packet
    Bytes pointer_past = pat(0x1234);
    pointer_past[4] = 200;  // pointer field past the payload
    Bytes no_payload = pes(0x101, {8});
    no_payload[3] = 0x20;  // adaptation field only
    Bytes long_adaptation = pes(0x101, {8});
    // With its own length byte, a field of 183 takes up all 184 bytes and leaves no payload.
    long_adaptation[4] = 183;
    Bytes no_start_code = pes(0x101, {8});
    // Byte 4 holds the stuffing length, so the PES header begins at 5 plus that value, and 2
    // further on is the 0x01 that ends the start code.
    no_start_code[5 + no_start_code[4] + 2] = 0x02;
    const Bytes stream = test::cat({pat(map), overlong, pointer_past, pmt(map, {{0x0F, 0x101}}), no_payload,
                                    long_adaptation, no_start_code, pes(0x101, {1, 2, 3})});
    TsDemuxState state;
    Bytes out;
    extract_audio(state, stream, out);
    // Had one of the damaged tables counted, the PID would be 0x1234 and the map on 0x1000 would
    // have gone unread.
    EXPECT_EQ(state.pmt_pid, map);
    EXPECT_EQ(out, (Bytes{1, 2, 3}));
}

TEST(TsDemux, TransportStreamTest) {
    Bytes two(376, 0);
    two[0] = two[188] = 0x47;
    Bytes broken = two;
    broken[188] = 0x46;
    struct Case {
        Bytes bytes;
        bool ts;
    };
    // The second sync byte is asked for only when the buffer reaches it, so a lone 0x47 passes,
    // while 376 bytes with 0x46 at offset 188 do not.
    const Case cases[] = {{{}, false},
                          {{0x47}, true},
                          {Bytes(188, 0x47), true},
                          {two, true},
                          {broken, false},
                          {{0xFF, 0xF1}, false}};
    for (const Case& c : cases) EXPECT_EQ(is_transport_stream(c.bytes), c.ts) << c.bytes.size();
}

TEST(PackedAudio, Id3TagsAreSkippedBeforeTheFrameSync) {
    const auto tag = [](std::uint32_t body, bool footer) {
        // The size is stored seven bits to a byte: 300 becomes 0, 0, 2, 44, as 2 * 128 + 44 = 300.
        // It leaves out the 10-byte header and the optional 10-byte footer, so both are added in
        // the resize.
        Bytes t = {'I', 'D', '3', 4, 0, static_cast<std::uint8_t>(footer ? 0x10 : 0),
                   static_cast<std::uint8_t>((body >> 21) & 0x7F), static_cast<std::uint8_t>((body >> 14) & 0x7F),
                   static_cast<std::uint8_t>((body >> 7) & 0x7F), static_cast<std::uint8_t>(body & 0x7F)};
        t.resize(10 + body + (footer ? 10 : 0), 'x');
        return t;
    };
    const Bytes adts = {0xFF, 0xF1, 0x50, 0x80};
    const Bytes mp3 = {0xFF, 0xFB, 0x90, 0x00};
    const Bytes long_tag = tag(50, false);
    struct Case {
        const char* what;
        Bytes bytes;
        std::size_t rest;
        std::optional<TsAudioKind> kind;
    };
    // A cut tag that declares 50 bytes but holds 20 leaves nothing, while nine bytes are too few
    // for a tag header and stay as they are. After the sync bits, the layer bits of the second
    // byte decide the kind: they are zero in 0xF1 and 0xF9, which gives Aac, and set in 0xFB, 0xF3
    // and 0xE3, which gives Mpeg.
    const Case cases[] = {
        {"plain adts", adts, 4, TsAudioKind::Aac},
        {"tag then adts", test::cat({tag(300, false), adts}), 4, TsAudioKind::Aac},
        {"two tags, a footer, mp3", test::cat({tag(200, true), tag(0, false), mp3}), 4, TsAudioKind::Mpeg},
        {"large syncsafe size", test::cat({tag(200000, false), mp3}), 4, TsAudioKind::Mpeg},
        {"tag past the end", tag(50, false), 0, std::nullopt},
        {"cut tag", Bytes(long_tag.begin(), long_tag.begin() + 30), 0, std::nullopt},
        {"only nine bytes kept as they are", {'I', 'D', '3', 4, 0, 0, 0, 0, 0}, 9, std::nullopt},
        {"not a frame sync", {0xFF, 0x10, 0, 0}, 4, std::nullopt},
        {"one byte", {0xFF}, 1, std::nullopt},
        {"mpeg 2.5", {0xFF, 0xE3}, 2, TsAudioKind::Mpeg},
        {"adts mpeg-2 id", {0xFF, 0xF9}, 2, TsAudioKind::Aac},
        {"adts with layer bits is mpeg", {0xFF, 0xF3}, 2, TsAudioKind::Mpeg},
    };
    for (const Case& c : cases) {
        const auto rest = hls::skip_id3(c.bytes);
        EXPECT_EQ(rest.size(), c.rest) << c.what;
        EXPECT_EQ(hls::packed_audio_kind(rest), c.kind) << c.what;
    }
}

}  // namespace
}  // namespace larkspin::ts
