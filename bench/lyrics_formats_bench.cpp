// Reading lyrics documents against the least any reader of the same text must do,
// in the same run: a 5,000-line enhanced LRC text (line stamps and a word stamp
// before every word) against splitting that text into lines, and a word-timed
// TTML document of 1,000 lines against a bare pugixml parse of it.
// Targets: the LRC reader within 8 times the line split, the TTML reader within
// 3 times the bare parse.
//
// Counters: "ours_ms" and "base_ms" are the times of one read, "ratio" the first
// over the second; a run over the target is labelled "MISS".
#include <benchmark/benchmark.h>

#include <chrono>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "core/lyrics/lrc.hpp"
#include "core/lyrics/ttml.hpp"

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

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Times `ours` against `base` over the same text, alternating, and labels the ratio.
template <class Ours, class Base>
void against(benchmark::State& state, double target, Ours ours, Base base) {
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
    const double rounds = static_cast<double>(state.iterations());
    state.counters["ours_ms"] = ours_ms / rounds;
    state.counters["base_ms"] = base_ms / rounds;
    const double ratio = ours_ms / base_ms;
    state.counters["ratio"] = ratio;
    state.SetLabel(ratio <= target ? "ok" : "MISS");
}

void BM_EnhancedLrcRead(benchmark::State& state) {
    const std::string& text = enhanced_lrc();
    against(
        state, kLrcTarget, [&] { return lyrics::lrc::parse(text).lines.size(); }, [&] { return line_split(text); });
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
        [&] { return bare_parse(text); });
}
BENCHMARK(BM_WordTimedTtmlRead)->Unit(benchmark::kMillisecond)->Iterations(50)->UseRealTime();

}  // namespace
