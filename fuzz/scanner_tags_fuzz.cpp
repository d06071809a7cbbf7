// A scanned file's bytes from anywhere: the tag reader answers tags or an error
// text in both of its modes and never crashes or hangs, and the custom tags are
// collected from whatever it read. The first byte picks the file's name, whose
// extension the reader falls back on when the content does not tell the type
// (so one target covers every container; make_seed_corpus.sh writes the byte).
#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/scanner/extra_tags/extra_tags.hpp"
#include "core/scanner/tags/tag_reader.hpp"
#include "core/tagio/byte_cursor.hpp"

namespace {

// In the order of make_seed_corpus.sh's name bytes.
constexpr std::array<const char*, 15> kNames{"a.mp3", "a.aac", "a.flac", "a.ogg", "a.opus", "a.spx", "a.m4a", "a.wav",
                                             "a.aiff", "a.ape", "a.wv", "a.mpc", "a.dsf", "a.dff", "a"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace larkspin;
    if (size == 0) return 0;
    const char* name = kNames[data[0] % kNames.size()];
    for (const auto mode : {scanner::tags::ReadMode::BestAttempt, scanner::tags::ReadMode::Relaxed}) {
        tagio::ByteCursor file(std::vector<std::uint8_t>(data + 1, data + size));
        auto read = scanner::tags::read_reader(file, name, mode);
        if (!read) {
            if (read.error().empty()) std::abort();
            continue;
        }
        (void)scanner::extra_tags::read_file(*read);
    }
    return 0;
}
