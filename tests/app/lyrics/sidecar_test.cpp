// Sidecar lyrics files: where they go, which of several wins, the "lyrics"
// subfolders, the TTML check, reading decoded text, and the export of fetched
// lyrics that never competes with a file the user keeps.
#include "app/lyrics/sidecar.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "app/lyrics/cache.hpp"
#include "app/lyrics/clear_export.hpp"
#include "app/lyrics/lyrics_file.hpp"
#include "core/lyrics/lyrics_format.hpp"
#include "lyrics_fixture.hpp"

namespace larkspin::test {
namespace {

using lyrics::Format;
using lyrics::LyricsSource;
namespace sidecar = lyrics::sidecar;

// The two stamps differ, which is what makes this text count as timed. The sync level cases at the
// end show that lines all stamped zero do not.
constexpr const char* kTimed = "[00:01.00]one\n[00:02.00]two";
constexpr const char* kTtml =
    R"(<tt xmlns="http://www.w3.org/ns/ttml"><body><div><p begin="00:00:01.000">Hello</p></div></body></tt>)";

class SidecarTest : public LyricsFixture {
protected:
    // Sets the modification time back by hand, so that a test of "newest wins" does not depend on
    // how fast the files were written.
    void age(const fs::path& file, int seconds) {
        fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::seconds(seconds));
    }
    // The look-up of one track, which a walk's kept listings must answer alike.
    std::optional<std::string> found_name(const fs::path& audio) {
        // Joins the slot and the text into one string, such as "1:one". In these tests slot 0 is
        // the .txt file, 1 the .lrc file and 2 the .ttml file.
        const auto name = [](const std::optional<sidecar::SidecarCandidate>& found) -> std::optional<std::string> {
            if (!found) return std::nullopt;
            return std::to_string(found->file.index) + ":" + found->file.text;
        };
        const auto alone = name(sidecar::find(audio));
        // The same search runs again through listings kept from earlier calls in the test. A
        // listing that went stale after a file was added or rewritten shows up here as a
        // difference.
        EXPECT_EQ(name(sidecar::find(audio, walk_folders)), alone) << audio;
        return alone;
    }
    // Lives as long as the test, so successive look-ups share it as the tracks of one walk would.
    sidecar::FolderListings walk_folders;
};

TEST_F(SidecarTest, PathsFollowTheFormat) {
    // Both LRC formats share the .lrc extension. Only the last extension is replaced, so
    // "Song.x.flac" becomes "Song.x.ttml".
    EXPECT_EQ(sidecar::path_for("/m/Song.flac", Format::Plain), fs::path("/m/Song.txt"));
    EXPECT_EQ(sidecar::path_for("/m/Song.flac", Format::Lrc), fs::path("/m/Song.lrc"));
    EXPECT_EQ(sidecar::path_for("/m/Song.flac", Format::EnhancedLrc), fs::path("/m/Song.lrc"));
    EXPECT_EQ(sidecar::path_for("/m/Song.x.flac", Format::Ttml), fs::path("/m/Song.x.ttml"));
    // A bare file name has no parent folder to put the sidecar in, and the name below is not valid
    // UTF-8. Both give no path.
    EXPECT_FALSE(sidecar::path_for("Song.flac", Format::Lrc));
    EXPECT_FALSE(sidecar::path_for("/m/\xff.flac", Format::Lrc));
}

TEST_F(SidecarTest, TheBestTimedNewestCandidateWinsAndTheOwnFolderComesFirst) {
    // The audio file itself is never created, as the search needs only its path.
    const auto audio = music / "song.mp3";
    // The three names differ in case, so this also shows that a sidecar is matched to its track
    // without regard to case.
    write_text(music / "SONG.txt", "plain words");
    write_text(music / "Song.LRC", kTimed);
    // Makes the timed file the older one. If age were compared before timing, the .txt file would
    // win.
    age(music / "Song.LRC", 100);
    // Timing beats a newer plain file.
    EXPECT_EQ(found_name(audio), std::string("1:") + kTimed);

    // Two unsynced files of the same age: the later slot wins.
    write_text(music / "Song.LRC", "not timed either");
    // One clock reading is used for both files. Two readings could differ slightly and let age
    // decide instead of the slot.
    const auto now = fs::file_time_type::clock::now();
    fs::last_write_time(music / "SONG.txt", now);
    fs::last_write_time(music / "Song.LRC", now);
    EXPECT_EQ(found_name(audio), "1:not timed either");

    // A TTML that is no TTML document is ignored; a real one is timed and wins.
    write_text(music / "song.ttml", "<tt><p>never closed</tt>");
    EXPECT_EQ(found_name(audio), "1:not timed either");
    write_text(music / "song.ttml", kTtml);
    // Song.LRC holds untimed text by now, so the TTML wins on timing and not on its slot.
    EXPECT_EQ(found_name(audio), std::string("2:") + kTtml);
    // The root element must be tt, and a document type declaration is refused even with the right
    // root. Below, a namespace prefix and CDATA text are accepted.
    EXPECT_FALSE(sidecar::is_usable_ttml(R"(<html><p>x</p></html>)"));
    EXPECT_FALSE(sidecar::is_usable_ttml(R"(<!DOCTYPE tt><tt><p>x</p></tt>)"));
    EXPECT_TRUE(
        sidecar::is_usable_ttml(R"(<tt:tt xmlns:tt="urn:x"><tt:body><tt:p><![CDATA[x]]></tt:p></tt:body></tt:tt>)"));
}

TEST_F(SidecarTest, LyricsSubfoldersAreSearchedOnlyWithoutAMatchBeside) {
    const auto audio = music / "song.mp3";
    // The subfolder's name is matched without regard to case, but it must be the whole name, so
    // "lyrics2" is not searched. The plain file "lyrics" must not disturb the search. Folder and
    // file stand side by side here, which needs a case-sensitive file system.
    write_text(music / "Lyrics" / "song.lrc", kTimed);
    write_text(music / "lyrics2" / "song.txt", "wrong folder");
    write_text(music / "lyrics", "a file named lyrics");
    EXPECT_EQ(found_name(audio), std::string("1:") + kTimed);
    write_text(music / "song.txt", "   \n\t ");  // blank: no candidate
    EXPECT_EQ(found_name(audio), std::string("1:") + kTimed);
    // The folder is decided before the timing: an untimed file beside the track beats a timed one
    // in the subfolder.
    write_text(music / "song.txt", "beside wins");
    EXPECT_EQ(found_name(audio), "0:beside wins");
    EXPECT_FALSE(found_name(music / "other.mp3"));
}

// A walk's listings list a folder that has not changed once for all its
// tracks, and list it again once a file comes into it.
TEST_F(SidecarTest, AWalkListsAFolderOnceUntilItChanges) {
    for (int i = 0; i < 40; ++i) write_text(music / ("song" + std::to_string(i) + ".LRC"), "[00:01.00]" + std::to_string(i));
    // This must come after the writes, because creating a file moves the folder's own time to the
    // present. Afterwards the folder looks as if it last changed well before the walk.
    fs::last_write_time(music, fs::file_time_type::clock::now() - std::chrono::minutes(5));
    // The counter is a running total, so only the difference is compared.
    const std::uint64_t before = sidecar::folder_listings_made();
    for (int i = 0; i < 40; ++i) {
        const auto found = sidecar::find(music / ("Song" + std::to_string(i) + ".mp3"), walk_folders);
        ASSERT_TRUE(found) << i;
        EXPECT_EQ(found->file.text, "[00:01.00]" + std::to_string(i));
    }
    EXPECT_FALSE(sidecar::find(music / "other.mp3", walk_folders));
    // Forty hits and one miss are answered from a single listing, so a track without lyrics does
    // not cause another one.
    EXPECT_EQ(sidecar::folder_listings_made() - before, 1u);

    // Adding the file changes the folder, so the kept listing must be replaced. found_name checks
    // the look-up both with and without it.
    write_text(music / "other.txt", "came later");
    EXPECT_EQ(found_name(music / "other.mp3"), "0:came later");
}

TEST_F(SidecarTest, CandidatesAreDecodedAndTrimmed) {
    const auto file = music / "utf16.txt";
    // The lengths are given because the text holds zero bytes, at which a plain C string would
    // end. The two bytes FF FE mark little-endian UTF-16, and the eight after them are "hi", a
    // space and a line break, which trimming removes.
    const std::string utf16 = std::string("\xff\xfe", 2) + std::string("h\0i\0 \0\n\0", 8);
    write_text(file, utf16);
    auto read = lyrics::read_sidecar_candidate(4, file);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->text, "hi");
    // The slot is the caller's number and is passed through unchanged.
    EXPECT_EQ(read->index, 4U);
    EXPECT_TRUE(read->modified);
    // A slot without a path and a path without a file both give no candidate.
    EXPECT_FALSE(lyrics::read_sidecar_candidate(0, std::nullopt));
    EXPECT_FALSE(lyrics::read_sidecar_candidate(0, music / "missing.txt"));
}

