// tag_workshop_apply through the command table on a real profile database and
// real files: the journal rows (read back with SQL), the files (read back by
// mutagen and b3sum), the library rows, the task entry, the events, and the
// refusals of files that are not as the preview showed.
#include <fstream>
#include <future>
#include <mutex>

#include "app/commands/tag/tag_commands.hpp"
#include "app/library/tag_workshop/apply.hpp"
#include "app/library/tag_workshop/left_batches.hpp"
#include "app/library/tag_workshop/preview.hpp"
#include "app/enrichment/release_cover.hpp"
#include "app/library/tag_workshop/write_records.hpp"
#include "app/scan/folder.hpp"
#include "app/state/activation.hpp"
#include "app/library/tag_workshop/writing_guard.hpp"
#include "app/preferences/offline.hpp"
#include "core/db/busy_budget.hpp"
#include "core/wire/wire.hpp"
#include "support/byte_files.hpp"
#include "support/audio_fixture.hpp"
#include "support/program.hpp"
#include "support/wait.hpp"
#include "workshop_write_fixture.hpp"

namespace larkspin::test {
namespace {

// Drives whole batches of tag changes from the request to their traces in the files, the journal,
// the library rows and the events. For a file that is written, the run journals the change, writes
// the tags, confirms the journal row with the new content hash and then brings the track's rows in
// line; several tests stop or disturb it between these steps. Files that differ from what the
// request expects become problems in the answer and do not end the run. The release fixture adds a
// recording cover fetcher, so no cover is downloaded.
constexpr std::string_view kApplyRelease = "3f1c8a2e-6b1d-4c3e-9a7f-2d5e8b9c0a11";

class ApplyTest : public WorkshopWriteTest {
protected:
    // No value reads as an empty title, so a missing track shows up as a failed comparison rather
    // than an exception.
    std::string track_title(std::int64_t id) { return value("SELECT title FROM track WHERE id = ?", id).value_or(""); }
};

TEST_F(ApplyTest, JournalsWritesAndSyncsEachFileAsOneTaggedTask) {
    const std::int64_t flac = id_of("song.flac");
    const std::int64_t mp3 = id_of("song.mp3");
    const std::int64_t duo = id_of("duo.flac");
    // Two of the three changes alter a file. The album of the MP3 differs only in its outer
    // blanks, which are trimmed before comparing, so it counts as unchanged and needs no expected
    // value. It still belongs to the done list, which gives written 2, unchanged 1 and three ids.
    const auto a = apply({change(flac, R"({"title":"New F","year":"2001"})", R"({"title":"Old Title","year":"1990"})"),
                          change(mp3, R"({"album":" Old Album "})", "{}"),
                          change(duo, R"({"album_artist":"Duo"})", R"({"album_artist":"Ann"})")},
                         R"("label":"my batch","releaseMbid":null)");
    ASSERT_TRUE(a.ok) << a.json;
    const std::int64_t batch = last_batch();
    EXPECT_EQ(a.json, R"({"batch_id":)" + std::to_string(batch) + R"(,"written":2,"unchanged":1,"done":[)" +
                          std::to_string(flac) + "," + std::to_string(mp3) + "," + std::to_string(duo) +
                          R"(],"problems":[],"cancelled":false,"covers":0})");

    // The `ifnull` calls spell out NULL, because joining a NULL with || would turn the whole
    // result into NULL and hide which column was empty.
    EXPECT_EQ(value("SELECT label || '|' || ifnull(release_mbid, 'NULL') || '|' || ifnull(undone_at, 'NULL') "
                    "FROM tag_workshop_batch WHERE id = ?",
                    batch),
              "my batch|NULL|NULL");
    // The unchanged file is not journalled; the two values of the album artist are.
    EXPECT_EQ(journal_of(batch), std::to_string(flac) + " written - title=Old Title>New F year=1990>2001\n" +
                                     std::to_string(duo) + R"( written - album_artist=Ann>Duo["Ann","Bob"])");
    // The journalled hash must be that of the finished file on disk, which b3sum works out
    // independently of the program.
    for (const auto* name : {"song.flac", "duo.flac"})
        EXPECT_EQ(value("SELECT hash_after FROM tag_workshop_file WHERE file_path = ?", (music() / name).string()),
                  b3sum_of(music() / name))
            << name;

    EXPECT_EQ(mutagen_title_album(music() / "song.flac"), "New F|Old Album\n");
    EXPECT_EQ(mutagen_album_artists(music() / "duo.flac"), "Duo\n");
    EXPECT_EQ(track_title(flac), "New F");
    EXPECT_EQ(value("SELECT year FROM track WHERE id = ?", flac), "2001");
    EXPECT_EQ(refreshes, 1) << "one smart-playlist refresh for the batch";
    // The rows are noted before the deep scan and compared after it. If the apply stored a value
    // in another form than the scanner does, the scan would change the row and the comparison
    // would fail.
    const std::string synced = rows_but_hashes();
    scan(true);
    EXPECT_EQ(rows_but_hashes(), synced) << "the rows are what a scan of the written files stores";

    std::vector<std::string> names;
    bool task_seen = false;
    for (const auto& e : all_events()) {
        // Task events are only searched for the right kind and label, since their number is not
        // part of what is checked; scan progress is left out for the same reason. The remaining
        // events are compared exactly and in order.
        if (e.name == "tasks:changed") {
            task_seen = task_seen || (e.payload_json.find(R"("kind":"tag_workshop")") != std::string::npos &&
                                      e.payload_json.find(R"("detail":"my batch")") != std::string::npos);
            continue;
        }
        if (e.name != "scan:progress") names.push_back(e.name + " " + e.payload_json);
    }
    EXPECT_TRUE(task_seen) << "the run is listed as a tag workshop task with its label";
    // Only the two written files send their own update, in request order; the unchanged MP3 sends
    // none. The events for the batch as a whole follow once each.
    EXPECT_EQ(names, (std::vector<std::string>{"track:updated " + std::to_string(flac),
                                               "track:updated " + std::to_string(duo), "tag-workshop:changed null",
                                               "library:rescanned null", "player:queue-changed null"}));
    EXPECT_TRUE(h.app->state->try_get<TaskRegistry>()->snapshot().empty()) << "the task ended with the run";
}

TEST_F(ApplyTest, NothingWrittenRemovesTheBatch) {
    const std::int64_t flac = id_of("song.flac");
    const std::string before = file_bytes(music() / "song.flac");
    // There are two ways to write nothing: an empty request, and a change whose trimmed values the
    // file already holds. The second counts one unchanged track and lists it as done.
    for (const auto& changes : std::vector<std::vector<std::string>>{
             {}, {change(flac, R"({"title":" Old Title ","genre":"Jazz"})", "{}")}}) {
        const auto a = apply(changes);
        ASSERT_TRUE(a.ok) << a.json;
        const std::string done = changes.empty() ? "" : std::to_string(flac);
        EXPECT_EQ(a.json, R"({"batch_id":null,"written":0,"unchanged":)" + std::to_string(changes.size()) +
                              R"(,"done":[)" + done + R"(],"problems":[],"cancelled":false,"covers":0})");
        EXPECT_EQ(count("SELECT COUNT(*) FROM tag_workshop_batch"), 0);
        // The closing events are sent even when nothing was written, but no track update is among
        // them.
        EXPECT_EQ(events(), (std::vector<std::string>{"tag-workshop:changed null", "library:rescanned null",
                                                      "player:queue-changed null"}));
    }
    EXPECT_EQ(file_bytes(music() / "song.flac"), before);
    EXPECT_EQ(refreshes, 0) << "nothing written, no smart-playlist refresh";
}

TEST_F(ApplyTest, FilesNotAsPlannedAreRefusedAndLeftAlone) {
    const std::int64_t flac = id_of("song.flac");
    const std::int64_t ogg = id_of("song.ogg");
    const std::int64_t opus = id_of("song.opus");
    // Neither of these two tracks can be opened: one has a network path, the other names a file
    // that does not exist. Both are reported as missing with an empty path, just like the unknown
    // id 424242.
    const std::int64_t net = track(library("Net"), std::nullopt, "lsnet://share/x.flac");
    const std::int64_t gone = track(library("Gone"), std::nullopt, (music() / "none.flac").string(), false);
    const fs::path dff = music() / "x.dff";
    { std::ofstream(dff) << "FRM8"; }
    const std::int64_t dff_id = track(library("Dsd"), std::nullopt, dff.string());
    const std::string ogg_before = file_bytes(music() / "song.ogg");
    const std::string opus_before = file_bytes(music() / "song.opus");
    // Retagged by another program after the preview.
    run_mutagen("f=mutagen.File(sys.argv[1],easy=True)\nf['title']='Elsewhere'\nf.save()\n", music() / "song.opus");
    const std::string opus_retagged = file_bytes(music() / "song.opus");
    // If the outside retagging had left the bytes as they were, the later check that the apply
    // kept its hands off them would prove little.
    ASSERT_NE(opus_retagged, opus_before);

    const std::string to_new = R"({"title":"New"})";
    const std::string was_old = R"({"title":"Old Title"})";
    // Nine entries give one written file and eight problems, listed in request order, and no
    // refusal stops the entries after it. The Ogg file is refused twice for different reasons:
    // first for the year 10000, then for an expected title it does not have. The FLAC's second
    // entry still expects "Old Title", which its first entry has just replaced with "New", so it
    // is refused too, and the done list names the track once.
    const auto a = apply({change(424242, to_new, was_old), change(net, to_new, was_old), change(gone, to_new, was_old),
                          change(ogg, R"({"year":"10000"})", R"({"year":"1990"})"), change(dff_id, to_new, "{}"),
                          change(opus, to_new, was_old), change(ogg, to_new, R"({"title":"Another"})"),
                          change(flac, to_new, was_old), change(flac, R"({"title":"Again"})", was_old)});
    ASSERT_TRUE(a.ok) << a.json;
    const auto problem = [](std::int64_t id, const std::string& path, std::string_view reason) {
        return R"({"track_id":)" + std::to_string(id) + R"(,"file_path":")" + path + R"(","reason":")" +
               std::string(reason) + R"("})";
    };
    const std::string flac_path = (music() / "song.flac").string();
    EXPECT_EQ(a.json, R"({"batch_id":)" + std::to_string(last_batch()) + R"(,"written":1,"unchanged":0,"done":[)" +
                          std::to_string(flac) + R"(],"problems":[)" + problem(424242, "", "missing") + "," +
                          problem(net, "", "missing") + "," + problem(gone, "", "missing") + "," +
                          problem(ogg, (music() / "song.ogg").string(), "invalid") + "," +
                          problem(dff_id, dff.string(), "DFF files have no writable tag block in this build") + "," +
                          problem(opus, (music() / "song.opus").string(), "changed_since") + "," +
                          problem(ogg, (music() / "song.ogg").string(), "changed_since") + "," +
                          problem(flac, flac_path, "changed_since") + R"(],"cancelled":false,"covers":0})");
    EXPECT_EQ(file_bytes(music() / "song.ogg"), ogg_before);
    // Compared with the bytes after the outside change, not those from before it: the other
    // program's title has to survive.
    EXPECT_EQ(file_bytes(music() / "song.opus"), opus_retagged);
    EXPECT_EQ(mutagen_title(music() / "song.flac"), "New\n") << "the first entry wrote it; the second found it changed";
    EXPECT_EQ(count("SELECT COUNT(*) FROM tag_workshop_file"), 1) << "only the written file is journalled";
}

