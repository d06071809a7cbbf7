// Reading share files for the scan through the walk's extraction context, over a
// transport that serves files the test made and counts what it is asked: the
// head and tail fetched ahead, the listing's facts, the failures that never reach
// the share, a file listed from its audio stream without asking the share again,
// and one cover lookup for a whole folder.
#include "app/scan/share_walk.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "app/netlib/live_source.hpp"
#include "app/netlib/network_reader.hpp"
#include "core/netlib/smb_backend.hpp"
#include "core/scanner/extract/file_hash.hpp"
#include "core/scanner/extract/local_file.hpp"
#include "support/byte_files.hpp"
#include "support/damaged_m4a.hpp"
#include "support/fake_network_backend.hpp"
#include "support/id3v2_tags.hpp"
#include "support/log_capture.hpp"
#include "support/smbd_peer.hpp"
#include "support/temp_dir.hpp"
#include "support/tool_output.hpp"

namespace larkspin::netlib_scan {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using scanner::extract::ListedFacts;

// The length of the head and of the tail that are fetched ahead. A file of up to twice this size
// comes in one request.
constexpr std::uint64_t kMiB = 1'048'576;

// Bytes that depend on their position. The i / 251 term breaks the 256-byte period that i * 7
// alone would have: byte 0 is 0 and byte 256 is 1. A read from a wrong offset thus yields other
// bytes and another fingerprint.
Bytes pattern(std::size_t n, std::uint8_t salt = 0) {
    Bytes out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>((i * 7 + i / 251 + salt) & 0xff);
    return out;
}

// The file that ffmpeg makes from the lavfi `input` with `options`, without tags.
Bytes made(const fs::path& dir, const std::string& name, const std::string& input, std::vector<std::string> options) {
    const fs::path out = dir / name;
    std::vector<std::string> argv{"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", input, "-map_metadata", "-1"};
    // The caller's options follow "-map_metadata -1", so they can still set a tag of their own, as
    // the real-share test does with its title.
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(out.string());
    test::tool_output(argv);
    return test::read_file(out);
}

// One second of tone.
Bytes tone(const fs::path& dir, const std::string& name, std::vector<std::string> options) {
    return made(dir, name, "sine=duration=1", std::move(options));
}

// The walk under test talks to a fake backend whose callbacks serve an in-memory map. A test puts
// files on the share, extracts them by locator and then looks at the recorded requests.
struct ShareExtractTest : ::testing::Test {
    std::shared_ptr<test::FakeNetworkBackend> backend = std::make_shared<test::FakeNetworkBackend>();
    std::shared_ptr<NetworkWalk> walk = std::make_shared<NetworkWalk>();
    test::TempDir tmp;
    fs::path artwork = tmp.path() / "artwork";
    scanner::extract::ScanStats stats;

    // The backend's callbacks and the fixture's helpers both use this state, and each of them
    // takes the lock first.
    struct Served {
        std::mutex lock;
        std::map<std::string, Bytes> files;
        std::vector<std::tuple<std::string, std::uint64_t, std::uint64_t>> reads;
    };
    std::shared_ptr<Served> served = std::make_shared<Served>();

    void SetUp() override {
        fs::create_directories(artwork);
        walk->source = std::make_shared<netlib::LiveNetworkSource>("nas", "NAS", backend);
        walk->source_id = "nas";
        // The callback holds its own shared_ptr to the state instead of a pointer to the fixture,
        // so the state lives as long as the backend can still call it.
        backend->on_read = [served = served](std::string_view path, std::uint64_t offset, std::uint64_t count) {
            std::lock_guard guard(served->lock);
            // Recorded before the lookup, so a request for a missing file counts as traffic too.
            served->reads.emplace_back(std::string(path), offset, count);
            const auto found = served->files.find(std::string(path));
            if (found == served->files.end()) return netlib::NetResult<Bytes>(tl::unexpected(netlib::NetError::not_found()));
            const Bytes& file = found->second;
            // Both ends are clamped to the file: 200 bytes asked at offset 900 of a 1000-byte file
            // give bytes 900 to 999, and an offset past the end gives an empty result rather than
            // an error.
            const auto from = std::min<std::uint64_t>(offset, file.size());
            const auto to = std::min<std::uint64_t>(from + count, file.size());
            return netlib::NetResult<Bytes>(Bytes(file.begin() + from, file.begin() + to));
        };
        // Not entered in `reads`; the backend's own `stats` counter covers these calls. The
        // modification time is 0 here, so a record with another time must have taken it from the
        // listing.
        backend->on_stat = [served = served](std::string_view path) -> netlib::NetResult<netlib::RemoteEntry> {
            std::lock_guard guard(served->lock);
            const auto found = served->files.find(std::string(path));
            if (found == served->files.end()) return tl::unexpected(netlib::NetError::not_found());
            return netlib::RemoteEntry{std::string(path), found->second.size(), 0, false};
        };
    }

