// Which files the scan indexes, by extension and, for WavPack, Monkey's Audio
// and Ogg, by what they hold; refusals are logged with the reason as `codec`.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "core/scanner/extract/indexable.hpp"
#include "core/scanner/tagged_fixtures.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::scanner::extract {
namespace {

namespace fs = std::filesystem;

// The log records written since the last call.
std::string new_log_lines() {
    // Static, so the position carries over from one call to the next and from one test to the
    // next: the log capture is a single shared instance whose text keeps the lines of earlier
    // tests too.
    static std::size_t seen = 0;
    const std::string all = larkspin::test::LogCapture::instance().text();
    // The clamp matters if the captured text has become shorter than the remembered position:
    // substr throws when its start lies past the end, while a start equal to the size gives an
    // empty string.
    std::string fresh = all.substr(std::min(seen, all.size()));
    seen = all.size();
    return fresh;
}

// None of these files is created in the temporary folder, so each answer comes from the name
// alone. Matching ignores ASCII case, and names with non-ASCII or invalid UTF-8 bytes in the
// extension are refused rather than folded into a known one.
TEST(Indexable, ByExtensionAlone) {
    test::TempDir dir;
    // The split literals below are needed: a hex escape takes every hex digit that follows, so
    // without the break the letter after \xA1 would become part of the escape.
    const std::pair<const char*, bool> cases[] = {
        {"Song.FLAC", true}, {"a.aiff", true}, {"a.opus", true}, {"a.mp3", true}, {"a.WAV", true},
        {"a.aif", true},     {"a.m4a", true},  {"a.mp4", true},  {"a.aac", true}, {"a.dsf", true},
        {"a.dff", true},     {"a.m4b", false}, {"a.wma", false}, {"noext", false}, {"a.", false},
        {"a.txt", false},    {"a.fl\xC3\xA1" "c", false}, {"a.\xFF" "lac", false}, {"a.M\xC3\x93" "P3", false},
        // Only the name's last dot counts, and never a leading one.
        {".flac", false},    {"..flac", true}, {"a.flac.txt", false}, {"a.txt.Mp3", true}, {"a.mp3 ", false},
        {"a. mp3", false},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(is_indexable(dir.path() / name), expected) << name;
}

TEST(Indexable, ProbesWavPackApeAndOggContent) {
    // Throws away what earlier tests logged, so that the search for "not indexing" further down
    // sees only lines from this test.
    new_log_lines();
    test::TempDir dir;
    const fs::path fixtures = fixtures::tagged_fixtures();
    // An MP3 under a .wv or .ape name has an accepted extension but the wrong content, which only
    // a look inside the file can tell.
    fs::copy_file(fixtures / "song.mp3", dir.path() / "not_wavpack.wv");
    fs::copy_file(fixtures / "song.mp3", dir.path() / "not_ape.ape");
    fs::copy_file(fixtures / "song.opus", dir.path() / "opus.ogg");

    EXPECT_TRUE(is_indexable(fixtures / "song.wv"));
    EXPECT_TRUE(is_indexable(fixtures / "song.ape"));
    EXPECT_TRUE(is_indexable(fixtures / "song.ogg"));
    EXPECT_TRUE(is_indexable(fixtures / "oggflac.ogg"));
    EXPECT_TRUE(is_indexable(dir.path() / "opus.ogg"));
    // Files that cannot be opened are left to the reading steps.
    EXPECT_TRUE(is_indexable(dir.path() / "missing.wv"));
    EXPECT_TRUE(is_indexable(dir.path() / "missing.ogg"));
    EXPECT_TRUE(is_indexable(dir.path() / "missing.ape"));
    // Neither the accepted files nor the missing ones may log a refusal. This call also moves the
    // position forward, so the next one returns only the lines for not_wavpack.wv.
    EXPECT_EQ(new_log_lines().find("not indexing"), std::string::npos);

    EXPECT_FALSE(is_indexable(dir.path() / "not_wavpack.wv"));
    std::string log = new_log_lines();
    EXPECT_NE(log.find("info larkspin::scanner::extract: this build cannot decode the stream; not indexing it"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("codec=\"not a WavPack stream\""), std::string::npos) << log;
    EXPECT_NE(log.find("not_wavpack.wv"), std::string::npos) << log;

    // A real WavPack file can be refused as well: here the log has to name the hybrid kind as its
    // reason.
    EXPECT_FALSE(is_indexable(fixtures / "hybrid.wv"));
    log = new_log_lines();
    EXPECT_NE(log.find("hybrid"), std::string::npos) << log;

    EXPECT_FALSE(is_indexable(dir.path() / "not_ape.ape"));
    log = new_log_lines();
    EXPECT_NE(log.find("codec=\"not a Monkey's Audio stream\""), std::string::npos) << log;

    EXPECT_FALSE(is_indexable(fixtures / "speex.ogg"));
    log = new_log_lines();
    EXPECT_NE(log.find("container holds a stream this build cannot decode; not indexing it"), std::string::npos) << log;
    EXPECT_NE(log.find("codec=Speex"), std::string::npos) << log;
}

}  // namespace
}  // namespace larkspin::scanner::extract