TEST_F(ApplyTest, AFailedWriteIsJournalledAsFailed) {
    // An MP3 whose artist frame inflates past the tag's budget: the reader hides
    // that frame and reads the rest, the writers refuse the file.
    const fs::path mp3 = music() / "bomb.mp3";
    // ffmpeg is told to write neither an ID3v2 tag nor a Xing header, so the tag built by hand
    // below is the only one at the start of the file.
    ASSERT_TRUE(run_tool({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=duration=0.3", "-c:a", "libmp3lame",
                          "-id3v2_version", "0", "-write_xing", "0", mp3.string()}));
    // Builds an ID3v2.4 tag with a plain title frame and a compressed artist frame. `ss` packs a
    // length seven bits to a byte, as that format requires. The artist text is 32 MiB of one
    // letter, which compresses to a small frame but inflates to 33,554,433 bytes with its encoding
    // byte.
    ASSERT_TRUE(run_tool({"/usr/bin/python3", "-c", R"PY(
import sys, zlib
def ss(n): return bytes([(n >> 21) & 0x7F, (n >> 14) & 0x7F, (n >> 7) & 0x7F, n & 0x7F])
raw = b'\x00' + b'A' * (32 << 20)
body = ss(len(raw)) + zlib.compress(raw, 9)
frames = b'TIT2' + ss(4) + b'\x00\x00\x03Old' + b'TPE1' + ss(len(body)) + b'\x00\x09' + body
audio = open(sys.argv[1], 'rb').read()
open(sys.argv[1], 'wb').write(b'ID3\x04\x00\x00' + ss(len(frames)) + frames + audio)
)PY", mp3.string()}));
    const std::int64_t id = track(library("Bombs"), std::nullopt, mp3.string());
    const std::string before = file_bytes(mp3);
    // The file has no album, and an expected empty string matches that, so the change passes the
    // comparison and fails only in the write.
    const auto a = apply({change(id, R"({"album":"Nope"})", R"({"album":""})")});
    ASSERT_TRUE(a.ok) << a.json;
    const std::string prefix = R"({"batch_id":null,"written":0,"unchanged":0,"done":[],"problems":[{"track_id":)" +
                               std::to_string(id) + R"(,"file_path":")" + mp3.string() + R"(","reason":")";
    const std::string suffix = R"("}],"cancelled":false,"covers":0})";
    ASSERT_EQ(a.json.substr(0, prefix.size()), prefix);
    // The reason is cut out from between the known beginning and end, because only its start is
    // fixed. This check makes sure that there is something between them and that the subtraction
    // below cannot wrap around.
    ASSERT_GT(a.json.size(), prefix.size() + suffix.size());
    ASSERT_EQ(a.json.substr(a.json.size() - suffix.size()), suffix);
    const std::string reason = a.json.substr(prefix.size(), a.json.size() - prefix.size() - suffix.size());
    EXPECT_EQ(reason.rfind("tag write failed: the ID3v2 tag holds a compressed TPE1 frame that is left alone", 0), 0u)
        << reason;
    EXPECT_EQ(file_bytes(mp3), before);
    EXPECT_EQ(count("SELECT COUNT(*) FROM tag_workshop_batch"), 0) << "a batch of failed writes leaves no trace";

    // Beside a written file the failed one stays in the journal, failed.
    const std::int64_t flac = id_of("song.flac");
    // The failing file comes first, which also shows that the run goes on after it. One written
    // file is enough to keep the batch, so the failure stays on record with its reason, while its
    // NULL shows that there was no old album.
    const auto b = apply({change(id, R"({"album":"Nope"})", R"({"album":""})"),
                          change(flac, R"({"album":"Yes"})", R"({"album":"Old Album"})")});
    ASSERT_TRUE(b.ok) << b.json;
    EXPECT_EQ(journal_of(last_batch()), std::to_string(id) + " failed " + reason + " album=NULL>Nope\n" +
                                            std::to_string(flac) + " written - album=Old Album>Yes");
}

