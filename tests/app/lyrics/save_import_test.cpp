// Saving a user's lyrics and importing a lyrics file through the commands, on a
// real profile: the destinations, the new fingerprint and the old cache row, the
// event, the pause of a loaded track, and the decoding of imported files.
#include <gtest/gtest.h>

#include <variant>

#include "app/lyrics/save_lyrics.hpp"
#include "app/lyrics/tag_lyrics_files.hpp"
#include "app/lyrics/thrown_step.hpp"
#include "core/audio/engine/channel.hpp"
#include "core/audio/engine/engine.hpp"
#include "lyrics_fixture.hpp"
#include "support/audio_fixture.hpp"
#include "support/tool_output.hpp"
#include "app/commands/import/import_commands.hpp"
#include "app/commands/lyrics/lyrics_commands.hpp"

namespace larkspin::test {
namespace {

// The backslashes are doubled so that the string holds JSON escapes: its first quote reads \"
// after the C++ compiler is done. It can therefore be pasted between quotes both into a request
// and into the expected answer, with no further encoding.
constexpr const char* kSavedTtmlJson = "<tt xmlns=\\\"http://www.w3.org/ns/ttml\\\"><body><div><p>hi</p></div></body></tt>";

// Adds to the lyrics fixture the save and import commands and an audio engine that no decoder
// listens to. The test keeps the receiving end of the engine's command channel, so a command such
// as a pause stays queued until sent() reads it. The save and import helpers build the request
// JSON, result() builds the expected answer, and hash_of() and row_of() read back what reached the
// database.
class SaveImportTest : public LyricsFixture {
protected:
    // The base SetUp comes first, because the lines after it use the harness it prepares.
    void SetUp() override {
        LyricsFixture::SetUp();
        commands::register_lrc_import_commands(h.table);
        commands::register_lyrics_save_commands(h.table);
        // The sending end goes to the engine and the receiving end stays with the fixture.
        auto [tx, rx] = audio::command_channel();
        decoder_rx = std::make_unique<audio::CommandReceiver>(std::move(rx));
        engine = std::make_shared<audio::AudioEngine>(std::move(tx), std::make_shared<audio::PlaybackState>(),
                                                      audio::EngineHooks{});
        h.app->state->manage(engine);
    }
    // Works on a copy, since a tag save rewrites the file and the shared fixture must stay as it
    // is. copy_file is called without an overwrite option, so it throws if the name is already
    // taken in the music folder.
    fs::path tag_file(const char* fixture, const char* name) {
        const fs::path target = music / name;
        fs::copy_file(tag_lyrics_files() / fixture, target);
        return target;
    }
    // The payload goes in as raw JSON, so it must be a complete object, braces included.
    Answer save(std::int64_t id, const std::string& payload) {
        return h.call("save_lyrics", R"({"trackId":)" + std::to_string(id) + R"(,"payload":)" + payload + "}");
    }
    // The path is pasted unescaped: a quote or a backslash in it would break the request's JSON.
    Answer import(std::int64_t id, const fs::path& file) {
        return h.call("import_lrc_file",
                      R"({"trackId":)" + std::to_string(id) + R"(,"filePath":")" + file.string() + "\"}");
    }
    // An empty string stands for no value, so a comparison with a real fingerprint fails instead
    // of throwing.
    std::string hash_of(std::int64_t id) { return value("SELECT file_hash FROM track WHERE id = ?", id).value_or(""); }
    std::string row_of(const std::string& hash) {
        return value("SELECT content || '|' || format || '|' || source || '|' || ifnull(provider, 'NULL') FROM "
                     "app.lyrics WHERE file_hash = ?",
                     hash)
            .value_or("<none>");
    }
    // The event's payload is the bare track id, so it is compared with the number as text. Other
    // events taken in the same call are dropped, so a test that needs them must look at them
    // first.
    std::size_t updated_events(std::int64_t id) {
        std::size_t n = 0;
        for (const auto& e : h.take_events())
            if (e.name == "lyrics:updated" && e.payload_json == std::to_string(id)) ++n;
        return n;
    }
    // Empties the channel without waiting, so a later call reports just what was sent since.
    std::vector<audio::AudioCmd> sent() {
        std::vector<audio::AudioCmd> out;
        while (auto cmd = decoder_rx->try_recv()) out.push_back(std::move(*cmd));
        return out;
    }
    // content_json must already be encoded, with its own quotes. Extra fields go in rest, which
    // starts with its own comma, as in ,"tag_write_skipped":true, and lands just before the
    // closing brace.
    std::string result(std::int64_t id, std::string_view content_json, std::string_view format,
                       std::string_view source, std::string_view rest = "") const {
        return R"({"track_id":)" + std::to_string(id) + R"(,"content":)" + std::string(content_json) +
               R"(,"format":")" + std::string(format) + R"(","source":")" + std::string(source) + "\"" +
               std::string(rest) + "}";
    }

