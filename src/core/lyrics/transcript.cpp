/*
 * Turns a transcript into a Document by its declared format. SRT, JSON and VTT go to their own
 * parsers, whose error details are dropped here, so a refusal reaches the caller as an empty
 * optional. Text and HTML both end in plain_lines_document, which cuts at line feeds and has
 * collect_clean_values tidy the pieces; HTML is reduced to plain text first.
 */
#include "core/lyrics/transcript.hpp"

#include "core/lyrics/subtitle.hpp"
#include "core/text/markup.hpp"
#include "core/text/unicode_space.hpp"

namespace larkspin::lyrics {

namespace tag_text {

namespace {
constexpr std::size_t kMaxLineChars = 4000;
}  // namespace

std::vector<Line> collect_clean_values(const std::vector<std::string_view>& lines, std::size_t max_lines) {
    std::vector<Line> out;
    // The limit counts input lines, blank ones included: with max_lines 2, the lines "", "a" and
    // "b" give just "a".
    for (std::size_t i = 0; i < lines.size() && i < max_lines; ++i) {
        const std::string clean = markup::collapse_whitespace(lines[i], kMaxLineChars);
        if (clean.empty()) continue;
        Line line;
        line.words = collect_lines(clean);
        out.push_back(std::move(line));
    }
    return out;
}

}  // namespace tag_text

namespace transcript {

namespace {

constexpr std::size_t kMaxPieces = 50'000;

// A "text" transcript that starts like a web page is no transcript.
bool looks_like_web_page(std::string_view text) {
    text = text::trim_start_white_space(text);
    // 14 is the length of "<!doctype html", the longer of the two openings compared below.
    std::string head(text.substr(0, 14));
    for (auto& c : head)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return head.starts_with("<!doctype html") || head.starts_with("<html");
}

Document plain_lines_document(std::string_view text) {
    std::vector<std::string_view> pieces;
    // Text ending in a line feed yields one last empty piece, which collect_clean_values drops.
    // Whatever follows the 50,000th piece is not read.
    for (std::size_t from = 0; pieces.size() < kMaxPieces;) {
        const std::size_t lf = text.find('\n', from);
        pieces.push_back(text.substr(from, lf == std::string_view::npos ? std::string_view::npos : lf - from));
        if (lf == std::string_view::npos) break;
        from = lf + 1;
    }
    Document doc;
    doc.lines = tag_text::collect_clean_values(pieces, kMaxPieces);
    return doc;
}

template <class Result>
std::optional<Document> document_or_none(Result result) {
    if (!result) return std::nullopt;
    return std::move(*result);
}

}  // namespace

std::optional<Document> parse_by_format(TranscriptFormat format, std::string_view text) {
    switch (format) {
        case TranscriptFormat::Srt: return document_or_none(srt::parse(text));
        case TranscriptFormat::TranscriptJson: return document_or_none(transcript_json::parse(text));
        case TranscriptFormat::Vtt: return document_or_none(vtt::parse(text));
        case TranscriptFormat::Text:
            if (looks_like_web_page(text)) return std::nullopt;
            return plain_lines_document(text);
        case TranscriptFormat::Html: break;
    }
    return plain_lines_document(markup::plain_text(text));
}

}  // namespace transcript

}  // namespace larkspin::lyrics