TEST_F(ApplyTest, OneWriterAtATimeAndOnlyForTheActiveProfile) {
    const std::int64_t flac = id_of("song.flac");
    const std::string before = file_bytes(music() / "song.flac");
    {
        // The guard lives until the end of this block, so both the apply and the undo meet a
        // writer that is already there. They give the same refusal, and for the undo it comes
        // before anything is said about batch 1.
        auto held = tag_workshop::WritingGuard::acquire();
        ASSERT_TRUE(held);
        for (const auto& a : {apply({change(flac, R"({"title":"X"})", R"({"title":"Old Title"})")}), undo(1)}) {
            EXPECT_FALSE(a.ok);
            EXPECT_EQ(a.json, R"("the tag workshop is already writing a batch")");
        }
        // A refused call must not release a flag it never took, or a third caller could write
        // alongside the holder.
        EXPECT_TRUE(tag_workshop::is_writing()) << "the refused call leaves the holder's flag";
    }
    // An id five above the active one stands for a profile that is no longer current; the refusal
    // names the id the caller expected.
    const auto other = h.call("tag_workshop_apply", R"({"profileId":)" + std::to_string(profile_id + 5) +
                                                        R"(,"changes":[],"label":"","releaseMbid":null})");
    EXPECT_FALSE(other.ok);
    EXPECT_EQ(other.json.rfind(R"("active profile changed (expected id=)" + std::to_string(profile_id + 5), 0), 0u)
        << other.json;
    EXPECT_FALSE(tag_workshop::is_writing()) << "a refused start clears the flag";
    EXPECT_EQ(file_bytes(music() / "song.flac"), before);
    EXPECT_EQ(count("SELECT COUNT(*) FROM tag_workshop_batch"), 0);
    // An empty batch goes through, which shows that neither refusal left the workshop locked.
    EXPECT_TRUE(apply({}).ok);

    // Argument forms: the array form of a change, an unknown field, a missing member.
    EXPECT_TRUE(apply({"[" + std::to_string(flac) + R"(,{"title":"Arr"},{"title":"Old Title"}])"}).ok);
    EXPECT_EQ(mutagen_title(music() / "song.flac"), "Arr\n");
    EXPECT_FALSE(apply({change(flac, R"({"Title":"x"})", "{}")}).ok);
    EXPECT_FALSE(apply({R"({"track_id":1,"values":{}})"}).ok);
}

// The batch's label is the task's detail exactly as given, also when empty.
TEST_F(ApplyTest, TheTaskCarriesTheLabelAsGivenEvenEmpty) {
    const std::int64_t flac = id_of("song.flac");
    // The new title equals the old one, so nothing is written, yet the run is still listed as a
    // task. The closing quote in the search makes the match exact: the empty label only matches an
    // empty detail, and the blanks of the other must not be trimmed.
    for (const std::string label : {"", "  spaced  "}) {
        SCOPED_TRACE(label);
        ASSERT_TRUE(apply({change(flac, R"({"title":"Old Title"})", "{}")}, R"("label":")" + label + R"(")").ok);
        bool detail_seen = false;
        for (const auto& e : all_events())
            detail_seen = detail_seen || (e.name == "tasks:changed" &&
                                          e.payload_json.find(R"("detail":")" + label + R"(")") != std::string::npos);
        EXPECT_TRUE(detail_seen);
    }
}

// What a kill leaves: the run ends at the step, with nothing after it done.
struct Killed {};

// A process killed after any step of a file, then started again: at the start
// the journal is settled, and after a plain rescan the track's rows are what a
// deep scan of its file gives. A row whose file was written is pending until
// its new content hash is journalled.
TEST_F(ApplyTest, AfterAKillAtAnyStepAPlainRescanBringsTheRowInLineWithItsFile) {
    using tag_workshop::ApplyStep;
    // Each status is what the journal row should hold after settling. A row stays pending until
    // the step that confirms it, so the first two cases look alike in the journal although only
    // the second has changed the file.
    const struct {
        ApplyStep step;
        const char* status;
    } cases[] = {{ApplyStep::Journalled, "pending"},
                 {ApplyStep::FileWritten, "pending"},
                 {ApplyStep::Confirmed, "written"},
                 {ApplyStep::RowsSynced, "written"}};
    const std::int64_t flac = id_of("song.flac");
    std::string title = "Old Title";
    for (const auto& c : cases) {
        const std::string step = "killed after step " + std::to_string(static_cast<int>(c.step));
        const std::string before = title;
        const std::string next = "Killed " + std::to_string(static_cast<int>(c.step));
        const tag_workshop::ApplyRequest request{
            profile_id,
            {{flac, {{tagio::TagField::Title, next}}, {{tagio::TagField::Title, before}}}},
            "killed",
            std::nullopt,
            std::nullopt};
        // The hook runs as each step is reached, and its exception leaves `apply_batch` there, so
        // none of the later steps take place.
        const auto kill_at = [&](ApplyStep reached) {
            if (reached == c.step) throw Killed{};
        };
        EXPECT_THROW((void)tag_workshop::apply_batch(*state, engine.get(), h.app.get(), request, kill_at), Killed)
            << step;
        // After a kill at the journalling step the file still has its old title, and the next case
        // must expect that one. After any later step the file has the new title, which becomes the
        // next case's old one.
        if (c.step != ApplyStep::Journalled) title = next;
        ASSERT_EQ(mutagen_title(music() / "song.flac"), title + "\n") << step;

        tag_workshop::settle_left_batches(*state, profile_id);
        EXPECT_EQ(journal_of(last_batch()),
                  std::to_string(flac) + " " + c.status + " - title=" + before + ">" + next)
            << step;
        // The plain scan has to come first, as it is the one under test: it must notice the
        // changed file by itself. The deep scan then reads the file regardless, and must find
        // nothing left to correct.
        scan(false);
        EXPECT_EQ(track_title(flac), title) << step;
        const std::string rescanned = rows_but_hashes();
        scan(true);
        EXPECT_EQ(rows_but_hashes(), rescanned) << step;
    }
}

// A track whose rows the apply could not bring in line keeps its old stamp, so
// a plain rescan reads its file again.
TEST_F(ApplyTest, ARowLeftStaleIsReadAgainByAPlainRescan) {
    const std::int64_t flac = id_of("song.flac");
    // The trigger makes every update of a title fail inside the database, so the file can be
    // written while its row cannot follow. It must be dropped before the scan, which would
    // otherwise fail on the same update.
    run("CREATE TRIGGER held_title BEFORE UPDATE OF title ON track BEGIN SELECT RAISE(ABORT, 'title held'); END");
    const auto a = apply({change(flac, R"({"title":"Stale"})", R"({"title":"Old Title"})")});
    ASSERT_TRUE(a.ok) << a.json;
    // The track is in the done list and among the problems at once: its file was written, and only
    // the library row lags behind.
    EXPECT_EQ(a.json, R"({"batch_id":)" + std::to_string(last_batch()) + R"(,"written":1,"unchanged":0,"done":[)" +
                          std::to_string(flac) + R"(],"problems":[{"track_id":)" + std::to_string(flac) +
                          R"(,"file_path":")" + (music() / "song.flac").string() +
                          R"(","reason":"database_stale"}],"cancelled":false,"covers":0})");
    EXPECT_EQ(value("SELECT hash_after FROM tag_workshop_file WHERE track_id = ?", flac),
              b3sum_of(music() / "song.flac"))
        << "the undo can still take the write back";
    run("DROP TRIGGER held_title");
    scan(false);
    EXPECT_EQ(track_title(flac), "Stale");
}