    std::unique_ptr<audio::CommandReceiver> decoder_rx;
    std::shared_ptr<audio::AudioEngine> engine;
};

TEST_F(SaveImportTest, TagSaveStoresTheNewHashDropsTheOldRowAndPausesTheLoadedTrack) {
    const fs::path flac = tag_file("old.flac", "saved.flac");
    const auto id = track(flac, "h-old");
    insert("INSERT INTO app.lyrics (file_hash, content, format, source, fetched_at) VALUES ('h-old', 'x', 'plain', "
           "'api', 1)");
    // Marks the track as the loaded one directly in the playback state, with nothing played; the
    // pause expected at the end depends on it.
    engine->state().clock_track_id.store(id);

    // No destination means the tags; trailing breaks go, the leading ones stay.
    EXPECT_TRUE(Succeeds(save(id, R"({"content":"\n [00:01.00]one\r\n \n","format":"lrc"})"),
                         result(id, R"("\n [00:01.00]one")", "lrc", "manual")));
    const std::string new_hash = hash_of(id);
    EXPECT_NE(new_hash, "h-old");
    // The digest of the whole rewritten file, not the scanner's quick fingerprint.
    EXPECT_EQ(new_hash, b3sum_of(flac));
    // The stored size has to follow the rewritten file together with the fingerprint.
    EXPECT_EQ(value("SELECT file_size FROM track WHERE id = ?", id), std::to_string(fs::file_size(flac)));
    // Cache rows are keyed by fingerprint, so once the track has a new one the old row would
    // belong to no track here.
    EXPECT_EQ(row_of("h-old"), "<none>");
    // The request held JSON escapes in a raw string; these are real line breaks. Of the text sent,
    // the tail "\r\n \n" is gone, its space included, while the opening line break and space
    // remain.
    EXPECT_EQ(row_of(new_hash), "\n [00:01.00]one|lrc|manual|NULL");
    // Timed text goes into both fields, and the unsynced one keeps the time stamps.
    EXPECT_EQ(lyrics_items(flac), "SYNCEDLYRICS=\n [00:01.00]one|UNSYNCEDLYRICS=\n [00:01.00]one");
    EXPECT_EQ(updated_events(id), 1U);
    const auto cmds = sent();
    ASSERT_EQ(cmds.size(), 1U);
    EXPECT_TRUE(std::holds_alternative<audio::AudioCmd::Pause>(cmds[0].value));
}

