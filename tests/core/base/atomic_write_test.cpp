#include "core/base/atomic_write.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <fstream>
#include <string>
#include <vector>

#include "support/byte_files.hpp"
#include "support/temp_dir.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

std::string text_of(const fs::path& file) {
    const auto bytes = test::read_file(file);
    return {bytes.begin(), bytes.end()};
}

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The counter value in a partial name made for this process ("<stem>.<pid>-<n>...").
std::uint64_t counter_of(const fs::path& partial) {
    const std::string name = partial.filename().string();
    const std::string pid_dash = "." + std::to_string(::getpid()) + "-";
    const auto at = name.find(pid_dash);
    return std::stoull(name.substr(at + pid_dash.size()));
}

TEST(AtomicWrite, PartialNamesKeepTheExtensionLast) {
    struct Case {
        const char* target;
        const char* expected;
    };
    const Case cases[] = {
        {"/d/cover.jpg", "/d/cover.4711-0.jpg.partial"},
        {"/d/a.json", "/d/a.4711-0.json.partial"},
        {"/d/NOTES", "/d/NOTES.4711-0.partial"},
        {"/d/.hidden", "/d/.hidden.4711-0.partial"},
        {"/d/a.tar.gz", "/d/a.tar.4711-0.gz.partial"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(atomic_write::sibling_name(c.target, "4711-0", atomic_write::kPartialSuffix), fs::path(c.expected))
            << c.target;
    }
}

// The writer's process id is read back only from the exact partial shape of the
// target's name, so that a sweep can tell an ended writer's partial from a user's
// file that merely ends in ".partial".
TEST(AtomicWrite, PartialWriterReadsTheIdOnlyFromThePartialShape) {
    struct Case {
        const char* target;
        const char* name;
        std::optional<pid_t> writer;
    };
    const Case cases[] = {
        {"/d/profile.larkspin", "profile.4711-1.larkspin.partial", 4711},
        {"/d/NOTES", "NOTES.12-0.partial", 12},
        {"/d/profile.larkspin", "profile.larkspin.partial", std::nullopt},
        {"/d/profile.larkspin", "x.partial", std::nullopt},
        {"/d/profile.larkspin", "other.4711-1.larkspin.partial", std::nullopt},
        {"/d/profile.larkspin", "profile.abc-1.larkspin.partial", std::nullopt},
        {"/d/profile.larkspin", "profile.4711-.larkspin.partial", std::nullopt},
        {"/d/profile.larkspin", "profile.-1.larkspin.partial", std::nullopt},
        {"/d/profile.larkspin", "profile.4711-1.larkspin.partial.bak", std::nullopt},
        {"/d/profile.larkspin", "profile.99999999999999999999-1.larkspin.partial", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(atomic_write::partial_writer(c.target, c.name), c.writer) << c.name;
    test::TempDir dir;
    const auto made = atomic_write::create_partial(dir.path() / "x.json");
    ASSERT_TRUE(made);
    EXPECT_EQ(atomic_write::partial_writer("x.json", made->path().filename().string()), ::getpid());
}

// Without a target, a name is read as a partial only when some target's partial
// name is exactly that name: the sweep of the program's own folders relies on it.
TEST(AtomicWrite, APartialNameAloneGivesItsTargetAndWriter) {
    struct Case {
        const char* name;
        const char* target;  // nullptr: not a partial name
        pid_t writer;
    };
    const Case cases[] = {
        {"pick.4711-0.jpg.partial", "pick.jpg", 4711},
        {"list.12-2.m3u.partial", "list.m3u", 12},
        {"archive.tar.7-1.gz.partial", "archive.tar.gz", 7},
        {"NOTES.12-0.partial", "NOTES", 12},
        {".credentials.9-3.partial", ".credentials", 9},
        {"pick.jpg.partial", nullptr, 0},
        {"pick.4711-0.jpg.partial.bak", nullptr, 0},
        {"pick.4711.jpg.partial", nullptr, 0},
        {"pick.4711-x.jpg.partial", nullptr, 0},
        {"pick.jpg.4711-0.partial", nullptr, 0},  // "pick.jpg" would be written "pick.<tag>.jpg.partial"
        {".4711-0.partial", nullptr, 0},
        {"4711-0.partial", nullptr, 0},
        {"pick.99999999999999999999-0.jpg.partial", nullptr, 0},
        {"data.db.pre-12.bak.4711.partial", nullptr, 0},
    };
    for (const auto& c : cases) {
        const auto read = atomic_write::read_partial_name(c.name);
        ASSERT_EQ(read.has_value(), c.target != nullptr) << c.name;
        if (!read) continue;
        EXPECT_EQ(read->target_name, c.target) << c.name;
        EXPECT_EQ(read->writer, c.writer) << c.name;
    }
    test::TempDir dir;
    for (const char* target : {"cover.jpg", "README", ".hidden", "a.b.c"}) {
        const auto made = atomic_write::create_partial(dir.path() / target);
        ASSERT_TRUE(made) << target;
        const auto read = atomic_write::read_partial_name(made->path().filename().string());
        ASSERT_TRUE(read) << made->path();
        EXPECT_EQ(read->target_name, target);
        EXPECT_EQ(read->writer, ::getpid());
    }
}

TEST(AtomicWrite, WriteFileCreatesTheFolderAndLeavesOnlyTheTarget) {
    test::TempDir dir;
    const fs::path target = dir.path() / "new" / "deeper" / "a.json";
    ASSERT_TRUE(atomic_write::write_file(target, bytes_of("{\"a\":1}")));
    EXPECT_EQ(test::read_file(target), bytes_of("{\"a\":1}"));
    EXPECT_EQ(names_in(target.parent_path()), std::vector<std::string>{"a.json"});
    ASSERT_TRUE(atomic_write::write_file(target, bytes_of("{}")));
    EXPECT_EQ(test::read_file(target), bytes_of("{}"));
    EXPECT_EQ(names_in(target.parent_path()), std::vector<std::string>{"a.json"});
}

TEST(AtomicWrite, WriteBytesSkipsARegularFileOfTheSameLength) {
    test::TempDir dir;
    const fs::path target = dir.path() / "h.jpg";
    auto first = atomic_write::write_bytes(target, bytes_of("0123456789"));
    ASSERT_TRUE(first);
    EXPECT_TRUE(*first);
    // Same length, other content: left alone, only the length is compared.
    auto second = atomic_write::write_bytes(target, bytes_of("abcdefghij"));
    ASSERT_TRUE(second);
    EXPECT_FALSE(*second);
    EXPECT_EQ(test::read_file(target), bytes_of("0123456789"));
    // Another length replaces it.
    auto third = atomic_write::write_bytes(target, bytes_of("abc"));
    ASSERT_TRUE(third);
    EXPECT_TRUE(*third);
    EXPECT_EQ(test::read_file(target), bytes_of("abc"));
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"h.jpg"});
}

TEST(AtomicWrite, WriteBytesFailsWhenTheFolderCannotBeMade) {
    test::TempDir dir;
    std::ofstream(dir.path() / "file") << "x";
    auto written = atomic_write::write_bytes(dir.path() / "file" / "sub" / "h.jpg", bytes_of("abc"));
    ASSERT_FALSE(written);
    EXPECT_FALSE(written.error().message.empty());
}

TEST(AtomicWrite, AFailedSwapRemovesThePartial) {
    test::TempDir dir;
    // A folder in the target's place cannot be replaced by a file.
    fs::create_directories(dir.path() / "h.jpg" / "inside");
    auto written = atomic_write::write_bytes(dir.path() / "h.jpg", bytes_of("abc"));
    ASSERT_FALSE(written);
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"h.jpg"});
    // The user is shown the system's text; what was done, and where, is for the log.
    EXPECT_EQ(written.error().message, "Is a directory (os error 21)");
    const CoreError shown(CoreError::Io{written.error()});
    EXPECT_EQ(shown.to_string(), "io error: Is a directory (os error 21)");
    EXPECT_EQ(written.error().context, "replacing " + (dir.path() / "h.jpg").string());
    EXPECT_EQ(shown.debug(),
              "Io(\"replacing " + (dir.path() / "h.jpg").string() + ": Is a directory (os error 21)\")");
}