// After the write the file is read in full once, for the digest that both the
// track row and the journal take.
TEST_F(ApplyTest, AWrittenFileIsReadInFullOnceAfterTheWrite) {
    // Noise hardly compresses, so a minute of it makes a FLAC file large enough for one full read
    // to stand out from the program's other reading.
    ASSERT_TRUE(run_tool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "anoisesrc=d=60:a=0.5:r=44100",
                          "-ac", "2", "-metadata", "title=Noise", (music() / "noise.flac").string()}));
    scan(false);
    const std::int64_t noise = id_of("noise.flac");
    const auto size = static_cast<std::uint64_t>(fs::file_size(music() / "noise.flac"));
    ASSERT_GT(size, 4u << 20);
    const std::uint64_t before = test::bytes_read_so_far();
    const auto a = apply({change(noise, R"({"title":"Loud"})", R"({"title":"Noise"})")});
    // The counter is read again before b3sum and the queries run, so that only the apply's own
    // reading is counted.
    const std::uint64_t read = test::bytes_read_so_far() - before;
    ASSERT_TRUE(a.ok) << a.json;
    const std::string digest = b3sum_of(music() / "noise.flac");
    EXPECT_EQ(value("SELECT hash_after FROM tag_workshop_file WHERE track_id = ?", noise), digest);
    EXPECT_EQ(value("SELECT file_hash FROM track WHERE id = ?", noise), digest);
    // The limit lies between one full read and two. For a file of 6 MB it is 9 MB: one pass with
    // some smaller reads fits, while hashing separately for the row and the journal would take at
    // least 12 MB.
    EXPECT_LT(read, size + size / 2) << "read " << read << " bytes of a " << size << "-byte file";
}