// The manual row goes with the new fingerprint or not at all: a save whose
// cache row cannot be written (a trigger refuses it, where a kill would stop the
// program) leaves the track's old fingerprint, which the next scan sees as a
// changed file, and the lyrics it had; never a new fingerprint that every plain
// rescan skips, with no lyrics under it.
TEST_F(SaveImportTest, ATagSaveWhoseCacheRowFailsKeepsTheOldFingerprintAndLyrics) {
    const fs::path flac = tag_file("old.flac", "refused.flac");
    const auto id = track(flac, "h-refused");
    // A cache-only save first, so there are earlier lyrics to lose while the file and its
    // fingerprint stay untouched.
    EXPECT_TRUE(Succeeds(save(id, R"({"content":"old words","format":"plain","destination":"db_only"})"),
                         result(id, R"("old words")", "plain", "manual")));
    // The condition on the content limits the refusal to the second save's row. RAISE(ABORT)
    // undoes the statement and carries its text into the error, which is how the answer can be
    // matched below.
    insert("CREATE TRIGGER app.refuse_new BEFORE INSERT ON lyrics WHEN NEW.content = 'new words' "
           "BEGIN SELECT RAISE(ABORT, 'no room for these'); END");
    const auto refused = save(id, R"({"content":"new words","format":"plain","destination":"tag"})");
    EXPECT_FALSE(refused.ok) << refused.json;
    EXPECT_NE(refused.json.find("no room for these"), std::string::npos) << refused.json;
    EXPECT_EQ(hash_of(id), "h-refused");
    EXPECT_EQ(row_of("h-refused"), "old words|plain|manual|NULL");
    // One row in total also rules out a stray one under some fingerprint the test does not know.
    EXPECT_EQ(value("SELECT count(*) FROM app.lyrics"), "1");
}

TEST_F(SaveImportTest, ARawAacStreamTakesPlainAndTimedLyricsInItsId3Tag) {
    const fs::path aac = tag_file("old.aac", "saved.aac");
    const auto id = track(aac, "h-aac");
    EXPECT_TRUE(Succeeds(save(id, R"({"content":"[00:01.00]one","format":"lrc"})"),
                         result(id, R"("[00:01.00]one")", "lrc", "manual")));
    // In ID3 the timed copy sits in a user text frame named SYNCEDLYRICS, beside the ordinary USLT
    // lyrics frame.
    EXPECT_EQ(lyrics_items(aac), "TXXX:SYNCEDLYRICS=[00:01.00]one|USLT=[00:01.00]one");
    const std::string timed_hash = hash_of(id);
    EXPECT_NE(timed_hash, "h-aac");
    EXPECT_TRUE(Succeeds(save(id, R"({"content":"just words","format":"plain"})"),
                         result(id, R"("just words")", "plain", "manual")));
    EXPECT_EQ(lyrics_items(aac), "USLT=just words") << "the timed copy goes with plain text";
    // Compared with the hash after the first save, not with h-aac: that one was already replaced,
    // so it would differ even if the second save had changed nothing.
    EXPECT_NE(hash_of(id), timed_hash);
    EXPECT_EQ(value("SELECT file_size FROM track WHERE id = ?", id), std::to_string(fs::file_size(aac)));
}

