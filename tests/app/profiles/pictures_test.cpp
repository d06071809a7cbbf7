/*
 * Changes profile pictures on real files and rows and checks that the digest in a profile's row is
 * that of the picture on disk. Plain use goes through the commands; the failure tests call
 * profile_avatar directly, because its functions take a FaultHook. The hook is asked at each step
 * of a change: a text makes that step fail with it, and an exception cuts the step's task short.
 * reconcile_rows() is the start-up pass that brings the rows back in line with the files.
 * expect_in_step() is the common test of the end state.
 */
#include "app/profiles/pictures.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>

#include "core/hash/blake3.hpp"
#include "fixture.hpp"
#include "support/log_capture.hpp"
#include "support/png_fixture.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;
using profile_avatar::Step;
using test::Fails;

// Stream-buffer iterators copy every byte, whitespace included. A file that cannot be opened reads
// as an empty string, so callers check that it exists where that matters.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const fs::path& p, const std::string& bytes) {
    // The temporary stream is closed at the end of this statement, so the bytes can be read back
    // as soon as the function returns.
    std::ofstream(p, std::ios::binary) << bytes;
}

class ProfilePictures : public test::ProfilesFixture {
protected:
    void SetUp() override {
        // Must come first: create() needs the state that the base SetUp builds.
        ProfilesFixture::SetUp();
        id = create("Pic");
        ids = std::to_string(id);
        // Kept as strings since they are pasted into JSON arguments. Red is larger than the stored
        // size and blue is smaller, and they differ in colour so that their stored digests differ.
        red = (tmp.path() / "red.png").string();
        blue = (tmp.path() / "blue.png").string();
        write_file(red, test::solid_png(300, 200, {255, 0, 0, 255}));
        write_file(blue, test::solid_png(64, 64, {0, 0, 255, 255}));
    }

    fs::path avatar() const { return state->paths().profile_avatar_path(id); }
    std::optional<std::string> row_hash() { return text("SELECT avatar_hash FROM profile WHERE id = " + ids); }
    // None for a missing file, matching the none that row_hash() gives for NULL, so a profile
    // without a picture also counts as in step.
    std::optional<std::string> file_digest() {
        if (!fs::exists(avatar())) return std::nullopt;
        return blake3::hex(blake3::hash(read_file(avatar())));
    }
    // Names of the set-aside and staged files directly in this profile's folder. A finished
    // change, whether it worked or was undone, must leave none.
    std::vector<std::string> partials() {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(state->paths().profile_dir(id))) {
            const auto name = e.path().filename().string();
            if (name.ends_with(".partial")) out.push_back(name);
        }
        return out;
    }
    // The path goes into the JSON unescaped, so it must not contain quotes or backslashes.
    test::Answer set(const std::string& path) {
        return h.call("set_profile_avatar", R"({"profileId":)" + ids + R"(,"filePath":")" + path + R"("})");
    }
    // Row and file agree, and no set-aside file is left.
    void expect_in_step() {
        EXPECT_EQ(row_hash(), file_digest());
        EXPECT_TRUE(partials().empty());
    }

    std::int64_t id = 0;
    std::string ids, red, blue;
};

TEST_F(ProfilePictures, SetReplaceAndClear) {
    const auto first = set(red);
    ASSERT_TRUE(first.ok) << first.json;
    ASSERT_TRUE(row_hash());
    // The digest is the stored picture's, not the chosen file's.
    EXPECT_NE(row_hash(), blake3::hex(blake3::hash(read_file(red))));
    EXPECT_NE(first.json.find(R"("avatar_hash":")" + *row_hash() + "\""), std::string::npos);
    EXPECT_NE(first.json.find(R"("avatar_path":")" + avatar().string() + "\""), std::string::npos);
    test::PngHeader header;
    ASSERT_TRUE(test::read_png_header(read_file(avatar()), header));
    // Red is 300 by 200, so a width of 256 shows that a resized copy was stored and not the chosen
    // file itself.
    EXPECT_EQ(header.width, 256u);
    expect_in_step();

    // Setting the same picture twice must give the same answer to the byte, which needs the stored
    // encoding, and so its digest, to be repeatable.
    const auto again = set(red);
    EXPECT_EQ(again.json, first.json);

    ASSERT_TRUE(set(blue).ok);
    expect_in_step();
    EXPECT_NE(row_hash(), blake3::hex(blake3::hash(read_file(red))));

    // A clear answers with the changed profile: both the digest and the path turn null, and the
    // file is gone with them.
    const auto cleared = h.call("clear_profile_avatar", R"({"profileId":)" + ids + "}");
    ASSERT_TRUE(cleared.ok) << cleared.json;
    EXPECT_NE(cleared.json.find(R"("avatar_hash":null)"), std::string::npos);
    EXPECT_NE(cleared.json.find(R"("avatar_path":null)"), std::string::npos);
    EXPECT_FALSE(fs::exists(avatar()));
    expect_in_step();
    // Clearing again, with nothing there, succeeds.
    EXPECT_TRUE(h.call("clear_profile_avatar", R"({"profileId":)" + ids + "}").ok);
}