TEST(AtomicWrite, SixteenTakenNamesInARowGiveNoFreePartialName) {
    test::TempDir dir;
    const fs::path target = dir.path() / "cover.jpg";
    auto probe = atomic_write::create_partial(target);
    ASSERT_TRUE(probe);
    const std::uint64_t next = counter_of(probe->path()) + 1;
    // Sixteen names for the partial alone, sixteen more for the write after it.
    for (std::uint64_t n = next; n < next + 32; ++n) {
        const std::string tag = std::to_string(::getpid()) + "-" + std::to_string(n);
        std::ofstream(atomic_write::sibling_name(target, tag, atomic_write::kPartialSuffix)) << "";
    }
    auto refused = atomic_write::create_partial(target);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "no free partial name");
    EXPECT_FALSE(refused.error().code);
    // The write that needed the partial fails with it and leaves the target alone.
    auto written = atomic_write::write_file(target, bytes_of("new"));
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().message, "no free partial name");
    EXPECT_FALSE(fs::exists(target));
}

TEST(AtomicWrite, WriteFileRemovesOnlyPartialsOlderThanADay) {
    test::TempDir dir;
    const auto now = fs::file_time_type::clock::now();
    struct Case {
        const char* name;
        std::chrono::hours age;
        bool stays;
    };
    const Case cases[] = {
        {"cover.1-2.jpg.partial", std::chrono::hours(48), false},
        {"cover.x-2.jpg.partial", std::chrono::hours(48), true},   // not a tag of digits
        {"cover.1-2.jpg.partial.old", std::chrono::hours(48), true},
        {"cover.3-4.jpg.partial", std::chrono::hours(1), true},    // too young
        {"other.1-2.jpg.partial", std::chrono::hours(48), true},   // another target's
        {"cover.jpg.partial", std::chrono::hours(48), true},       // no tag at all
        {"cover.-3.jpg.partial", std::chrono::hours(48), true},    // no process id
        {"cover.12-.jpg.partial", std::chrono::hours(48), true},   // no counter
        {"cover.12-34.jpg.replaced", std::chrono::hours(48), true},
    };
    for (const auto& c : cases) {
        std::ofstream(dir.path() / c.name) << "x";
        fs::last_write_time(dir.path() / c.name, now - c.age);
    }
    ASSERT_TRUE(atomic_write::write_file(dir.path() / "cover.jpg", bytes_of("jpeg")));
    for (const auto& c : cases) EXPECT_EQ(fs::exists(dir.path() / c.name), c.stays) << c.name;
}