TEST_F(SaveImportTest, SkippedTtmlAndNetworkFilesKeepTheirHashAndStillCache) {
    const fs::path mp3 = tag_file("old.mp3", "kept.mp3");
    const auto before = read_file(mp3);
    const auto skipped = track(mp3, "h-mp3");
    // The lyrics are cached although the tag is left alone, and tag_write_skipped in the answer
    // tells the caller so.
    EXPECT_TRUE(Succeeds(save(skipped, std::string(R"({"content":")") + kSavedTtmlJson + R"(","format":"ttml","destination":"tag"})"),
                         result(skipped, std::string("\"") + kSavedTtmlJson + "\"", "ttml", "manual", R"(,"tag_write_skipped":true)")));
    EXPECT_EQ(read_file(mp3), before);
    EXPECT_EQ(hash_of(skipped), "h-mp3");
    EXPECT_NE(row_of("h-mp3"), "<none>");

    const auto remote = track("lsnet://share/1/song.mp3", "h-net");
    // Loaded on purpose: without this the missing pause below would prove nothing.
    engine->state().clock_track_id.store(remote);
    // Unlike the TTML case, the answer for a network file carries no tag_write_skipped field.
    EXPECT_TRUE(Succeeds(save(remote, R"({"content":"words","format":"plain","destination":"tag"})"),
                         result(remote, R"("words")", "plain", "manual")));
    EXPECT_EQ(hash_of(remote), "h-net");
    EXPECT_EQ(row_of("h-net"), "words|plain|manual|NULL");
    EXPECT_TRUE(sent().empty()) << "a network file is not touched, so nothing is paused";
    EXPECT_EQ(updated_events(remote), 1U);
}

TEST_F(SaveImportTest, SidecarAndCacheOnlyDestinationsAndTheFormatRule) {
    const fs::path mp3 = tag_file("old.mp3", "side.mp3");
    const auto before = read_file(mp3);
    const auto id = track(mp3, "h-side");
    // Untimed text sent as LRC is plain; TTML stands as sent, whatever it holds.
    EXPECT_TRUE(Succeeds(save(id, R"({"content":"just words","format":"lrc","destination":"sidecar"})"),
                         result(id, R"("just words")", "plain", "manual")));
    // The sidecar's extension follows the format settled on, not the one sent: lrc became plain,
    // hence side.txt.
    std::ifstream side(music / "side.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(side), {}), "just words");
    EXPECT_TRUE(Succeeds(save(id, R"({"content":"not xml","format":"ttml","destination":"db_only"})"),
                         result(id, R"("not xml")", "ttml", "manual")));
    EXPECT_EQ(read_file(mp3), before);
    // Neither save changed the audio file, so both used the key h-side and the second replaced the
    // first one's row.
    EXPECT_EQ(row_of("h-side"), "not xml|ttml|manual|NULL");
    EXPECT_FALSE(fs::exists(music / "side.ttml"));
}

TEST_F(SaveImportTest, RefusalsWriteNothing) {
    EXPECT_TRUE(Fails(save(999, R"({"content":"x","format":"plain","destination":"db_only"})"),
                      R"("track 999 not found")"));
    EXPECT_FALSE(save(1, R"({"content":"x","format":"plain","destination":"disk"})").ok);
    // Both the track and the file are missing, and the answer names the track: it is looked up
    // before the file is read.
    EXPECT_TRUE(Fails(import(999, music / "missing.lrc"), R"("track 999 not found")"));
    EXPECT_EQ(value("SELECT COUNT(*) FROM app.lyrics"), "0");
}

// A tag save whose rewritten file cannot be read back names the read, and leaves
// the track's fingerprint as it was; a file that is gone cannot be read either.
TEST_F(SaveImportTest, ARehashThatCannotReadTheFileAnswersTheSaveTexts) {
    auto pool = state->profile_pool();
    ASSERT_TRUE(pool);
    // A directory with an audio file's name exists but cannot be read as a file, which gives a
    // different failure from a missing path.
    fs::create_directory(music / "folder.flac");
    for (const char* name : {"folder.flac", "gone.flac"}) {
        SCOPED_TRACE(name);
        const auto id = track(music / name, std::string("h-") + name);
        // The write transaction is moved into rehash_file, so each pass has to take its own.
        auto tx = library::update::lock_for_file_write(**pool);
        ASSERT_TRUE(tx);
        auto saved = lyrics::save::rehash_file(**pool, std::move(*tx), (music / name).string(), id,
                                               std::string("h-") + name, {"words", lyrics::Format::Plain});
        ASSERT_FALSE(saved);
        // rfind with position 0 tests for a prefix; what follows is the system's own wording,
        // which differs between the two cases.
        EXPECT_EQ(saved.error().to_string().rfind("read for hash: ", 0), 0U) << saved.error().to_string();
        EXPECT_EQ(hash_of(id), std::string("h-") + name);
    }
}

// A file step of saving or importing that throws answers that step's words and
// what it threw; one that answers passes its answer on unchanged.
TEST(ThrownStep, AThrowingStepAnswersItsPrefixAndWhatItThrew) {
    using Answer = tl::expected<int, AppError>;
    // The lambda spells out its return type because it has no return statement to deduce one from.
    const auto thrown =
        lyrics::thrown_as("lyrics write panicked: ", []() -> Answer { throw std::runtime_error("boom"); });
    ASSERT_FALSE(thrown);
    EXPECT_EQ(thrown.error().to_string(), "lyrics write panicked: boom");
    EXPECT_EQ(lyrics::thrown_as("x: ", [] { return Answer(7); }).value_or(0), 7);
    // The step's own error arrives without the "x: " prefix, which is kept for exceptions.
    const auto failed = lyrics::thrown_as("x: ", [] { return Answer(tl::unexpected(AppError::other("read a: gone"))); });
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().to_string(), "read a: gone");
}

TEST_F(SaveImportTest, ImportDecodesLegacyAndUtf16FilesAndDetectsTheFormat) {
    const auto id = track(music / "song.mp3", "h-import");
    // Long enough for the character-set detector to tell GBK from single-byte sets.
    const std::string lrc =
        "[00:01.00]\u6211\u4eec\u4e00\u8d77\u53bb\u770b\u6d77\uff0c\u592a\u9633\u5347\u8d77\u6765\u7684\u65f6\u5019\n"
        "[00:05.00]\u4f60\u8bf4\u8fd9\u4e2a\u4e16\u754c\u5f88\u5927\uff0c\u6211\u4eec\u7684\u5fc3\u5f88\u8fd1\n"
        "[00:09.00]\u665a\u4e0a\u7684\u98ce\u5439\u8fc7\u57ce\u5e02\uff0c\u6211\u8fd8\u5728\u60f3\u7740\u4f60";
    // The added line breaks at both ends must not reach the cache: an import trims the front too,
    // where a save keeps it.
    write_text(tmp.path() / "utf8.lrc", "\n\n" + lrc + "\n");
    for (const char* encoding : {"GBK", "UTF-16"}) {
        SCOPED_TRACE(encoding);
        const fs::path converted = tmp.path() / (std::string(encoding) + ".lrc");
        // For the target UTF-16 iconv writes a byte order mark first; GBK has no such mark, so its
        // encoding must be worked out from the text.
        const std::string bytes = tool_output({"iconv", "-f", "UTF-8", "-t", encoding, (tmp.path() / "utf8.lrc").string()});
        ASSERT_FALSE(bytes.empty());
        write_text(converted, bytes);
        auto answer = import(id, converted);
        ASSERT_TRUE(answer.ok) << answer.json;
        EXPECT_EQ(row_of("h-import"), lrc + "|lrc|lrc_file|NULL");
    }
    // Time stamps inside a line, before single words, are what make this enhanced_lrc rather than
    // lrc.
    write_text(tmp.path() / "words.lrc", "[00:01.00]<00:01.00>one <00:01.50>two\n");
    EXPECT_TRUE(Succeeds(import(id, tmp.path() / "words.lrc"),
                         result(id, R"("[00:01.00]<00:01.00>one <00:01.50>two")", "enhanced_lrc", "lrc_file")));
    // The source is lrc_file for a .txt as well: it tells that the lyrics came from a file, not
    // which extension it had.
    write_text(tmp.path() / "plain.txt", "  words only  ");
    EXPECT_TRUE(Succeeds(import(id, tmp.path() / "plain.txt"), result(id, R"("words only")", "plain", "lrc_file")));
    EXPECT_EQ(updated_events(id), 0U) << "an import sends no event";
}

TEST_F(SaveImportTest, ImportRefusesBlankAndMissingFilesAndKeepsTheCache) {
    const auto id = track(music / "song.mp3", "h-blank");
    // Nothing but spaces, tabs and line breaks, so the text is empty once trimmed although the
    // file is not.
    write_text(tmp.path() / "blank.lrc", "\n   \n\t\n");
    EXPECT_TRUE(Fails(import(id, tmp.path() / "blank.lrc"), R"("imported lyrics file is empty")"));
    EXPECT_EQ(row_of("h-blank"), "<none>");
    const fs::path missing = tmp.path() / "missing.lrc";
    auto answer = import(id, missing);
    ASSERT_FALSE(answer.ok);
    // The error is a JSON string, so the prefix begins with its opening quote.
    EXPECT_EQ(answer.json.rfind("\"read " + missing.string() + ": ", 0), 0U) << answer.json;
}

// Only text is imported, and at most a mebibyte of it: an audio file or a
// picture picked by mistake, and a file too large to be lyrics (refused by its
// length, unread), leave the cache as it was.
TEST_F(SaveImportTest, ImportTakesOnlyTextOfAtMostAMebibyte) {
    const auto id = track(music / "song.mp3", "h-kinds");
    ASSERT_TRUE(run_tool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=duration=1", "-metadata",
                          "title=Song", (tmp.path() / "song.mp3").string()}));
    ASSERT_TRUE(run_tool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=s=64x64", "-frames:v", "1",
                          (tmp.path() / "cover.jpg").string()}));
    // A little-endian byte order mark, the letter A, then D800, a high surrogate with no partner,
    // which is invalid UTF-16. The literal is split because \xFE would otherwise swallow the A as
    // another hex digit, and the length 6 is given because the zero bytes would end the string
    // early.
    write_text(tmp.path() / "utf16.lrc", std::string("\xFF\xFE" "A\0\x00\xD8", 6));
    // The time stamp takes 10 bytes, so this file is 10 bytes over the limit. Rounded to one
    // decimal its size prints as 1.0 MB, the same as the maximum in the message.
    write_text(tmp.path() / "huge.lrc", "[00:01.00]" + std::string(1'048'576, 'a'));
    write_text(tmp.path() / "sparse.lrc", "");
    // Grows the empty file to 300 MiB without writing any data.
    fs::resize_file(tmp.path() / "sparse.lrc", 300ull << 20);
    fs::create_directory(tmp.path() / "folder.lrc");
    const std::string not_text = R"("imported lyrics file is not text")";
    struct Case {
        std::string name, answer;
    };
    // The raw strings for the size errors need the delimiter x, because their text contains a
    // closing parenthesis followed by a quote, which would end a plain raw string.
    const std::vector<Case> cases = {
        {"song.mp3", not_text},
        {"cover.jpg", not_text},
        {"utf16.lrc", not_text},
        {"huge.lrc",
         R"x({"kind":"file_too_large","message":"file too large: 1.0 MB (max 1.0 MB)","params":{"max":"1.0 MB"}})x"},
        {"sparse.lrc",
         R"x({"kind":"file_too_large","message":"file too large: 300 MB (max 1.0 MB)","params":{"max":"1.0 MB"}})x"},
        {"folder.lrc", R"("read )" + (tmp.path() / "folder.lrc").string() + R"(: Is a directory")"},
    };
    for (const auto& c : cases) EXPECT_TRUE(Fails(import(id, tmp.path() / c.name), c.answer)) << c.name;
    EXPECT_EQ(row_of("h-kinds"), "<none>");

    // Ten bytes of time stamp and 1,048,566 letters make exactly 1,048,576 bytes: the limit itself
    // is still accepted.
    write_text(tmp.path() / "limit.lrc", "[00:01.00]" + std::string(1'048'576 - 10, 'a'));
    EXPECT_TRUE(import(id, tmp.path() / "limit.lrc").ok);
    EXPECT_EQ(row_of("h-kinds"), "[00:01.00]" + std::string(1'048'576 - 10, 'a') + "|lrc|lrc_file|NULL");
}

}  // namespace
}  // namespace larkspin::test