TEST_F(ProfilePictures, RefusedPicturesChangeNothing) {
    // Starts from a stored picture, so that a refusal which dropped or replaced it would be seen
    // in the row and in the file.
    ASSERT_TRUE(set(blue).ok);
    const auto before = row_hash();
    const auto dir = tmp.path();
    write_file(dir / "empty.png", "");
    ASSERT_EQ(::mkfifo((dir / "pipe.png").c_str(), 0600), 0);
    write_file(dir / "picture.bmp", "BM" + std::string(100, '\0'));
    {
        std::ofstream big(dir / "big.png", std::ios::binary);
        // Begins as a real PNG, so the size is the reason for the refusal and not the format.
        // Seeking to 20,999,999 and writing one byte makes the file exactly 21,000,000 bytes long
        // without writing the gap. The inner block closes the stream before the file is used.
        big << test::solid_png(2, 2, {});
        big.seekp(21'000'000 - 1);
        big.put('\0');
    }
    struct Case {
        std::string args, answer;
    };
    const std::vector<Case> cases = {
        {R"({"profileId":)" + ids + R"(,"filePath":")" + (dir / "big.png").string() + "\"}", R"("avatar: too-large")"},
        {R"({"profileId":)" + ids + R"(,"filePath":")" + (dir / "picture.bmp").string() + "\"}",
         R"("avatar: unsupported")"},
        {R"({"profileId":)" + ids + R"(,"filePath":")" + (dir / "empty.png").string() + "\"}",
         R"("avatar: unsupported")"},
        // A named pipe is refused unread instead of waiting for a writer.
        {R"({"profileId":)" + ids + R"(,"filePath":")" + (dir / "pipe.png").string() + "\"}",
         R"("io error: not a regular file")"},
        {R"({"profileId":)" + ids + R"(,"filePath":")" + (dir / "missing.png").string() + "\"}",
         R"x("io error: No such file or directory (os error 2)")x"},
        {R"({"profileId":999,"filePath":")" + red + "\"}", R"("profile not found: id=999")"},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(Fails(h.call("set_profile_avatar", c.args), c.answer));
        EXPECT_EQ(row_hash(), before);
        expect_in_step();
    }
    // The call for the unknown profile was given a good picture, so a folder here would mean that
    // files were written before the profile was looked up.
    EXPECT_FALSE(fs::exists(state->paths().profile_dir(999)));
    EXPECT_TRUE(Fails(h.call("clear_profile_avatar", R"({"profileId":999})"), R"("profile not found: id=999")"));
}

