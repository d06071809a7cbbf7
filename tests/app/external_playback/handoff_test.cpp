// Reading a playback handed over by another program: what the file may hold,
// what is refused and why, and which files are deleted after reading.
#include "app/external_playback/handoff.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "support/temp_dir.hpp"

namespace larkspin::external_playback {
namespace {

namespace fs = std::filesystem;
using Kind = HandoffError::Kind;

// The stream is a temporary that closes at the end of the statement, so the text is on file before
// any read that follows. An existing file is replaced.
void write_text(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

// TMPDIR points at a folder of the test while it lives, so that temporary
// hand-over files are made (and deleted) there and nowhere else.
class TempFolderOverride {
public:
    // The old value is copied before setenv, which may invalidate the pointer that getenv
    // returned. An empty optional means that the variable was not set, which differs from being
    // set to an empty text.
    TempFolderOverride() {
        if (const char* old = std::getenv("TMPDIR")) old_ = old;
        ::setenv("TMPDIR", dir_.path().c_str(), 1);
    }
    // This body runs before dir_ is destroyed, so TMPDIR no longer names the folder by the time it
    // goes away.
    ~TempFolderOverride() {
        if (old_) ::setenv("TMPDIR", old_->c_str(), 1);
        else ::unsetenv("TMPDIR");
    }
    const fs::path& path() const { return dir_.path(); }

private:
    test::TempDir dir_;
    std::optional<std::string> old_;
};

struct HandoffRead : ::testing::Test {
    test::TempDir dir;

    // Each call writes over the same file, so a test can read many texts in turn without one
    // affecting the next.
    tl::expected<Handoff, HandoffError> read_text(const std::string& text) {
        const auto file = dir.path() / "handoff.json";
        write_text(file, text);
        return Handoff::read(file);
    }
};

TEST_F(HandoffRead, TheRecordInEitherFormAndWhatItTakesInvalid) {
    struct Case {
        const char* name;
        std::string text;
        std::optional<std::string> refused;  // what the error text holds; none: read
    };
    // The rows that are read must all hold the same record, since the loop compares them with one
    // set of values. In the array form the order is version, paths, index, position, playing. A
    // repeated unknown key such as "from" is skipped, while a repeated known one is refused. 1.0
    // is refused although it is a whole number, and 4294967296 is 2^32, one more than an unsigned
    // 32-bit version can hold.
    const Case cases[] = {
        {"object", R"({"version":1,"paths":["/m/a.flac","/m/b.mp3"],"index":1,"position_ms":1500,"playing":true})",
         std::nullopt},
        {"array of the five values", R"([1,["/m/a.flac","/m/b.mp3"],1,1500,true])", std::nullopt},
        {"other keys skipped, white space after it",
         R"({"from":"x","version":1,"paths":["/m/a.flac","/m/b.mp3"],"from":{"a":1},"index":1,"position_ms":1500,"playing":true}  )" "\n",
         std::nullopt},
        {"a member given twice", R"({"version":1,"paths":[],"index":0,"position_ms":0,"playing":true,"paths":[]})",
         "duplicate field `paths`"},
        {"a missing member", R"({"version":1,"paths":[],"index":0,"position_ms":0})", "missing field `playing`"},
        {"array of four", R"([1,[],0,0])", "invalid length 4"},
        {"array of six", R"([1,[],0,0,true,1])", "invalid length 6"},
        {"a negative integer", R"([1,[],-1,0,true])", "the handoff file is not valid: "},
        {"a fraction", R"([1,[],0,1.0,true])", "the handoff file is not valid: "},
        {"a number as text", R"([1,[],"0",0,true])", "the handoff file is not valid: "},
        {"a version beyond 32 bits", R"([4294967296,[],0,0,true])", "the handoff file is not valid: "},
        {"a path that is not text", R"([1,[7],0,0,true])", "the handoff file is not valid: "},
        {"something after the record", R"([1,[],0,0,true] [])", "the handoff file is not valid: "},
        {"not JSON", "version=1", "the handoff file is not valid: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = read_text(c.text);
        if (!c.refused) {
            // A failed ASSERT leaves the whole test, so the rows after it do not run; the trace
            // names the row that stopped it.
            ASSERT_TRUE(read) << read.error().text();
            EXPECT_EQ(read->version, 1U);
            EXPECT_EQ(read->paths, (std::vector<std::string>{"/m/a.flac", "/m/b.mp3"}));
            EXPECT_EQ(read->index, 1U);
            EXPECT_EQ(read->position_ms, 1500U);
            EXPECT_TRUE(read->playing);
            continue;
        }
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().kind, Kind::Invalid);
        // Only a part of the message is compared, because for many rows the table gives just the
        // fixed beginning and leaves the decoder's detail open.
        EXPECT_NE(read.error().text().find(*c.refused), std::string::npos) << read.error().text();
    }
}

TEST_F(HandoffRead, FormatsUpToOneAreReadANewerOneIsNamed) {
    ASSERT_TRUE(read_text(R"([0,[],18446744073709551615,0,false])"));
    // The index is 2^64 - 1, the largest unsigned 64-bit value, next to an empty path list:
    // reading keeps it as it stands and does not check it against the number of paths.
    EXPECT_EQ(read_text(R"([0,[],18446744073709551615,0,false])")->index, 18446744073709551615ULL);
    ASSERT_TRUE(read_text(R"([1,[],0,0,false])"));
    const auto newer = read_text(R"([2,[],0,0,false])");
    ASSERT_FALSE(newer);
    EXPECT_EQ(newer.error().kind, Kind::TooNew);
    EXPECT_EQ(newer.error().text(), "the handoff is format 2, newer than this Larkspin reads (1)");
}

TEST_F(HandoffRead, OnlyTheFirstFiveThousandPathsAreKept) {
    std::string text = R"({"version":1,"index":0,"position_ms":0,"playing":true,"paths":[)";
    // A comma goes before every entry but the first: 0 adds "/m/0.flac" and 1 adds ,"/m/1.flac".
    // Surplus paths are dropped rather than making the record invalid, so the last one kept is
    // number 4999.
    for (int i = 0; i < 6000; ++i) text += (i ? ",\"/m/" : "\"/m/") + std::to_string(i) + ".flac\"";
    text += "]}";
    const auto read = read_text(text);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->paths.size(), 5000U);
    EXPECT_EQ(read->paths.back(), "/m/4999.flac");
}

TEST_F(HandoffRead, TheSizeLimitIsExactAndALargerFileIsNotDecoded) {
    // A valid record padded with white space to exactly the limit is read.
    std::string record = R"([1,["/m/a.flac"],0,0,true])";
    // The record is 26 bytes long, so 8388582 spaces bring the text to 8388608 bytes, which is 8 *
    // 1024 * 1024. White space after a record is allowed, so only the size is put to the test.
    std::string text = record + std::string(kHandoffMaxBytes - record.size(), ' ');
    ASSERT_EQ(text.size(), 8388608U);
    ASSERT_TRUE(read_text(text));
    // One byte more is refused before decoding: the bytes are not JSON at all.
    const auto larger = read_text(std::string(kHandoffMaxBytes + 1, 'x'));
    ASSERT_FALSE(larger);
    // Had the text been decoded, the kind would be Invalid, as for other text that is not JSON;
    // TooLarge shows that the size was judged first.
    EXPECT_EQ(larger.error().kind, Kind::TooLarge);
    EXPECT_EQ(larger.error().text(), "the handoff file is larger than 8388608 bytes");
}

TEST_F(HandoffRead, OnlyARegularFileIsOpened) {
    const auto real = dir.path() / "real.json";
    write_text(real, R"([1,[],0,0,true])");
    const auto link = dir.path() / "link.json";
    // The link leads to a valid record that is read under its own path at the end of the test, so
    // the refusal can only come from the link itself.
    fs::create_symlink(real, link);
    const auto folder = dir.path() / "folder.json";
    fs::create_directory(folder);
    const auto fifo = dir.path() / "fifo.json";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    // A FIFO without a writer would block a plain open forever; it is refused.
    for (const auto& refused : {link, folder, fifo}) {
        SCOPED_TRACE(refused.filename().string());
        const auto read = Handoff::read(refused);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().kind, Kind::Io);
        EXPECT_EQ(read.error().text(), "reading the handoff file: not a regular file");
    }
    const auto missing = Handoff::read(dir.path() / "missing.json");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().text(), "reading the handoff file: No such file or directory");
    EXPECT_TRUE(Handoff::read(real));
}

