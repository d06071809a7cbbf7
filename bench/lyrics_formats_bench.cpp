// Reading lyrics documents against the least any reader of the same text must do,
// in the same run: a 5,000-line enhanced LRC text (line stamps and a word stamp
// before every word) against splitting that text into lines, and a word-timed
// TTML document of 1,000 lines against a bare pugixml parse of it.
// Targets: the LRC reader within 8 times the line split, the TTML reader within
// 3 times the bare parse.
//
// Counters: "ours_ms" and "base_ms" are the times of one read, "ratio" the first
// over the second; a run over the target is labelled "MISS". "floor_ms" and
// "floor_ratio" time what any reader of the same text into the same records
// pays before reading a byte of its own: for the LRC text, building and freeing
// the same document from ready-made pieces; for TTML, the XML guard, the parse
// and one visit of every node and attribute of the parsed tree.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "core/lyrics/lrc.hpp"
#include "core/lyrics/ttml.hpp"
#include "core/text/xml_guard.hpp"

namespace {

namespace lyrics = larkspin::lyrics;
using Clock = std::chrono::steady_clock;

constexpr double kLrcTarget = 8.0;
constexpr double kTtmlTarget = 3.0;

const char* const kWords[] = {"Under", "the", "silver", "moonlight", "we", "were", "dancing", "slowly",
                              "through", "the", "night"};

const std::string& enhanced_lrc() {
    static const std::string text = [] {
        std::string out = "[ti:Benchmark]\n[ar:Larkspin]\n[al:Formats]\n";
        std::uint64_t t = 0;
        for (int line = 0; line < 5000; ++line) {
            out += '[' + lyrics::lrc::stamp_text(t, false) + ']';
            for (int w = 0; w < 7; ++w) {
                out += '<' + lyrics::lrc::stamp_text(t, false) + '>' + kWords[(line + w) % 11] + ' ';
                t += 310;
            }
            out += '<' + lyrics::lrc::stamp_text(t, false) + ">\n";
            t += 500;
        }
        return out;
    }();
    return text;
}

const std::string& word_timed_ttml() {
    static const std::string text = [] {
        lyrics::Document doc;
        doc.metadata.title = "Benchmark";
        std::uint64_t t = 0;
        for (int line = 0; line < 1000; ++line) {
            lyrics::Line l;
            l.begin_ms = t;
            for (int w = 0; w < 7; ++w) {
                l.words.push_back(lyrics::Word{kWords[(line + w) % 11], t, t + 300, w % 3 == 1});
                t += 310;
            }
            if (line % 4 == 0) l.background = {lyrics::Word{"(ooh)", t - 600, t, false}};
            l.translations = {{"fr", "une ligne traduite"}};
            doc.lines.push_back(std::move(l));
            t += 500;
        }
        return *lyrics::ttml::write(doc, {});
    }();
    return text;
}

std::size_t line_split(std::string_view text) {
    std::vector<std::string_view> lines;
    for (std::size_t from = 0; from < text.size();) {
        const std::size_t lf = text.find('\n', from);
        const std::size_t end = lf == std::string_view::npos ? text.size() : lf;
        lines.push_back(text.substr(from, end - from));
        from = end + 1;
    }
    return lines.size();
}

std::size_t bare_parse(const std::string& text) {
    pugi::xml_document xml;
    const auto result = xml.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_ws_pcdata);
    return result ? 1 : 0;
}

// The LRC reader's document rebuilt from its own pieces, copied word by word.
struct LinePieces {
    std::uint64_t begin_ms = 0;
    std::vector<lyrics::Word> words;
};

std::vector<LinePieces> pieces_of(const lyrics::Document& doc) {
    std::vector<LinePieces> out;
    for (const auto& line : doc.lines) out.push_back({line.begin_ms.value_or(0), line.words});
    return out;
}

std::size_t build_document(const std::vector<LinePieces>& pieces) {
    lyrics::Document doc;
    doc.lines.reserve(pieces.size());
    for (const auto& p : pieces) {
        lyrics::Line& line = doc.lines.emplace_back();
        line.begin_ms = p.begin_ms;
        line.words.reserve(p.words.size());
        for (const auto& w : p.words) {
            lyrics::Word& word = line.words.emplace_back();
            word.text.assign(w.text);
            word.begin_ms = w.begin_ms;
            word.end_ms = w.end_ms;
            word.joined = w.joined;
        }
    }
    return doc.lines.size();
}

// Admits, parses and visits every node and attribute name and value once.
std::size_t guarded_parse_and_visit(const std::string& text) {
    if (!larkspin::xml_guard::admits(text)) return 0;
    pugi::xml_document xml;
    if (!xml.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_ws_pcdata)) return 0;
    std::size_t bytes = 0;
    pugi::xml_node node = xml.first_child();
    while (node) {
        bytes += std::strlen(node.name()) + std::strlen(node.value());
        for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
            bytes += std::strlen(a.name()) + std::strlen(a.value());
        if (const pugi::xml_node child = node.first_child()) {
            node = child;
            continue;
        }
        while (node && !node.next_sibling()) node = node.parent();
        if (node) node = node.next_sibling();
    }
    return bytes;
}

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Times `ours` against `base` over the same text, in turns, then `floor` as
// many times on its own (between the two, its freed memory would change what
// the reader pays for its own), and labels the ratio.
template <class Ours, class Base, class Floor>
void against(benchmark::State& state, double target, Ours ours, Base base, Floor floor) {
    double ours_ms = 0;
    double base_ms = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        benchmark::DoNotOptimize(ours());
        ours_ms += ms_since(start);
        start = Clock::now();
        benchmark::DoNotOptimize(base());
        base_ms += ms_since(start);
    }
    const auto start = Clock::now();
    for (benchmark::IterationCount i = 0; i < state.iterations(); ++i) benchmark::DoNotOptimize(floor());
    const double floor_ms = ms_since(start);
    const double rounds = static_cast<double>(state.iterations());
    state.counters["ours_ms"] = ours_ms / rounds;
    state.counters["base_ms"] = base_ms / rounds;
    state.counters["floor_ms"] = floor_ms / rounds;
    const double ratio = ours_ms / base_ms;
    state.counters["ratio"] = ratio;
    state.counters["floor_ratio"] = floor_ms / base_ms;
    state.SetLabel(ratio <= target ? "ok" : "MISS");
}

void BM_EnhancedLrcRead(benchmark::State& state) {
    const std::string& text = enhanced_lrc();
    const auto pieces = pieces_of(lyrics::lrc::parse(text));
    against(
        state, kLrcTarget, [&] { return lyrics::lrc::parse(text).lines.size(); }, [&] { return line_split(text); },
        [&] { return build_document(pieces); });
}
BENCHMARK(BM_EnhancedLrcRead)->Unit(benchmark::kMillisecond)->Iterations(50)->UseRealTime();

void BM_WordTimedTtmlRead(benchmark::State& state) {
    const std::string& text = word_timed_ttml();
    against(
        state, kTtmlTarget,
        [&] {
            auto doc = lyrics::ttml::parse(text);
            return doc ? doc->lines.size() : 0;
        },
        [&] { return bare_parse(text); }, [&] { return guarded_parse_and_visit(text); });
}
BENCHMARK(BM_WordTimedTtmlRead)->Unit(benchmark::kMillisecond)->Iterations(50)->UseRealTime();

}  // namespace