// A failure at each step of a change leaves the old picture with the old row.
TEST_F(ProfilePictures, AFailureAtEachStepLeavesTheOldPicture) {
    struct Case {
        const char* what;
        bool start_with_picture;
        bool clear;  // clear instead of setting the red picture
        // The steps at which the hook reports a failure; all others run for real.
        std::set<Step> failing;
        std::string answer;
    };
    // The prefix of each answer tells which side broke: steps on the row give a database error,
    // steps on files an io error. The cases without a picture check that an undo returns to
    // nothing at all, not to an empty file or a leftover digest.
    const std::vector<Case> cases = {
        {"reading", true, false, {Step::ReadPicture}, "io error: boom"},
        {"staging", true, false, {Step::Stage}, "io error: boom"},
        {"staging, no picture yet", false, false, {Step::Stage}, "io error: boom"},
        {"writing the row", true, false, {Step::WriteRow}, "database error: boom"},
        {"replacing the file", true, false, {Step::Commit}, "io error: boom"},
        {"replacing the file, no picture yet", false, false, {Step::Commit}, "io error: boom"},
        {"moving aside", true, true, {Step::MoveAside}, "io error: boom"},
        {"clearing the row", true, true, {Step::ClearRow}, "database error: boom"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Sets the starting point without a hook. The else branch is needed because the cases
        // share one profile and an earlier one may have left the blue picture.
        if (c.start_with_picture) ASSERT_TRUE(profile_avatar::set_avatar(*state, id, blue));
        else ASSERT_TRUE(profile_avatar::clear_avatar(*state, id));
        const auto row_before = row_hash();
        const auto file_before = file_digest();
        // Called with each step as the change reaches it. The returned text becomes the message of
        // the error, hence `boom` in every answer.
        const profile_avatar::FaultHook fault = [&](Step s) -> std::optional<std::string> {
            if (c.failing.contains(s)) return "boom";
            return std::nullopt;
        };
        auto done = c.clear ? profile_avatar::clear_avatar(*state, id, fault)
                            : profile_avatar::set_avatar(*state, id, red, fault);
        ASSERT_FALSE(done);
        EXPECT_EQ(done.error().to_string(), c.answer);
        // Row and file are each compared with their own earlier state, since expect_in_step()
        // alone would also accept a change that went through in both.
        EXPECT_EQ(row_hash(), row_before);
        EXPECT_EQ(file_digest(), file_before);
        expect_in_step();
    }
}

// What an undo that fails itself, or a step cut short, leaves behind is put right
// by the start-up pass.
TEST_F(ProfilePictures, StartUpRepairsChangesCutShort) {
    struct Case {
        const char* what;
        bool clear;
        std::set<Step> failing;
        const char* throwing;  // a step whose task does not complete
        // Whether the call itself reports success, whatever it leaves behind.
        bool succeeds;
    };
    // Each case stops at a point where row and files can disagree. With Commit and RevertRow
    // failing, the row already holds the digest of red while the file is still blue. With ClearRow
    // and PutBack failing, the row keeps its digest but the picture has been moved aside.
    // DeleteAside fails after the clear has taken effect, so the call succeeds and just the
    // set-aside file is left over.
    const std::vector<Case> cases = {
        {"replace fails and the row cannot be put back", false, {Step::Commit, Step::RevertRow}, nullptr, false},
        {"replace task cut short", false, {}, "commit", false},
        {"clear fails and the file cannot be put back", true, {Step::ClearRow, Step::PutBack}, nullptr, false},
        {"cleared but the old file stays aside", true, {Step::DeleteAside}, nullptr, true},
        {"staging task cut short", false, {}, "stage", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case begins with blue in place, because the repair of the case before may have
        // ended without a picture.
        ASSERT_TRUE(profile_avatar::set_avatar(*state, id, blue));
        const profile_avatar::FaultHook fault = [&](Step s) -> std::optional<std::string> {
            if (c.throwing && ((s == Step::Commit && std::string(c.throwing) == "commit") ||
                               (s == Step::Stage && std::string(c.throwing) == "stage"))) {
                // An exception stands for a task that ends without a result. It must come back as
                // a join error with the exception's text and not escape to the caller.
                throw std::runtime_error("cut short");
            }
            if (c.failing.contains(s)) return "boom";
            return std::nullopt;
        };
        auto done = c.clear ? profile_avatar::clear_avatar(*state, id, fault)
                            : profile_avatar::set_avatar(*state, id, red, fault);
        EXPECT_EQ(static_cast<bool>(done), c.succeeds);
        if (c.throwing) {
            ASSERT_FALSE(done);
            EXPECT_EQ(done.error().to_string(), "avatar task join: task failed: cut short");
        }
        // Run without a hook, as at start-up. Which picture survives is left open; what counts is
        // that row and file agree and no partial file remains.
        ASSERT_TRUE(profile_avatar::reconcile_rows(state->app_pool(), state->paths()));
        expect_in_step();
    }
}

TEST_F(ProfilePictures, StartUpPassFollowsTheFiles) {
    const auto second = create("Second");
    const auto third = create("Third");
    const auto& paths = state->paths();
    ASSERT_TRUE(set(blue).ok);
    const auto digest = *row_hash();
    // id: a file with an upper-case stored digest; second: NULL with a file;
    // third: a digest without a file.
    exec("UPDATE profile SET avatar_hash = upper(avatar_hash) WHERE id = " + ids);
    // The same bytes under another profile, so the pass must work out the same digest for
    // `second`.
    fs::copy_file(avatar(), paths.profile_avatar_path(second));
    exec("UPDATE profile SET avatar_hash = 'ab' WHERE id = " + std::to_string(third));
    // Two forms of leftover that the pass must delete, with and without a part between the
    // picture's name and `.partial`.
    for (const char* name : {"avatar.png.1234.partial", "avatar.png.partial"}) write_file(paths.profile_dir(id) / name, "x");
    // Near misses that must stay: another name, a name that merely begins like the picture's, a
    // different ending, and one with a byte that is not valid UTF-8, which must not make the pass
    // fail either.
    for (const char* name : {"notes.partial", "avatar.pngx.partial", "avatar.png.keep", "avatar.png.\xff.partial"})
        write_file(paths.profile_dir(second) / name, "x");

    ASSERT_TRUE(profile_avatar::reconcile_rows(state->app_pool(), paths));
    // The upper-case digest is rewritten in lower case, the form that the pass computes from the
    // file.
    EXPECT_EQ(row_hash(), digest);
    EXPECT_EQ(text("SELECT avatar_hash FROM profile WHERE id = " + std::to_string(second)), digest);
    EXPECT_EQ(text("SELECT avatar_hash FROM profile WHERE id = " + std::to_string(third)), std::nullopt);
    EXPECT_TRUE(partials().empty());
    for (const char* name : {"notes.partial", "avatar.pngx.partial", "avatar.png.keep", "avatar.png.\xff.partial"})
        EXPECT_TRUE(fs::exists(paths.profile_dir(second) / name)) << name;

    // An "avatar.png" that cannot be read leaves its row as it is.
    fs::remove(paths.profile_avatar_path(second));
    // A directory of that name exists but cannot be read as a file. The pass must not take this
    // for a missing picture and clear the row.
    fs::create_directory(paths.profile_avatar_path(second));
    ASSERT_TRUE(profile_avatar::reconcile_rows(state->app_pool(), paths));
    EXPECT_EQ(text("SELECT avatar_hash FROM profile WHERE id = " + std::to_string(second)), digest);

    // A database failure is reported; the setup step only logs it.
    exec("CREATE TRIGGER t BEFORE UPDATE OF avatar_hash ON profile BEGIN SELECT RAISE(FAIL, 'frozen'); END");
    exec("UPDATE profile SET color_id = 'x'");  // other columns still change
    // Gives the pass a row it has to clear. Without a mismatch it would have nothing to write and
    // the trigger would not fire.
    fs::remove(avatar());
    auto failed = profile_avatar::reconcile_rows(state->app_pool(), paths);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().to_string(), "database error: frozen");
    constexpr std::string_view kRecord =
        "larkspin_lib::startup::setup: profile pictures: could not be checked against their rows";
    auto& logs = test::LogCapture::instance();
    // The capture is one shared instance that may already hold this record, so the test compares
    // with the count before the call. The failed pass changed nothing and the trigger is still
    // there, so reconcile() meets the same failure.
    const auto before = logs.count(kRecord);
    profile_pictures::reconcile(*state);  // logs and returns
    EXPECT_EQ(logs.count(kRecord), before + 1);
}

// The rows are read by column name: a digest stored as a blob fails the pass
// with the database's error, and no row is rewritten from the bytes it holds.
TEST_F(ProfilePictures, StartUpPassFailsOnADigestOfAnotherType) {
    const auto second = std::to_string(create("Second"));
    // SQLite keeps a blob as a blob even in a text column, so the row now holds the bytes of `ab`
    // with the wrong type.
    exec("UPDATE profile SET avatar_hash = CAST('ab' AS BLOB) WHERE id = " + second);
    auto failed = profile_avatar::reconcile_rows(state->app_pool(), state->paths());
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().to_string(),
              "database error: error decoding column \"avatar_hash\": mismatched types; expected TEXT, found BLOB");
    // Still a blob, so the pass stopped at the type error before writing to this row, although the
    // profile has no picture file and its digest would otherwise be cleared.
    EXPECT_EQ(text("SELECT typeof(avatar_hash) FROM profile WHERE id = " + second), "blob");
}

TEST_F(ProfilePictures, StartUpPassWhoseFileTaskDoesNotCompleteChangesNoRow) {
    ASSERT_TRUE(set(blue).ok);
    const auto digest = *row_hash();
    fs::remove(avatar());  // the row would be cleared by a pass that completes
    // The first throws a standard exception, whose text is passed on. The second throws an int,
    // which has no text and must still be caught and reported as unknown.
    const std::pair<std::function<void()>, const char*> cases[] = {
        {[] { throw std::runtime_error("cut short"); }, "avatar task join: task failed: cut short"},
        {[] { throw 42; }, "avatar task join: task failed: unknown exception"},
    };
    for (const auto& [thrower, text] : cases) {
        const profile_avatar::FaultHook fault = [&](Step s) -> std::optional<std::string> {
            // Throws at the file task of the pass alone.
            if (s == Step::Reconcile) thrower();
            return std::nullopt;
        };
        auto failed = profile_avatar::reconcile_rows(state->app_pool(), state->paths(), fault);
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error().to_string(), text);
        // Without the results of the file task the pass cannot know that the picture is missing,
        // so the old digest must stay in the row.
        EXPECT_EQ(row_hash(), digest);
    }
}

}  // namespace
}  // namespace larkspin
