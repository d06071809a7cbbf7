#include "core/tagio/id3v22_frames.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "core/base/strings.hpp"
#include "core/io/byte_order.hpp"

namespace larkspin::tagio {

namespace {

constexpr std::size_t kV23FrameHeader = 10;
constexpr std::size_t kV22MaxFrameBody = 0xFFFFFF;
// The second flag byte of a version 2.3 frame: compression, encryption and
// grouping each put extra bytes before the body, which version 2.2 cannot mark.
constexpr std::uint8_t kV23FormatFlags = 0xE0;

// Version 2.3 ids and the version 2.2 ids of the same frames, as the two
// versions of the standard name them (with the sort-order frames many taggers
// also write in version 2.2).
constexpr std::array<std::pair<std::string_view, std::string_view>, 70> kV23ToV22{{
    {"AENC", "CRA"}, {"APIC", "PIC"}, {"COMM", "COM"}, {"EQUA", "EQU"}, {"ETCO", "ETC"}, {"GEOB", "GEO"},
    {"IPLS", "IPL"}, {"LINK", "LNK"}, {"MCDI", "MCI"}, {"MLLT", "MLL"}, {"PCNT", "CNT"}, {"POPM", "POP"},
    {"RBUF", "BUF"}, {"RVAD", "RVA"}, {"RVRB", "REV"}, {"SYLT", "SLT"}, {"SYTC", "STC"}, {"TALB", "TAL"},
    {"TBPM", "TBP"}, {"TCMP", "TCP"}, {"TCOM", "TCM"}, {"TCON", "TCO"}, {"TCOP", "TCR"}, {"TDAT", "TDA"},
    {"TDLY", "TDY"}, {"TENC", "TEN"}, {"TEXT", "TXT"}, {"TFLT", "TFT"}, {"TIME", "TIM"}, {"TIT1", "TT1"},
    {"TIT2", "TT2"}, {"TIT3", "TT3"}, {"TKEY", "TKE"}, {"TLAN", "TLA"}, {"TLEN", "TLE"}, {"TMED", "TMT"},
    {"TOAL", "TOT"}, {"TOFN", "TOF"}, {"TOLY", "TOL"}, {"TOPE", "TOA"}, {"TORY", "TOR"}, {"TPE1", "TP1"},
    {"TPE2", "TP2"}, {"TPE3", "TP3"}, {"TPE4", "TP4"}, {"TPOS", "TPA"}, {"TPUB", "TPB"}, {"TRCK", "TRK"},
    {"TRDA", "TRD"}, {"TSIZ", "TSI"}, {"TSO2", "TS2"}, {"TSOA", "TSA"}, {"TSOC", "TSC"}, {"TSOP", "TSP"},
    {"TSOT", "TST"}, {"TSRC", "TRC"}, {"TSSE", "TSS"}, {"TXXX", "TXX"}, {"TYER", "TYE"}, {"UFID", "UFI"},
    {"USLT", "ULT"}, {"WCOM", "WCM"}, {"WCOP", "WCP"}, {"WOAF", "WAF"}, {"WOAR", "WAR"}, {"WOAS", "WAS"},
    {"WPUB", "WPB"}, {"WXXX", "WXX"}, {"GRP1", "GP1"}, {"MVNM", "MVN"},
}};

// The three-letter image format version 2.2 keeps where version 2.3 has a MIME
// type: "JPG" and "PNG" as the standard names them, otherwise the MIME subtype's
// first three letters in capitals.
std::string image_format_of(std::string_view mime) {
    const std::string lower = base::to_lower_ascii(mime);
    if (lower == "image/jpeg" || lower == "image/jpg") return "JPG";
    if (lower == "image/png") return "PNG";
    if (lower == "-->") return "-->";
    std::string_view subtype = mime;
    if (const auto slash = subtype.find('/'); slash != std::string_view::npos) subtype.remove_prefix(slash + 1);
    std::string out = base::to_upper_ascii(subtype.substr(0, 3));
    out.resize(3, ' ');
    return out;
}

// An APIC body (encoding, MIME type ending in NUL, the rest) as a PIC body
// (encoding, image format, the rest); none when the MIME type is not ended.
std::optional<std::vector<std::uint8_t>> picture_body(std::span<const std::uint8_t> body) {
    if (body.empty()) return std::nullopt;
    const auto nul = std::find(body.begin() + 1, body.end(), std::uint8_t{0});
    if (nul == body.end()) return std::nullopt;
    const std::string_view mime(reinterpret_cast<const char*>(body.data() + 1),
                                static_cast<std::size_t>(nul - body.begin() - 1));
    const std::string format = image_format_of(mime);
    std::vector<std::uint8_t> out;
    out.reserve(body.size());
    out.push_back(body[0]);
    out.insert(out.end(), format.begin(), format.end());
    out.insert(out.end(), nul + 1, body.end());
    return out;
}

}  // namespace

std::optional<std::string_view> id3v22_frame_id(std::string_view v23_id) {
    for (const auto& [v23, v22] : kV23ToV22)
        if (v23 == v23_id) return v22;
    return std::nullopt;
}

tl::expected<std::vector<std::uint8_t>, std::string_view> id3v22_frames_from_v23(
    std::span<const std::uint8_t> v23_frames) {
    std::vector<std::uint8_t> out;
    std::size_t at = 0;
    while (at + kV23FrameHeader <= v23_frames.size() && v23_frames[at] != 0) {
        const std::string_view id(reinterpret_cast<const char*>(v23_frames.data() + at), 4);
        const std::size_t size = io::be32(v23_frames, at + 4);
        const std::uint8_t format_flags = v23_frames[at + 9];
        const std::size_t body_at = at + kV23FrameHeader;
        if (size > v23_frames.size() - body_at) break;
        const auto body = v23_frames.subspan(body_at, size);
        at = body_at + size;
        const auto v22_id = id3v22_frame_id(id);
        if (!v22_id || (format_flags & kV23FormatFlags) != 0) continue;
        std::optional<std::vector<std::uint8_t>> converted;
        if (id == "APIC") {
            converted = picture_body(body);
            if (!converted) continue;
        }
        const std::span<const std::uint8_t> written = converted ? std::span<const std::uint8_t>(*converted) : body;
        if (written.size() > kV22MaxFrameBody) return tl::unexpected(std::string_view("a frame is too large for an ID3v2.2 tag"));
        out.insert(out.end(), v22_id->begin(), v22_id->end());
        out.push_back(static_cast<std::uint8_t>(written.size() >> 16));
        out.push_back(static_cast<std::uint8_t>(written.size() >> 8));
        out.push_back(static_cast<std::uint8_t>(written.size()));
        out.insert(out.end(), written.begin(), written.end());
    }
    return out;
}

}  // namespace larkspin::tagio
