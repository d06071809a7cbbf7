// Reading a large podcast feed: 20,000 items, about 30 MiB, parsed into the
// channel and its kept episodes, beside xmllint checking the same file for
// well-formedness in the same run. Target: the parse takes at most as long.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "core/podcast/feed/feed_parse.hpp"
#include "support/child_process.hpp"

namespace larkspin {
namespace {

// The same document held twice: `bytes` in memory for the parser and `file` on disk for xmllint.
struct BigFeed {
    std::filesystem::path dir;
    std::filesystem::path file;
    std::string bytes;
};

// Built on the first call and shared by both benchmarks, which fetch it before their loops so that
// generation is not timed. The reference stays valid until the program exits.
const BigFeed& big_feed() {
    static const BigFeed feed = [] {
        BigFeed f;
        f.dir = std::filesystem::temp_directory_path() / "larkspin-feed-bench";
        std::filesystem::create_directories(f.dir);
        f.file = f.dir / "feed.xml";
        std::string& out = f.bytes;
        out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\" "
              "xmlns:itunes=\"http://www.itunes.com/dtds/podcast-1.0.dtd\"><channel><title>Bench show</title>"
              "<description>A long-running show</description><itunes:image href=\"/art.jpg\"/>\n";
        // Padding for the show notes: 1,200 bytes in 20,000 items make up 24 MB of the feed.
        const std::string filler(1200, 'x');
        for (int i = 0; i < 20'000; ++i) {
            // The index goes into the guid and the enclosure address, so no two items share
            // either.
            const std::string n = std::to_string(i);
            out += "<item><title>Episode " + n + "</title><guid isPermaLink=\"false\">guid-" + n +
                   "</guid><pubDate>Mon, 02 Jan 2006 15:04:05 GMT</pubDate><itunes:duration>1:02:03</itunes:duration>"
                   "<description><![CDATA[<p>Show notes " +
                   n + " " + filler + "</p>]]></description><enclosure url=\"https://cdn.example.com/e" + n +
                   ".mp3\" type=\"audio/mpeg\" length=\"123456\"/></item>\n";
        }
        out += "</channel></rss>\n";
        // Binary mode keeps the file byte for byte equal to the string, and the temporary stream
        // is closed before xmllint can run.
        std::ofstream(f.file, std::ios::binary) << out;
        return f;
    }();
    return feed;
}

void BM_ParseFeed20000Items(benchmark::State& state) {
    const auto& feed = big_feed();
    // A view, not a copy; it relies on the static feed outliving the benchmark.
    const std::span bytes(reinterpret_cast<const std::uint8_t*>(feed.bytes.data()), feed.bytes.size());
    for (auto _ : state) {
        auto parsed = feed::parse_feed(bytes, "https://pod.example.com/feed.xml");
        // The parser keeps kItemsKept of the 20,000 items, so a full result has exactly that many;
        // any other count stops the run.
        if (!parsed || parsed->items.size() != feed::kItemsKept) throw std::runtime_error("the bench feed did not parse");
        benchmark::DoNotOptimize(parsed);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * feed.bytes.size()));
}
BENCHMARK(BM_ParseFeed20000Items)->Unit(benchmark::kMillisecond)->UseRealTime();

// This time includes starting the process and reading the file, while the parser above works from
// memory.
void BM_XmllintSameFeed(benchmark::State& state) {
    const auto& feed = big_feed();
    const auto output = feed.dir / "xmllint.out";
    for (auto _ : state) {
        if (bench::run_program({"xmllint", "--noout", feed.file.string()}, output) != 0)
            throw std::runtime_error("xmllint refused the bench feed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * feed.bytes.size()));
}
// Real time is needed because the work happens in a child process, outside this thread's CPU time.
BENCHMARK(BM_XmllintSameFeed)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace larkspin
