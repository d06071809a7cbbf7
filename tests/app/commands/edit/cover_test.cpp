// update_track_cover and reread_track_folder through the command table: a PNG
// named ".jpg" is embedded as a PNG (read back by mutagen), cached under its
// BLAKE3 (b3sum) with thumbnails and linked to the track and its album; empty
// and oversized images, and whatever is not a picture (a folder, a pipe, a
// document, a renamed audio file, a format not taken), are refused before the
// file is touched.
#include <sys/stat.h>

#include "edit_fixture.hpp"
#include "support/wait.hpp"

namespace larkspin::test {
namespace {

// The MIME type of each embedded picture, one per line.
std::string mutagen_picture_mimes(const fs::path& file) {
    // FLAC files list their embedded images in `pictures`; MP3 files have no such attribute, so
    // the APIC frames of the ID3 tag are read instead, matched by prefix because their keys also
    // carry a description. One line is printed per picture, so comparing with a single
    // "image/png\n" also rules out a second picture.
    return run_mutagen("f=mutagen.File(sys.argv[1])\n"
                       "ps=getattr(f,'pictures',None)\n"
                       "if ps is None: ps=[v for k,v in (f.tags or {}).items() if k.startswith('APIC')]\n"
                       "for p in ps: print(p.mime)\n",
                       file);
}

// The covers linked to tracks and the artwork rows.
constexpr std::string_view kCoverRows =
    "SELECT group_concat(ifnull(artwork_id, '-')) || ' / ' || (SELECT count(*) FROM artwork) FROM track";

class CoverTest : public TagEditTest {
protected:
    // Both values are pasted into the JSON unescaped, so the image path must hold no quote or
    // backslash.
    Answer cover(std::int64_t id, const fs::path& image) {
        return h.call("update_track_cover",
                      R"({"trackId":)" + std::to_string(id) + R"(,"imagePath":")" + image.string() + R"("})");
    }
    fs::path artwork_dir() { return state->paths().profile_artwork_dir(profile_id); }
};

// A raw AAC (ADTS) stream keeps its tags in a leading ID3v2 tag, which the edit
// and the cover make and rewrite; the audio packets stay as they were.
TEST_F(CoverTest, AnAdtsStreamTakesATagEditAndACover) {
    const fs::path aac = music() / "song.aac";
    // edit_capture returns only standard output and drops the exit status; the echoed word is what
    // shows that ffmpeg succeeded.
    ASSERT_EQ(edit_capture("ffmpeg -v error -f lavfi -i sine=duration=0.4 -c:a aac -f adts '" + aac.string() +
                           "' && echo made"),
              "made\n");
    // With `-c copy` the packets are hashed without being decoded, so the sum covers the encoded
    // audio and not the tag in front of it.
    const std::string packets = "ffmpeg -v error -i '" + aac.string() + "' -map 0:a -c copy -f md5 -";
    const std::string md5 = edit_capture(packets);
    // SetUp scanned before this file was made, so it has no row until this second scan.
    scan(false);
    const std::int64_t id = id_of("song.aac");
    ASSERT_GT(id, 0);
    events();
    const auto edited = edit(id, R"({"title":"New Title","album":"New Album"})");
    ASSERT_TRUE(edited.ok) << edited.json;
    // The cover goes in after the text edit, so the check below also shows that writing a picture
    // keeps the title and album already in the tag.
    const auto covered = cover(id, tmp.path() / "cover.jpg");
    ASSERT_TRUE(covered.ok) << covered.json;
    EXPECT_EQ(run_mutagen("import mutagen.id3\nt=mutagen.id3.ID3(sys.argv[1])\n"
                          "print(t['TIT2'], t['TALB'], [p.mime for p in t.getall('APIC')])\n",
                          aac),
              "New Title New Album ['image/png']\n");
    EXPECT_EQ(edit_capture(packets), md5);
    EXPECT_EQ(value("SELECT title FROM track WHERE id = ?", id), "New Title");
}

TEST_F(CoverTest, PngNamedJpgIsEmbeddedCachedAndLinkedAsPng) {
    const fs::path image = tmp.path() / "cover.jpg";
    // The two formats store pictures differently, and both get the same image, which the single
    // artwork row checked further down depends on.
    for (const std::string name : {"song.flac", "song.mp3"}) {
        SCOPED_TRACE(name);
        const std::int64_t id = id_of(name);
        const std::string md5 = audio_md5(music() / name);
        const auto a = cover(id, image);
        ASSERT_TRUE(a.ok) << a.json;
        EXPECT_EQ(a.json, "null");
        EXPECT_EQ(mutagen_picture_mimes(music() / name), "image/png\n");
        EXPECT_EQ(audio_md5(music() / name), md5);
        // The whole list is compared, order included. The second pass can match only because
        // reading the events also clears them.
        EXPECT_EQ(events(), (std::vector<std::string>{"track:updated " + std::to_string(id), "library:rescanned null",
                                                      "player:queue-changed null"}));
    }
    const std::string hash = edit_capture("b3sum --no-names '" + image.string() + "' | tr -d '\\n'");
    // 32 hash bytes make 64 hex digits. A missing b3sum would give an empty string and stop the
    // test here, before the file names built from the hash are used.
    ASSERT_EQ(hash.size(), 64u);
    // The extension follows the content, not the name "cover.jpg", and the cached bytes are those
    // of the chosen image, not a new encoding.
    EXPECT_EQ(file_bytes(artwork_dir() / (hash + ".png")), file_bytes(image));
    // The thumbnails are made by a background job and may come after the command's answer, so they
    // are waited for.
    EXPECT_TRUE(wait_until([&] {
        return fs::exists(artwork_dir() / (hash + "_1x.jpg")) && fs::exists(artwork_dir() / (hash + "_2x.jpg"));
    }));
    const std::int64_t flac = id_of("song.flac");
    EXPECT_EQ(value("SELECT a.hash || ' ' || a.format FROM track t JOIN artwork a ON a.id = t.artwork_id WHERE t.id = ?",
                    flac),
              hash + " png");
    // SQLite gives 1 for an equal comparison, so "manual 1" means the album points to the same
    // artwork row as the track.
    EXPECT_EQ(value("SELECT al.artwork_source || ' ' || (al.artwork_id = t.artwork_id) FROM track t"
                    " JOIN album al ON al.id = t.album_id WHERE t.id = ?",
                    flac),
              "manual 1");
    EXPECT_EQ(count("SELECT COUNT(*) FROM artwork WHERE hash = ?", hash), 1) << "the second cover reuses the row";
    EXPECT_EQ(value("SELECT file_size FROM track WHERE id = ?", flac),
              std::to_string(fs::file_size(music() / "song.flac")))
        << "the rewritten file's fingerprint and size are stored";
}

TEST_F(CoverTest, EmptyOrOversizedImagesLeaveTheFileAlone) {
    const std::int64_t id = id_of("song.flac");
    const std::string before = file_bytes(music() / "song.flac");
    const fs::path empty = tmp.path() / "empty.png";
    std::ofstream(empty).close();
    const fs::path huge = tmp.path() / "huge.png";
    std::ofstream(huge).close();
    // Growing the file fills it with zeros, 17 * 1024 * 1024 = 17,825,792 bytes that are no
    // picture either. The "file too large" answer therefore also shows that size is judged before
    // format.
    fs::resize_file(huge, 17u * 1024 * 1024);
    const auto a = cover(id, empty);
    EXPECT_FALSE(a.ok);
    EXPECT_NE(a.json.find("cover file is empty"), std::string::npos) << a.json;
    const auto b = cover(id, huge);
    EXPECT_FALSE(b.ok);
    EXPECT_NE(b.json.find("file too large"), std::string::npos) << b.json;
    const auto c = cover(id, tmp.path() / "missing.png");
    EXPECT_NE(c.json.find("cover read failed: "), std::string::npos) << c.json;
    // The image is empty too, yet the answer names the track: an unknown track is reported ahead
    // of a bad image.
    EXPECT_EQ(cover(424242, empty).json, "\"track 424242 not found\"");
    EXPECT_EQ(file_bytes(music() / "song.flac"), before);
    EXPECT_EQ(count("SELECT COUNT(*) FROM artwork WHERE source = 'manual'"), 0);
    EXPECT_TRUE(events().empty());
}

// What the user may pick that is no picture: each is refused before the track's
// file is touched, and nothing is cached, linked or announced.
TEST_F(CoverTest, WhatIsNoPictureIsRefusedAndLeavesNothing) {
    const std::int64_t id = id_of("song.flac");
    const std::string before = file_bytes(music() / "song.flac");
    // ifnull keeps a place for each track without a cover, which group_concat would otherwise
    // skip. Three such tracks and no artwork would read "-,-,- / 0", so a link or an artwork row
    // that is added changes the text.
    const auto rows_before = value(kCoverRows);
    const fs::path folder = tmp.path() / "folder.jpg";
    fs::create_directory(folder);
    const fs::path xml = tmp.path() / "cover.jpg.xml";
    std::ofstream(xml) << "<?xml version=\"1.0\"?><svg xmlns=\"http://www.w3.org/2000/svg\"/>";
    const fs::path renamed = tmp.path() / "renamed.png";
    fs::copy_file(music() / "song.mp3", renamed);
    const fs::path tiff = tmp.path() / "cover.tif";
    ASSERT_EQ(edit_capture("convert -size 8x8 xc:red '" + tiff.string() + "' && echo ok"), "ok\n");
    const fs::path pipe = tmp.path() / "pipe.png";
    // Nothing ever writes to this pipe, so an ordinary blocking open for reading would hang; the
    // refusal has to come without waiting for data.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    struct Case {
        fs::path image;
        std::string error;
    };
    // The quoted entries are whole JSON string answers, while the others are only the message
    // inside an error object, so the loop searches for a substring; the full object is compared
    // once after it.
    const std::vector<Case> cases = {
        {folder, "\"cover read failed: Is a directory\""},
        {pipe, "\"cover read failed: not a regular file\""},
        {xml, "unsupported image format (expected jpg/png/gif/bmp/webp)"},
        {renamed, "unsupported image format (expected jpg/png/gif/bmp/webp)"},
        {tiff, "unsupported image format (expected jpg/png/gif/bmp/webp)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.image.string());
        const auto a = cover(id, c.image);
        EXPECT_FALSE(a.ok);
        EXPECT_NE(a.json.find(c.error), std::string::npos) << a.json;
    }
    EXPECT_EQ(cover(id, xml).json,
              R"J({"kind":"unsupported_image","message":"unsupported image format (expected jpg/png/gif/bmp/webp)","params":{}})J");
    EXPECT_EQ(file_bytes(music() / "song.flac"), before);
    EXPECT_EQ(value(kCoverRows), rows_before);
    EXPECT_EQ(count("SELECT COUNT(*) FROM artwork WHERE source = 'manual'"), 0);
    // is_empty throws on a path that does not exist, so existence is tested first.
    EXPECT_TRUE(!fs::exists(artwork_dir()) || fs::is_empty(artwork_dir())) << "nothing cached";
    EXPECT_TRUE(events().empty());
}

TEST_F(CoverTest, RereadScansTheTracksFolder) {
    const std::int64_t id = id_of("song.ogg");
    // This row is inserted directly, without a folder, and its path need not exist: the command is
    // refused for want of a folder to scan.
    const std::int64_t loose = track(library("Loose"), std::nullopt, "/nowhere/a.flac");
    EXPECT_EQ(h.call("reread_track_folder", R"({"trackId":)" + std::to_string(loose) + "}").json,
              "\"track " + std::to_string(loose) + " is in no library folder\"");
    // Copied after the setup scan, so a row for it can come only from the reread.
    fs::copy_file(music() / "song.flac", music() / "again.flac");
    const auto a = h.call("reread_track_folder", R"({"trackId":)" + std::to_string(id) + "}");
    ASSERT_TRUE(a.ok) << a.json;
    EXPECT_GT(id_of("again.flac"), 0) << "the folder was read again";
    const auto sent = events();
    // This must stop the test on failure: with fewer than two events, `sent.size() - 2` would wrap
    // round to a huge index. Only the last two are compared, which leaves room for events sent
    // earlier in the scan.
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent[sent.size() - 2], "track:updated " + std::to_string(id));
    EXPECT_EQ(sent.back(), "library:rescanned null");
}

}  // namespace
}  // namespace larkspin::test