TEST(HandoffTempFile, OnlyHandOverFilesDirectlyInTheTemporaryFolderAreDeleted) {
    // The override has to exist before the table is built, since the rows take their paths from
    // its folder.
    TempFolderOverride tmp;
    test::TempDir elsewhere;
    fs::create_directory(tmp.path() / "sub");
    const std::string valid = R"([1,["/m/a.flac"],0,0,true])";
    struct Case {
        fs::path file;
        std::string text;
        bool deleted;
    };
    // The same file name appears in the temporary folder, in its subfolder and in an unrelated
    // folder, so that only the place differs. Prefix and extension are compared with regard to
    // case. A record that is invalid or too new is deleted like a valid one, so deletion does not
    // depend on the outcome of the read.
    const Case cases[] = {
        {tmp.path() / "larkspin-handoff-7.json", valid, true},
        {tmp.path() / "larkspin-handoff-8.json", "not json", true},  // invalid, deleted all the same
        {tmp.path() / "larkspin-handoff-9.json", R"([2,[],0,0,true])", true},
        {tmp.path() / "larkspin-handoff-7.JSON", valid, false},
        {tmp.path() / "larkspin-handoff-7.json.txt", valid, false},
        {tmp.path() / "Larkspin-handoff-7.json", valid, false},
        {tmp.path() / "sub" / "larkspin-handoff-7.json", valid, false},
        {elsewhere.path() / "larkspin-handoff-7.json", valid, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.string());
        write_text(c.file, c.text);
        (void)Handoff::read(c.file);
        EXPECT_EQ(!fs::exists(c.file), c.deleted);
    }
    // Decided on the path's text: the same folder written another way counts.
    EXPECT_TRUE(is_handoff_temp_file(tmp.path() / "." / "larkspin-handoff-1.json"));
    // The part between the prefix and the extension may be empty, and a doubled slash does not
    // matter. A bare file name, as in the next check, names no folder and does not count.
    EXPECT_TRUE(is_handoff_temp_file(fs::path(tmp.path().string() + "/") / "larkspin-handoff-.json"));
    EXPECT_FALSE(is_handoff_temp_file("larkspin-handoff-1.json"));
}

}  // namespace
}  // namespace larkspin::external_playback