// A file named like lyrics that holds none, or more than a lyrics file may, is
// passed over, and the next candidate wins.
TEST_F(SidecarTest, ABinaryOrOversizedFileIsNoCandidate) {
    const auto audio = music / "song.mp3";
    write_text(music / "song.txt", "plain words");
    // This is the start of a JPEG file followed by a time tag, so the tag alone must not make it
    // lyrics. The length of 21 keeps the zero bytes and what follows them.
    write_text(music / "song.lrc", std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00[00:01.00]", 21));
    EXPECT_EQ(found_name(audio), "0:plain words");
    // The time tag adds 10 bytes to a body that already fills the limit, so the file is 10 bytes
    // too large.
    write_text(music / "song.lrc", "[00:01.00]" + std::string(lyrics::kLyricsFileMaxBytes, 'a'));
    EXPECT_EQ(found_name(audio), "0:plain words");
    write_text(music / "song.lrc", kTimed);
    EXPECT_EQ(found_name(audio), std::string("1:") + kTimed);
}

TEST_F(SidecarTest, FetchedLyricsAreExportedOnlyWhenAskedAndNeverOverAUsersFile) {
    auto pool = state->profile_pool();
    ASSERT_TRUE(pool);
    const auto one = music / "one.flac";
    const auto two = music / "sub" / "two.flac";
    fs::create_directories(two.parent_path());
    // Lyrics are stored by content hash, so with all three tracks on "shared" a single store
    // concerns each of them.
    track(one, "shared");
    track(two, "shared");
    track("lsnet://server/one.flac", "shared");
    const auto store = [&](LyricsSource source, std::string_view content, Format format = Format::Lrc) {
        ASSERT_TRUE(lyrics::lyrics_cache::store(**pool, "shared", content, format, source, "lrclib"));
    };
    store(LyricsSource::Api, kTimed);
    EXPECT_FALSE(fs::exists(music / "one.lrc"));  // no destination set: tag

    ASSERT_TRUE(Succeeds(h.call("set_lyrics_default_destination", R"({"destination":"sidecar"})"), R"("sidecar")"));
    // Two stores that must export nothing even with the sidecar destination: lyrics that came from
    // the audio file's own tags, and fetched text that is blank.
    store(LyricsSource::Embedded, kTimed);
    store(LyricsSource::Api, "  \n ");
    EXPECT_FALSE(fs::exists(music / "one.lrc"));
    EXPECT_FALSE(fs::exists(music / "one.txt"));

    // The user's file is in a subfolder and has another extension, yet it still keeps two.lrc from
    // being written. The track one.flac has no such file and gets its export from the same store.
    write_text(music / "sub" / "lyrics" / "two.txt", "the user's own");
    store(LyricsSource::Api, kTimed, Format::EnhancedLrc);
    EXPECT_EQ(read_file(music / "one.lrc"), kTimed);
    EXPECT_FALSE(fs::exists(music / "sub" / "two.lrc"));

    // An existing export is never replaced by the next one.
    store(LyricsSource::Api, "[00:09.00]newer");
    EXPECT_EQ(read_file(music / "one.lrc"), kTimed);
    // A TTML export would have its own name, one.ttml, and overwrite nothing. It is still held
    // back, because one.lrc already serves as the track's sidecar.
    store(LyricsSource::Api, kTtml, Format::Ttml);
    EXPECT_FALSE(fs::exists(music / "one.ttml"));
}

TEST_F(SidecarTest, AUserSaveReplacesTheSidecarWhole) {
    const auto audio = music / "deep" / "song.flac";
    // The folder "deep" does not exist yet, so the write has to create it.
    ASSERT_TRUE(sidecar::write(audio, "first version, longer", Format::Plain));
    // The second text is shorter than the first on purpose: writing over the file without cutting
    // it would leave the end of the old text behind.
    ASSERT_TRUE(sidecar::write(audio, "second", Format::Plain));
    EXPECT_EQ(read_file(music / "deep" / "song.txt"), "second");
    const auto refused = sidecar::write("song.flac", "x", Format::Plain);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().to_string(), "audio file has no stem or parent dir");
}