// The writer's failure after half its content: the old target stays byte for
// byte, the writer's error comes back unchanged and no partial is left.
TEST(AtomicWrite, WriteWithKeepsTheOldTargetWhenTheWriterFails) {
    test::TempDir dir;
    const fs::path target = dir.path() / "Profile.zip";
    std::ofstream(target) << "old content";
    struct WriterFailed {
        std::string text;
        explicit WriterFailed(std::string t) : text(std::move(t)) {}
        explicit WriterFailed(IoError e) : text("io: " + e.message) {}
    };
    auto failed = atomic_write::write_with<WriterFailed>(target, [](atomic_write::PartialFile& out) -> tl::expected<void, WriterFailed> {
        EXPECT_TRUE(out.write_all(bytes_of("half of the new")));
        return tl::unexpected(WriterFailed(std::string("the writer gave up")));
    });
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().text, "the writer gave up");
    EXPECT_EQ(text_of(target), "old content");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"Profile.zip"});

    auto written = atomic_write::write_with<WriterFailed>(target, [](atomic_write::PartialFile& out) -> tl::expected<void, WriterFailed> {
        EXPECT_GE(out.fd(), 0);
        if (auto w = out.write_all(bytes_of("new content")); !w) return tl::unexpected(WriterFailed(w.error()));
        return {};
    });
    ASSERT_TRUE(written);
    EXPECT_EQ(text_of(target), "new content");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"Profile.zip"});
}

// A folder standing at the target: the rename fails, the error is the
// input/output error converted, and no partial remains.
TEST(AtomicWrite, WriteWithOntoAFolderFailsAndLeavesNoPartial) {
    test::TempDir dir;
    fs::create_directories(dir.path() / "deep" / "export");
    auto failed = atomic_write::write_with<IoError>(dir.path() / "deep" / "export",
                                                    [](atomic_write::PartialFile& out) -> tl::expected<void, IoError> {
                                                        return out.write_all(bytes_of("x"));
                                                    });
    ASSERT_FALSE(failed);
    EXPECT_EQ(names_in(dir.path() / "deep"), std::vector<std::string>{"export"});
    // A missing folder is made first.
    ASSERT_TRUE((atomic_write::write_with<IoError>(dir.path() / "new" / "a" / "f.larkspin",
                                                   [](atomic_write::PartialFile& out) { return out.write_all(bytes_of("y")); })));
    EXPECT_EQ(names_in(dir.path() / "new" / "a"), std::vector<std::string>{"f.larkspin"});
}

}  // namespace
}  // namespace larkspin