// What the preview shows as each field's old value is what the apply expects:
// the interface hands the preview's differences back as "expected".
TEST_F(ApplyTest, ThePreviewsOldValuesAreWhatTheApplyExpects) {
    commands::register_tag_workshop_commands(h.table);
    // The proposals touch fields that hold several values, a title being emptied and number
    // fields, where the old value could most easily be shown in one form and compared in another.
    const std::vector<std::pair<std::string, std::string>> proposals = {
        {"duo.mp3", R"({"album_artist":"Duo","artist":"Ann; Cleo"})"},
        {"duo.flac", R"({"album_artist":"Duo","title":""})"},
        {"song.m4a", R"({"year":"2002","genre":"Rock; Jazz","track_number":"4"})"},
    };
    std::string preview_changes;
    for (const auto& [name, values] : proposals)
        preview_changes += (preview_changes.empty() ? "" : ",") + std::string(R"({"track_id":)") +
                           std::to_string(id_of(name)) + R"(,"values":)" + values + "}";
    const auto shown = h.call("tag_workshop_preview", R"({"profileId":)" + std::to_string(profile_id) +
                                                          R"(,"changes":[)" + preview_changes + "]}");
    ASSERT_TRUE(shown.ok) << shown.json;
    const auto previews = wire::from_json<std::vector<tag_workshop::PreviewRow>>(shown.json);
    ASSERT_TRUE(previews) << previews.error();
    // Preview rows are matched to the proposals by position, so a different count has to end the
    // test before the loop indexes them.
    ASSERT_EQ(previews->size(), proposals.size()) << shown.json;
    std::vector<std::string> changes;
    for (std::size_t i = 0; i < proposals.size(); ++i) {
        tag_workshop::TrackWrite write{id_of(proposals[i].first), {}, {}};
        write.values = *wire::from_json<tagio::FieldMap>(proposals[i].second);
        // Only fields that differ appear in the preview, and each one's old text becomes the
        // expected value unchanged. Any difference in form between the two commands would come
        // back as a refused file.
        for (const auto& diff : (*previews)[i].diffs) write.expected[diff.field] = diff.before;
        changes.push_back(wire::to_json(write));
    }
    const auto a = apply(changes);
    ASSERT_TRUE(a.ok) << a.json;
    EXPECT_NE(a.json.find(R"("written":3,"unchanged":0)"), std::string::npos) << a.json;
    EXPECT_NE(a.json.find(R"("problems":[])"), std::string::npos) << a.json;
    // With the title emptied, the library row falls back to the file's name without its extension,
    // while the file itself keeps a blank title.
    EXPECT_EQ(value("SELECT title FROM track WHERE id = ?", id_of("duo.flac")), "duo") << "an emptied title";
    EXPECT_EQ(mutagen_title(music() / "duo.flac"), "\n");
}