TEST_F(SidecarTest, ClearAndExportCommands) {
    // Both tracks have the same hash, so clearing the lyrics through one of them clears them for
    // the other too.
    const auto a = track(music / "a.mp3", "same");
    const auto b = track(music / "b.mp3", "same");
    auto pool = state->profile_pool();
    ASSERT_TRUE(
        lyrics::lyrics_cache::store(**pool, "same", "words", Format::Plain, LyricsSource::Manual, std::nullopt));
    // An unknown track id is answered with null and not with an error.
    EXPECT_TRUE(Succeeds(h.call("clear_lyrics", id_args(9999)), "null"));
    EXPECT_TRUE(Succeeds(h.call("clear_lyrics", id_args(a)), "null"));
    EXPECT_TRUE(Succeeds(h.call("get_lyrics", id_args(b)), "null"));

    const auto target = music / "out.lrc";
    write_text(target, "old content that is longer");
    // Path and content go through the JSON writer, so characters that need escaping arrive intact.
    const auto args = [](const fs::path& p, std::string_view content) {
        return R"({"targetPath":)" + wire::to_json(p.string()) + R"(,"content":)" +
               wire::to_json(std::string(content)) + "}";
    };
    EXPECT_TRUE(Succeeds(h.call("export_lyrics_to_path", args(target, "new")), "null"));
    EXPECT_EQ(read_file(target), "new");
    // The export refuses a missing folder and does not create it, unlike the sidecar write in the
    // test above.
    const auto missing = music / "nowhere" / "x.lrc";
    EXPECT_TRUE(Fails(
        h.call("export_lyrics_to_path", args(missing, "x")),
        wire::to_json("export_lyrics_to_path: parent directory does not exist: " + missing.parent_path().string())));
    EXPECT_FALSE(fs::exists(missing.parent_path()));
    EXPECT_TRUE(
        Fails(h.call("export_lyrics_to_path", args("/", "x")), R"("export_lyrics_to_path: target has no parent: /")"));
}