    // Puts `bytes` on the share at `path` and in the walk's listing.
    std::string put(const std::string& path, Bytes bytes, std::int64_t modified = 1'700'000'000'000) {
        const std::string locator = "lsnet://nas/" + path;
        // The listing is keyed by the full locator, the served files by the path within the share.
        // The size is taken here because the bytes are moved away below.
        walk->facts[locator] = ListedFacts{bytes.size(), modified};
        std::lock_guard guard(served->lock);
        served->files[path] = std::move(bytes);
        return locator;
    }
    std::vector<std::tuple<std::string, std::uint64_t, std::uint64_t>> reads() {
        std::lock_guard guard(served->lock);
        // Returns a copy, so the caller can go through it without holding the lock.
        return served->reads;
    }
    void forget_reads() {
        std::lock_guard guard(served->lock);
        served->reads.clear();
    }
    tl::expected<scanner::extract::ExtractedTrack, std::string> extract(const std::string& locator) {
        // A new context for each call, over the same walk. What is to be remembered between files,
        // such as a folder's cover, therefore has to outlive a single context.
        const auto context = share_scan_context(walk, artwork);
        return scanner::extract::read_network_file(locator, context, artwork, stats);
    }
};

TEST_F(ShareExtractTest, ThePrefetchIsTheFingerprintsBytesInAtMostTwoRequests) {
    struct Case {
        std::uint64_t size;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> fetched;
    };
    // Up to 2 MiB the whole file is one request, and an empty file needs none. One byte more
    // splits it into head and tail: at 2 MiB + 1 the tail starts at size - 1 MiB = 1 MiB + 1, and
    // the single byte at offset 1 MiB is never fetched. At 5 MiB + 3 the tail starts at 4 MiB + 3.
    const Case cases[] = {
        {0, {}},
        {1000, {{0, 1000}}},
        {2 * kMiB, {{0, 2 * kMiB}}},
        {2 * kMiB + 1, {{0, kMiB}, {kMiB + 1, kMiB}}},
        {5 * kMiB + 3, {{0, kMiB}, {4 * kMiB + 3, kMiB}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const std::string path = "Rock/" + std::to_string(c.size) + ".bin";
        put(path, pattern(c.size));
        const fs::path local = tmp.path() / (std::to_string(c.size) + ".bin");
        test::write_file(local, pattern(c.size));
        forget_reads();

        auto reader = netlib::open_prefetched(walk->source, path, c.size);
        ASSERT_TRUE(reader) << reader.error().display();
        std::vector<std::pair<std::uint64_t, std::uint64_t>> asked;
        for (const auto& [p, offset, count] : reads()) asked.emplace_back(offset, count);
        EXPECT_EQ(asked, c.fetched);
        std::vector<std::pair<std::uint64_t, std::uint64_t>> kept;
        // The ranges the reader holds must be the ones it asked for, offset and length alike.
        for (const auto& range : (*reader)->ranges()) kept.emplace_back(range.offset, range.bytes.size());
        EXPECT_EQ(kept, c.fetched) << "what was fetched is kept for the reads";

        // The fingerprint needs nothing more and equals a local copy's.
        const auto hash = scanner::extract::quick_reader_hash(**reader, c.size);
        ASSERT_TRUE(hash) << hash.error().display();
        // The request count has not moved since the open, so the fingerprint was computed from the
        // kept ranges alone.
        EXPECT_EQ(reads().size(), c.fetched.size());
        const auto local_hash = scanner::extract::quick_file_hash(local);
        ASSERT_TRUE(local_hash);
        EXPECT_EQ(*hash, *local_hash);
    }
}

// The extraction opens its readers through the scan's context: the head and the
// tail fetched, and a text that is no locator refused before the share is asked.
TEST_F(ShareExtractTest, TheNetworkReaderOpensThroughTheScanContext) {
    // The smallest size with a head and a tail that do not meet, so exactly two requests are
    // expected.
    const std::uint64_t size = 2 * kMiB + 1;
    const std::string locator = put("Rock/long.bin", pattern(size));
    const fs::path local = tmp.path() / "long.bin";
    test::write_file(local, pattern(size));
    forget_reads();
    const auto context = share_scan_context(walk, artwork);

    auto reader = scanner::extract::open_network_reader(context, locator, size);
    ASSERT_TRUE(reader) << reader.error();
    EXPECT_EQ(reads().size(), 2u);
    const auto hash = scanner::extract::quick_reader_hash(**reader, size);
    ASSERT_TRUE(hash) << hash.error().display();
    EXPECT_EQ(reads().size(), 2u);
    EXPECT_EQ(*hash, *scanner::extract::quick_file_hash(local));

    // An ordinary local path. The refusal comes from the text itself, and the unchanged request
    // count below shows that the share was not asked.
    const auto refused = scanner::extract::open_network_reader(context, "/music/Rock/long.bin", size);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "not a locator");
    EXPECT_EQ(reads().size(), 2u);
}

TEST_F(ShareExtractTest, AFailedFetchFailsTheOpenWithTheSharesError) {
    // Listed but not served, as when a file vanishes between the listing and its extraction.
    walk->facts["lsnet://nas/Rock/gone.flac"] = ListedFacts{4000, 0};
    const auto record = extract("lsnet://nas/Rock/gone.flac");
    ASSERT_FALSE(record);
    EXPECT_TRUE(record.error().starts_with("read: ")) << record.error();
    // "read: " is six characters long, so a longer text means that the share's own error follows
    // the prefix.
    EXPECT_GT(record.error().size(), 6u);
}

TEST_F(ShareExtractTest, WhatIsNotAListedLocatorNeverReachesTheShare) {
    put("Rock/a.flac", pattern(100));
    struct Case {
        fs::path locator;
        const char* error;
    };
    // The first locator holds the byte 0xff, which cannot occur in UTF-8. The second was never
    // listed. The third differs from the listed file only in the case of "Rock", so the lookup is
    // case-sensitive.
    const Case cases[] = {
        {fs::path("lsnet://nas/Rock/\xff.flac"), "not a locator"},
        {fs::path("lsnet://nas/Rock/b.flac"), "not in the listing"},
        {fs::path("lsnet://nas/rock/a.flac"), "not in the listing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locator.native());
        const auto context = share_scan_context(walk, artwork);
        const auto record = scanner::extract::read_network_file(c.locator, context, artwork, stats);
        ASSERT_FALSE(record);
        EXPECT_EQ(record.error(), c.error);
    }
    // The file is still on the share, yet without its listing entry it is refused: the listing
    // decides what may be read.
    walk->facts.clear();
    EXPECT_EQ(extract("lsnet://nas/Rock/a.flac").error(), "not in the listing");
    EXPECT_TRUE(reads().empty());
    // No time was booked for hashing, so the refusals came before any fingerprint work.
    EXPECT_EQ(stats.hash_us.load(), 0u);
}

TEST_F(ShareExtractTest, ATaggedFileTakesItsFactsFromTheListingAndItsCoverFromTheFolderOnce) {
    // The file is made without tags, which is why the titles expected below are the file names,
    // "t0" to "t19".
    const Bytes flac = tone(tmp.path(), "a.flac", {"-ac", "2"});
    const Bytes cover = made(tmp.path(), "cover.png", "color=red:size=8x8", {"-frames:v", "1"});
    std::vector<std::string> locators;
    // Each file gets its own listed time, from 1234 to 1253, so a record that took its time from
    // the share or from another file would show.
    for (int i = 0; i < 20; ++i) locators.push_back(put("Rock/t" + std::to_string(i) + ".flac", flac, 1234 + i));
    put("Rock/cover.png", cover);
    // The walk has already noted which cover files the folder holds, keyed by the folder's path on
    // the share.
    walk->covers["Rock"] = {CoverFile{"cover.png", cover.size(), 0}};
    forget_reads();

    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        const auto record = extract(locators[static_cast<std::size_t>(i)]);
        ASSERT_TRUE(record) << record.error();
        EXPECT_EQ(record->file_path, locators[static_cast<std::size_t>(i)]);
        EXPECT_EQ(record->file_size, flac.size());
        EXPECT_EQ(record->file_modified, 1234 + i);
        EXPECT_EQ(record->title, "t" + std::to_string(i));
        EXPECT_EQ(record->codec, "FLAC");
        EXPECT_EQ(record->channels, 2u);
        EXPECT_FALSE(record->tags_unreadable);
        ASSERT_TRUE(record->artwork);
        EXPECT_EQ(record->artwork->source, scanner::ArtworkSource::Folder);
        // The cover is stored under its hash and format in the artwork folder, ready to use when
        // the record is returned.
        EXPECT_TRUE(fs::exists(artwork / (record->artwork->hash + "." + record->artwork->format)));
    }
    std::size_t cover_reads = 0;
    for (const auto& [path, offset, count] : reads()) cover_reads += path == "Rock/cover.png" ? 1 : 0;
    EXPECT_EQ(cover_reads, 1u) << "one folder, one lookup";
    // One stat call in total for twenty tracks and their cover: sizes and times of the tracks come
    // from the listing.
    EXPECT_EQ(backend->stats.load(), 1);
    EXPECT_GT(stats.hash_us.load() + stats.tag_us.load(), 0u);
}

TEST_F(ShareExtractTest, UnreadableTagsListTheFileFromTheStreamWithoutFetchingItAgain) {
    // Its first "ilst" item is malformed; its audio atoms are whole.
    const std::string locator =
        put("Rock/broken.m4a", test::read_file(test::damaged_m4a_folder() / "damaged_aac_ilst_seven.m4a"));
    forget_reads();
    const std::string warning =
        "larkspin_lib::commands::scan::extract: tags unreadable; listing the file from its audio stream";
    // The capture is shared with other tests, so the check below expects exactly one more warning
    // than before.
    const std::size_t warned = test::LogCapture::instance().count(warning);

    const auto record = extract(locator);
    ASSERT_TRUE(record) << record.error();
    EXPECT_TRUE(record->tags_unreadable);
    EXPECT_TRUE(record->title_from_filename);
    EXPECT_EQ(record->title, "broken");
    // The stream lasts about three seconds. A window of 100 ms on either side leaves room for
    // codec padding.
    EXPECT_GT(record->duration_ms, 2900u);
    EXPECT_LT(record->duration_ms, 3100u);
    EXPECT_FALSE(record->extra_tags);
    // The file is small enough for one prefetch; the probe reads what it holds.
    EXPECT_EQ(reads().size(), 1u);

    const std::string log = test::LogCapture::instance().text();
    EXPECT_EQ(test::LogCapture::instance().count(warning), warned + 1);
    // The last occurrence is the one this test caused, since earlier tests may have logged the
    // same message.
    const auto line_at = log.rfind(warning);
    const std::string line = log.substr(line_at, log.find('\n', line_at) - line_at);
    // The line has to give the reason for the failure but must not carry the file's path as a
    // field.
    EXPECT_NE(line.find("error="), std::string::npos) << line;
    EXPECT_EQ(line.find("path="), std::string::npos) << line;
}

// Legacy GBK text in Latin-1 frames: the title gets the repaired text, the custom
// tags what the share's file holds, without asking the share again.
TEST_F(ShareExtractTest, CustomTagsAreReadFromTheSharesBytesAsTheyAre) {
    namespace id3 = test::id3v2;
    // Each character is two bytes in GBK. Written into a Latin-1 frame, they would read as
    // fourteen accented letters and signs instead of seven characters.
    const std::string title = "\xd6\xd0\xce\xc4\xb8\xe8\xc7\xfa\xb5\xc4\xb1\xea\xcc\xe2";  // 中文歌曲的标题
    const std::string note = "\xd0\xc4\xc7\xe9\xba\xdc\xba\xc3";                                  // 心情很好
    std::string note_as_read;  // each byte as the character of that number
    for (const unsigned char c : note) {
        // The two-byte UTF-8 form of U+0080 to U+00FF: 0xD0 becomes 0xC3 0x90. It holds because
        // every byte of `note` is 0x80 or above; an ASCII byte would need to stay a single byte.
        note_as_read.push_back(static_cast<char>(0xC0 | (c >> 6)));
        note_as_read.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
    // A TXXX frame holds a description and a value with a zero byte between them. The text is
    // built as a std::string so that this zero does not end it early.
    Bytes bytes = id3::tag(3, 0, id3::concat({id3::frame(3, "TIT2", id3::text_content(title)),
                                              id3::frame(3, "TXXX", id3::text_content(std::string("RIP NOTE") + '\0' + note))}));
    // Version 0 keeps ffmpeg from writing an ID3v2 tag of its own, so the hand-made one put in
    // front of the audio is the only one in the file.
    const Bytes audio = tone(tmp.path(), "a.mp3", {"-c:a", "libmp3lame", "-id3v2_version", "0"});
    bytes.insert(bytes.end(), audio.begin(), audio.end());
    const std::string locator = put("Rock/legacy.mp3", std::move(bytes));
    forget_reads();

    const auto record = extract(locator);
    ASSERT_TRUE(record) << record.error();
    EXPECT_EQ(record->title, "中文歌曲的标题");
    ASSERT_TRUE(record->extra_tags);
    // The title was repaired to Chinese, but the custom tag keeps the Latin-1 reading: the repair
    // must not reach into tags that are kept as found.
    EXPECT_EQ(*record->extra_tags, (std::vector<std::pair<std::string, std::string>>{{"RIP NOTE", note_as_read}}));
    EXPECT_EQ(reads().size(), 1u) << "the prefetch serves the whole file";
}

TEST_F(ShareExtractTest, AnOggSpeexFileIsRefusedByName) {
    // ffmpeg chooses the Ogg container from the local name "voice.ogg"; on the share the same
    // bytes are called .spx.
    const std::string locator = put("Rock/voice.spx", tone(tmp.path(), "voice.ogg", {"-ar", "16000", "-c:a", "libspeex"}));
    const auto record = extract(locator);
    ASSERT_FALSE(record);
    EXPECT_EQ(record.error(), "this build cannot decode Speex");
}

// The same reads over a real smbd on 127.0.0.1: a tagged file above the
// prefetch limit, whose fingerprint and tags equal its local copy's.
TEST(ShareExtractSmb, AFileOnARealShareReadsLikeItsLocalCopy) {
    // Stands outside the fixture because the backend here is a real SMB client, so requests are
    // not recorded and only the results are compared.
    test::TempDir tmp;
    const fs::path music = tmp.path() / "music";
    fs::create_directories(music / "Rock");
    // Thirteen seconds of uncompressed stereo: above 2 MiB, so head and tail are fetched apart.
    made(music / "Rock", "a.wav", "sine=duration=13", {"-ac", "2", "-metadata", "title=Alpha"});
    const fs::path local = music / "Rock" / "a.wav";
    // 13 s at 44,100 samples, two channels and two bytes each are 2,293,200 bytes, just above the
    // limit of 2,097,152. A shorter tone could fall below it and test the single-request path
    // instead.
    ASSERT_GT(fs::file_size(local), 2 * kMiB);
    // The share's root is the music folder itself, so the file's path on the share is
    // "Rock/a.wav", as the locator below has it.
    test::SmbdPeer peer(tmp.path() / "smbd", {{"music", music, false}}, "Secret-1");
    ASSERT_TRUE(peer.running()) << peer.failure();
    auto backend = netlib::SmbBackend::create(peer.endpoint(), "music", peer.user(), peer.password());
    ASSERT_TRUE(backend) << backend.error().display();

    auto walk = std::make_shared<NetworkWalk>();
    walk->source = std::make_shared<netlib::LiveNetworkSource>(
        "nas", "NAS", std::shared_ptr<netlib::NetworkBackend>(std::move(*backend)));
    walk->source_id = "nas";
    // The size has to be the real one, because the place of the tail is worked out from it. The
    // time 42 is deliberately unlike the file's own, so finding it in the record shows that it
    // came from the listing.
    walk->facts["lsnet://nas/Rock/a.wav"] = ListedFacts{fs::file_size(local), 42};
    const fs::path artwork = tmp.path() / "artwork";
    fs::create_directories(artwork);
    scanner::extract::ScanStats stats;

    const auto context = share_scan_context(walk, artwork);
    const auto shared = scanner::extract::read_network_file("lsnet://nas/Rock/a.wav", context, artwork, stats);
    ASSERT_TRUE(shared) << shared.error();
    const auto own = scanner::extract::read_local_file(local, artwork, stats);
    ASSERT_TRUE(own) << own.error();
    // The share's copy was hashed from a separately fetched head and tail, the local one from
    // disk. Equal hashes let the same file be recognised whichever way it was read.
    EXPECT_EQ(shared->file_hash, own->file_hash);
    EXPECT_EQ(shared->title, "Alpha");
    EXPECT_EQ(shared->title, own->title);
    EXPECT_EQ(shared->codec, own->codec);
    EXPECT_EQ(shared->duration_ms, own->duration_ms);
    EXPECT_EQ(shared->file_modified, 42);
    EXPECT_EQ(shared->file_path, "lsnet://nas/Rock/a.wav");
}

}  // namespace
}  // namespace larkspin::netlib_scan