// A run waits while a folder scan runs; cancelled from the task list it stops
// before the next file and still settles; a profile switch meanwhile stops it
// without a settle.
TEST_F(ApplyTest, ARunHeldByAScanStopsWhenCancelledOrWhenTheProfileGoes) {
    const std::int64_t flac = id_of("song.flac");
    const std::string before = file_bytes(music() / "song.flac");
    const auto registry = h.app->state->try_get<TaskRegistry>();
    const std::vector<std::string> changes = {change(flac, R"({"title":"Held"})", R"({"title":"Old Title"})")};
    {
        // This object makes a folder scan appear to be running for as long as it lives, so the
        // apply on the other thread has to wait.
        scan::folder::ScanInFlight scanning;
        auto answer = std::async(std::launch::async, [&] { return apply(changes); });
        ASSERT_TRUE(wait_until([&] { return registry->snapshot().size() == 1; }));
        EXPECT_EQ(registry->snapshot()[0].kind, TaskKind::TagWorkshop);
        ASSERT_TRUE(registry->cancel(registry->snapshot()[0].id));
        // The answer is fetched while the scan is still marked as running, so the cancelling alone
        // must have ended the wait.
        const auto a = answer.get();
        ASSERT_TRUE(a.ok) << a.json;
        EXPECT_EQ(a.json, R"({"batch_id":null,"written":0,"unchanged":0,"done":[],"problems":[],"cancelled":true,)"
                          R"("covers":0})");
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM tag_workshop_batch"), 0) << "settled: nothing of it was written";
    // Drops the events of the first run, which would otherwise be counted with those of the second
    // below.
    events();

    // Declared outside the block because the future returned by `std::async` waits for its thread
    // when destroyed; the answer is wanted only after the scan mark is gone.
    std::future<Answer> answer;
    const std::int64_t other = create("Other");
    {
        scan::folder::ScanInFlight scanning;
        answer = std::async(std::launch::async, [&] { return apply(changes); });
        // Waits for the run to be held by the scan, not merely listed as a task, so that the
        // profile switch is sure to fall in the middle of it.
        ASSERT_TRUE(wait_until([] { return scan::folder::scan_waiters() == 1; }));
        ASSERT_TRUE(state::activate_profile(*state, other));
    }
    const auto a = answer.get();
    ASSERT_TRUE(a.ok) << a.json;
    EXPECT_EQ(a.json, R"({"batch_id":null,"written":0,"unchanged":0,"done":[],"problems":[],"cancelled":true,)"
                      R"("covers":0})");
    std::vector<std::string> sent_events;
    for (const auto& e : all_events())
        if (e.name == "tag-workshop:changed" || e.name == "library:rescanned" || e.name == "track:updated")
            sent_events.push_back(e.name);
    EXPECT_EQ(sent_events, (std::vector<std::string>{"tag-workshop:changed"})) << "only the workshop's own event";
    EXPECT_EQ(file_bytes(music() / "song.flac"), before);
    ASSERT_TRUE(state::activate_profile(*state, profile_id));
    // The batch was recorded before the run began to wait, and it stays in its own profile's
    // database until that profile is settled.
    EXPECT_EQ(count("SELECT COUNT(*) FROM tag_workshop_batch"), 1) << "a run that lost its profile is not settled";
}

// The enrichment side of a matched batch: albums now tagged with the batch's
// release have their decisions reopened and, online, get the release's cover
// through the registered fetcher.
class ApplyReleaseTest : public ApplyTest {
protected:
    void SetUp() override {
        ApplyTest::SetUp();
        auto fetcher = std::make_shared<enrichment::engine::ReleaseCoverFetcher>();
        // The fetcher notes the request and answers that a cover was stored, without any network
        // access. The lock keeps the two lists consistent if it is called from another thread.
        fetcher->fetch = [this](const enrichment::engine::ReleaseCoverFetch& f) -> tl::expected<bool, AppError> {
            std::lock_guard lock(mutex);
            fetched.push_back(f.album_id);
            requests.push_back(f);
            return true;
        };
        h.app->state->manage(fetcher);
        album = count("SELECT album_id FROM track WHERE id = ?", id_of("song.flac"));
        ASSERT_GT(album, 0);
        // The tests count one cover for several files, which only means something if the files
        // share an album, so that is made sure of here.
        ASSERT_EQ(count("SELECT album_id FROM track WHERE id = ?", id_of("song.mp3")), album);
    }
    void decide(std::string_view status, std::string_view release) {
        // Replacing rather than inserting lets a test call this again for the same album without a
        // key conflict.
        run("INSERT OR REPLACE INTO musicbrainz_album (album_id, status, release_mbid, matched_at) VALUES (?, ?, ?, 1)",
            album, status, release);
    }
    // Three files of the album, each given the release id `release` in place of `was`.
    std::vector<std::string> tag_album(std::string_view release, std::string_view was = "") {
        std::vector<std::string> out;
        for (const auto* name : {"song.flac", "song.mp3", "song.ogg"})
            out.push_back(change(id_of(name), R"({"mb_release_id":")" + std::string(release) + R"("})",
                                 R"({"mb_release_id":")" + std::string(was) + R"("})"));
        return out;
    }
    // The batch's release and the cover's release are separate arguments, so that a test can make
    // them disagree.
    std::string cover_args(std::string_view release_arg, std::string_view cover_release) {
        return R"("label":"match","releaseMbid":")" + std::string(release_arg) +
               R"(","cover":{"release_mbid":")" + std::string(cover_release) +
               R"(","release_group_mbid":null,"has_front_cover":true})";
    }

    std::mutex mutex;
    std::vector<std::int64_t> fetched;
    std::vector<enrichment::engine::ReleaseCoverFetch> requests;
    std::int64_t album = 0;
};