// The sync level a sidecar is ranked by, in each declared format.
TEST(SidecarSyncLevel, PlainNeverLinesOneWordsTwo) {
    struct Case {
        Format format;
        const char* text;
        int level;
    };
    // Plain text is level 0 even with time tags in it, and so is LRC whose stamps are all zero.
    // Stamps on lines give 1, stamps on words 2. In TTML, a begin time on the p element gives 1
    // and one on a span gives 2, with or without a namespace prefix.
    const Case cases[] = {
        {Format::Plain, kTimed, 0},
        {Format::Lrc, kTimed, 1},
        {Format::EnhancedLrc, "[00:01.00]<00:01.00>a <00:01.50>b", 2},
        {Format::Lrc, "[00:00.00]a\n[00:00.00]b", 0},
        {Format::Ttml, kTtml, 1},
        {Format::Ttml,
         R"(<tt xmlns="http://www.w3.org/ns/ttml"><body><p begin="1s"><span begin="1s">a</span></p></body></tt>)", 2},
        {Format::Ttml,
         R"(<tt:tt xmlns:tt="http://www.w3.org/ns/ttml"><tt:body><tt:p begin="1.5s"><tt:span begin="1.5s">a</tt:span></tt:p></tt:body></tt:tt>)",
         2},
    };
    for (const auto& c : cases) EXPECT_EQ(lyrics_format::sync_level(c.format, c.text), c.level) << c.text;
}

}  // namespace
}  // namespace larkspin::test