TEST_F(ApplyReleaseTest, AlbumsOfTheReleaseAreReopenedOnceAndGetItsCover) {
    decide("review", "0d0d0d0d-0000-4000-8000-000000000000");
    std::string upper(kApplyRelease);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The release id arrives with blanks around it and in capitals, while the tags and the cover
    // use the plain form. They only meet if the request's id is brought into that form before it
    // is compared.
    const auto a = apply(tag_album(kApplyRelease), cover_args("  " + upper + " ", kApplyRelease));
    ASSERT_TRUE(a.ok) << a.json;
    EXPECT_NE(a.json.find(R"("written":3)"), std::string::npos) << a.json;
    EXPECT_NE(a.json.find(R"("covers":1})"), std::string::npos) << "three files of one album: one cover";
    EXPECT_EQ(fetched, (std::vector<std::int64_t>{album}));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].release_mbid, kApplyRelease);
    EXPECT_TRUE(requests[0].has_front_cover);
    EXPECT_EQ(requests[0].artwork_dir, state->paths().profile_artwork_dir(profile_id));
    EXPECT_EQ(value("SELECT release_mbid FROM tag_workshop_batch WHERE id = ?", last_batch()), kApplyRelease)
        << "stored trimmed and in small letters";
    // The decision was for a different release and still under review, so it no longer fits the
    // new tags and its row is removed.
    EXPECT_EQ(count("SELECT COUNT(*) FROM musicbrainz_album"), 0) << "the other release's decision was reopened";
    const auto names = events();
    EXPECT_NE(std::find(names.begin(), names.end(), "enrichment:changed null"), names.end());
}

TEST_F(ApplyReleaseTest, NoCoverOfflineOrForAnotherRelease) {
    struct Case {
        std::string name;
        bool offline;
        std::string cover_release;
    };
    const std::vector<Case> cases = {{"offline", true, std::string(kApplyRelease)},
                                     {"another release", false, "0d0d0d0d-0000-4000-8000-000000000000"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        decide("review", "0d0d0d0d-0000-4000-8000-000000000000");
        offline::set_offline(c.offline);
        const auto a = apply(tag_album(kApplyRelease), cover_args(kApplyRelease, c.cover_release));
        // Offline mode is global, so it is switched back before any check can end the test and
        // leave it on for the others.
        offline::set_offline(false);
        ASSERT_TRUE(a.ok) << a.json;
        EXPECT_NE(a.json.find(R"("covers":0})"), std::string::npos) << a.json;
        EXPECT_TRUE(fetched.empty());
        EXPECT_EQ(count("SELECT COUNT(*) FROM musicbrainz_album"), 0) << "decisions are reopened all the same";
        // Back to no id for the next case.
        const auto back = apply(tag_album("", kApplyRelease));
        ASSERT_TRUE(back.ok) << back.json;
    }

    // A decision applied with the very release stays; files given another
    // release are not collected at all.
    decide("applied", kApplyRelease);
    // The stored decision already names this release, so it survives. The cover is still fetched,
    // and this is the first fetch of the test, since both cases above had none.
    ASSERT_TRUE(apply(tag_album(kApplyRelease), cover_args(kApplyRelease, kApplyRelease)).ok);
    EXPECT_EQ(count("SELECT COUNT(*) FROM musicbrainz_album"), 1);
    EXPECT_EQ(fetched.size(), 1u);
    ASSERT_TRUE(apply(tag_album("", kApplyRelease)).ok);
    decide("review", "0d0d0d0d-0000-4000-8000-000000000000");
    // The files are tagged with a release other than the one the batch names, so the album is not
    // picked up: its decision stays and the fetch count remains 1.
    ASSERT_TRUE(apply(tag_album("0d0d0d0d-0000-4000-8000-000000000000"), cover_args(kApplyRelease, kApplyRelease)).ok);
    EXPECT_EQ(count("SELECT COUNT(*) FROM musicbrainz_album"), 1);
    EXPECT_EQ(fetched.size(), 1u);
}

// Another program holding the database's write lock from the moment the file
// is journalled (apply), or before the undo starts: the file is refused with
// the database's words and keeps its bytes, where writing it first would leave
// a file the journal and the library know nothing of. Once the lock is let go
// both go through.
TEST_F(ApplyTest, ADatabaseLockedByAnotherProgramLeavesTheFileUnwritten) {
    // The retries meet the held lock each time; SQLite need not wait five
    // seconds per attempt to show that.
    const db::ScopedBusyBudget busy_budget(std::chrono::milliseconds(50));
    const fs::path held = tmp.path() / "held";
    std::optional<Program> holder;
    const auto hold = [&] {
        // `BEGIN IMMEDIATE` takes the write lock first, and only then is the marker file created,
        // so waiting for the marker means waiting for the lock. The sleep keeps the connection
        // open with its transaction unfinished.
        holder.emplace(Launch{{"sqlite3", state->paths().profile_db_path(profile_id).string(), "BEGIN IMMEDIATE;",
                               ".shell touch '" + held.string() + "'", ".shell sleep 120"},
                              program_env(tmp.path()), tmp.path() / "holder.out", tmp.path() / "holder.err"});
        ASSERT_TRUE(wait_until([&] { return fs::exists(held); }));
    };
    const auto release = [&] {
        holder->stop(SIGKILL);
        holder.reset();
        // The marker must go as well, or the next `hold` would find it at once and return before
        // the lock is taken.
        fs::remove(held);
    };
    const std::int64_t flac = id_of("song.flac");
    const fs::path song = music() / "song.flac";
    const std::string before = file_bytes(song);
    const tag_workshop::ApplyRequest request{
        profile_id, {{flac, {{tagio::TagField::Title, "Locked"}}, {{tagio::TagField::Title, "Old Title"}}}},
        "locked", std::nullopt, std::nullopt};
    // Locking at this step lets the journal entry through and blocks what comes after it, which is
    // the moment just before the file would be written.
    const auto lock_once_journalled = [&](tag_workshop::ApplyStep reached) {
        if (reached == tag_workshop::ApplyStep::Journalled) hold();
    };
    auto refused = tag_workshop::apply_batch(*state, engine.get(), h.app.get(), request, lock_once_journalled);
    release();
    // The call itself succeeds; the database's refusal is reported as the problem of the one file.
    ASSERT_TRUE(refused) << refused.error().to_string();
    ASSERT_EQ(refused->problems.size(), 1u);
    EXPECT_EQ(refused->problems[0].reason, "database error: database is locked");
    EXPECT_EQ(refused->written, 0u);
    EXPECT_EQ(file_bytes(song), before) << "the file was written under a refused lock";

    // The same request can be sent again unchanged, because the file still has the title it
    // expects.
    auto applied = tag_workshop::apply_batch(*state, engine.get(), h.app.get(), request);
    ASSERT_TRUE(applied) << applied.error().to_string();
    ASSERT_EQ(applied->written, 1u) << wire::to_json(*applied);
    const std::string written = file_bytes(song);
    ASSERT_NE(written, before);

    // The undo is given no hook here, so the lock is taken before it starts.
    hold();
    const auto locked_undo = undo(last_batch());
    release();
    ASSERT_TRUE(locked_undo.ok) << locked_undo.json;
    EXPECT_NE(locked_undo.json.find("database error: database is locked"), std::string::npos) << locked_undo.json;
    EXPECT_EQ(file_bytes(song), written) << "the undo restored the file under a refused lock";
    // The refused undo has not used up the batch: the same one is undone now that the lock is
    // free.
    const auto undone = undo(last_batch());
    ASSERT_TRUE(undone.ok) << undone.json;
    EXPECT_EQ(mutagen_title(song), "Old Title\n") << undone.json;
}

}  // namespace
}  // namespace larkspin::test
