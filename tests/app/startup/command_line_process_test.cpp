// The `larkspin` command line explains itself, as a user first meets it: help
// and the version answer at once without starting the player or reaching a
// running one, a line the program cannot act on is refused the same way, `larkspin
// call` tells its outcomes apart by status, and it lists the commands of the
// program's own table, or one of them in full, with no player running.
#include <gtest/gtest.h>

#include <elf.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/commands/command_groups.hpp"
#include "app/dispatch/command_table.hpp"
#include "support/program.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Far more than the front needs and far less than a start of the player.
constexpr auto kAtOnce = 5s;

struct CommandLine : ::testing::Test {
    test::TempDir dir;

    test::RunResult front(const std::vector<std::string>& args, std::chrono::milliseconds limit = kAtOnce) {
        auto launch = test::program_launch(dir.path());
        launch.argv.insert(launch.argv.end(), args.begin(), args.end());
        launch.out = dir.path() / "front.out.txt";
        launch.err = dir.path() / "front.err.txt";
        return test::run(launch, limit);
    }

    // Nothing of the player was started: it makes its data folder first thing.
    bool player_never_started() const { return !fs::exists(dir.path() / "data"); }
    // `larkspin call <command> -` with the file `from` as its standard input.
    test::RunResult call_with_input(const std::string& command, const fs::path& from) {
        test::Launch launch;
        launch.argv = {test::larkspin_binary().string(), "call", command, "-"};
        launch.env = test::program_env(dir.path());
        launch.out = dir.path() / "call.out.txt";
        launch.err = dir.path() / "call.err.txt";
        launch.in = from;
        return test::run(launch);
    }
};

// The shared libraries an executable asks the dynamic loader for (none for a
// static one), read from its dynamic section.
std::vector<std::string> needed_libraries(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    auto read_at = [&](std::uint64_t offset, std::size_t size) {
        std::string bytes(size, '\0');
        in.seekg(static_cast<std::streamoff>(offset));
        in.read(bytes.data(), static_cast<std::streamsize>(size));
        return bytes;
    };
    Elf64_Ehdr header{};
    std::memcpy(&header, read_at(0, sizeof header).data(), sizeof header);
    std::vector<Elf64_Phdr> segments(header.e_phnum);
    std::memcpy(segments.data(), read_at(header.e_phoff, segments.size() * sizeof(Elf64_Phdr)).data(),
                segments.size() * sizeof(Elf64_Phdr));
    // A virtual address as an offset in the file.
    auto offset_of = [&](std::uint64_t address) -> std::uint64_t {
        for (const auto& p : segments)
            if (p.p_type == PT_LOAD && address >= p.p_vaddr && address < p.p_vaddr + p.p_filesz)
                return address - p.p_vaddr + p.p_offset;
        return 0;
    };
    std::vector<std::string> needed;
    for (const auto& p : segments) {
        if (p.p_type != PT_DYNAMIC) continue;
        std::vector<Elf64_Dyn> entries(p.p_filesz / sizeof(Elf64_Dyn));
        std::memcpy(entries.data(), read_at(p.p_offset, entries.size() * sizeof(Elf64_Dyn)).data(),
                    entries.size() * sizeof(Elf64_Dyn));
        std::uint64_t strings = 0;
        std::size_t strings_size = 0;
        for (const auto& entry : entries) {
            if (entry.d_tag == DT_STRTAB) strings = offset_of(entry.d_un.d_ptr);
            if (entry.d_tag == DT_STRSZ) strings_size = entry.d_un.d_val;
        }
        const auto names = read_at(strings, strings_size);
        for (const auto& entry : entries)
            if (entry.d_tag == DT_NEEDED) needed.emplace_back(names.c_str() + entry.d_un.d_val);
    }
    return needed;
}

// A script's call pays for every library the command loads: it loads the C and
// C++ runtimes at most (and a sanitizer's), never one of the program's.
TEST_F(CommandLine, TheCommandLoadsNoneOfTheProgramsLibraries) {
    const std::set<std::string> runtime = {"libc.so.6", "libm.so.6", "libstdc++.so.6", "libgcc_s.so.1"};
    for (const auto& library : needed_libraries(test::larkspin_binary()))
        EXPECT_TRUE(runtime.contains(library) || library.find("san.so") != std::string::npos) << library;
    // The reader finds what the full program asks for.
    const auto program = needed_libraries(test::larkspin_binary().parent_path() / "larkspin-program");
    EXPECT_NE(std::find(program.begin(), program.end(), "libsqlite3.so.0"), program.end());
}

TEST_F(CommandLine, HelpAndVersionAnswerAtOnceWithoutAnInstance) {
    const std::vector<std::string> asks_help[] = {{"--help"}, {"-h"}, {"--safe-mode", "--help"}};
    for (const auto& args : asks_help) {
        const auto answer = front(args);
        EXPECT_EQ(answer.status, 0) << args.back() << "\n" << answer.err;
        EXPECT_TRUE(answer.out.starts_with("usage: larkspin")) << answer.out;
        EXPECT_NE(answer.out.find("larkspin call --list"), std::string::npos) << answer.out;
        EXPECT_NE(answer.out.find("larkspin call <command> --help"), std::string::npos) << answer.out;
    }
    const auto version = front({"--version"});
    EXPECT_EQ(version.status, 0) << version.err;
    EXPECT_TRUE(std::regex_match(version.out, std::regex("larkspin [0-9]+\\.[0-9]+\\.[0-9]+"))) << version.out;
    EXPECT_TRUE(player_never_started());
}

// The command lines the front refuses, with the first line it says for each.
struct Refused {
    std::vector<std::string> args;
    std::string says;
};

std::vector<Refused> refused_lines() {
    return {
        {{"-V"}, "larkspin: unknown option: -V"},
        {{"--bogus"}, "larkspin: unknown option: --bogus"},
        {{"help"}, "larkspin: no such file or folder: help"},
        {{"/nonexistent/x.flac"}, "larkspin: no such file or folder: /nonexistent/x.flac"},
        {{"--safe-mode", "--handoff"}, "larkspin: \"--handoff\" needs the path of a hand-over file"},
    };
}

TEST_F(CommandLine, UnknownOptionsAndMissingFilesAreRefusedWithoutStartingThePlayer) {
    for (const auto& line : refused_lines()) {
        const auto answer = front(line.args);
        EXPECT_EQ(answer.status, 2) << line.says;
        EXPECT_EQ(answer.err, line.says + "\nTry \"larkspin --help\" for the options.");
        EXPECT_TRUE(answer.out.empty()) << answer.out;
    }
    EXPECT_TRUE(player_never_started());
}

// The running player hears of the launch that follows the help, version and
// refused launches, and of no other.
TEST_F(CommandLine, HelpVersionAndRefusedLaunchesAreNotHandedToARunningInstance) {
    test::Program player(dir.path());
    ASSERT_FALSE(player.wait_for_address().empty()) << player.report();
    EXPECT_EQ(front({"--help"}).status, 0);
    EXPECT_EQ(front({"--version"}).status, 0);
    for (const auto& line : refused_lines()) {
        const auto answer = front(line.args);
        EXPECT_EQ(answer.status, 2) << line.says;
        EXPECT_TRUE(answer.err.starts_with(line.says)) << answer.err;
    }
    // A hand-over waits for the running player to take it, which a player still
    // setting up on a loaded machine may take a while to do.
    const auto marker = dir.path() / "handed-over-marker.txt";
    { std::ofstream(marker) << "not audio"; }
    EXPECT_EQ(front({marker.string()}, 30s).status, 0);
    ASSERT_TRUE(test::wait_until(
        [&] { return test::program_logs(dir.path()).find("handed-over-marker") != std::string::npos; }, 20s))
        << test::program_logs(dir.path());
    // One launch reached the player: the marker's.
    const auto logs = test::program_logs(dir.path());
    const std::string handed = "second launch handed over";
    const auto first = logs.find(handed);
    ASSERT_NE(first, std::string::npos) << logs;
    EXPECT_EQ(logs.find(handed, first + 1), std::string::npos) << logs;
    EXPECT_NE(test::line_with(logs, handed).find("handed-over-marker"), std::string::npos) << logs;
    EXPECT_EQ(player.stop(SIGTERM), 0);
}

// `env` with XDG_RUNTIME_DIR set to `runtime`, or without it when `runtime` is
// empty: a shell of another session (su, ssh, cron) on the same data.
std::vector<std::string> with_runtime_dir(std::vector<std::string> env, const fs::path& runtime) {
    std::erase_if(env, [](const std::string& entry) { return entry.starts_with("XDG_RUNTIME_DIR="); });
    if (!runtime.empty()) {
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
        env.push_back("XDG_RUNTIME_DIR=" + runtime.string());
    }
    return env;
}

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

fs::path program_beside_the_command() { return test::larkspin_binary().parent_path() / "larkspin-program"; }

// A launch that finds another instance's lock taken in the data folder but
// cannot reach that instance (nothing listens on its socket) refuses, with a
// message and a status of its own, and opens none of the databases that
// instance owns; its log says why. So does the full program when started
// directly, as a launch racing the first one gets there.
TEST_F(CommandLine, ASecondLaunchThatCannotReachTheInstanceRefusesWithoutOpeningTheData) {
    const auto data = dir.path() / "data" / "app.larkspin" / "larkspin";
    fs::create_directories(data);
    // The lock the running instance holds.
    const int lock = ::open((data / "instance.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);

    auto launch = test::program_launch(dir.path());
    launch.out = dir.path() / "front.out.txt";
    launch.err = dir.path() / "front.err.txt";
    const auto via_command = test::run(launch, kAtOnce);
    launch.argv = {program_beside_the_command().string()};
    const auto direct = test::run(launch, 30s);
    ::close(lock);
    for (const auto& answer : {via_command, direct}) {
        EXPECT_EQ(answer.status, 1) << answer.err;
        EXPECT_NE(answer.err.find("the player already runs on the data folder " + data.string() +
                                  " but did not answer this launch; nothing was started"),
                  std::string::npos)
            << answer.err;
    }
    EXPECT_FALSE(fs::exists(data / "app.db"));
    EXPECT_FALSE(fs::exists(data / "profiles"));
    const auto logs = test::program_logs(dir.path());
    EXPECT_NE(logs.find("single_instance detected an existing instance mutex, but the target window was not found "
                        "within 1000ms"),
              std::string::npos)
        << logs;
    EXPECT_EQ(logs.find("interface bridge listening"), std::string::npos) << logs;
}

// The instance lock lives with the data, so a launch from a shell whose runtime
// folder differs, or that has none, finds the running player and hands over to
// it, through the command as through the full program started directly; no
// second player starts on the same databases.
TEST_F(CommandLine, ALaunchFromAnotherSessionHandsOverToThePlayerOnTheSameData) {
    test::Program player(dir.path());
    ASSERT_FALSE(player.wait_for_address().empty()) << player.report();
    struct Session {
        const char* says;
        fs::path runtime;
        bool direct;
    };
    const Session sessions[] = {
        {"another runtime folder", dir.path() / "other-run", false},
        {"no runtime folder", {}, false},
        {"another runtime folder, the program itself", dir.path() / "third-run", true},
        {"no runtime folder, the program itself", {}, true},
    };
    int n = 0;
    for (const auto& session : sessions) {
        const auto marker = dir.path() / ("handed-over-" + std::to_string(++n) + ".txt");
        { std::ofstream(marker) << "not audio"; }
        auto launch = test::program_launch(dir.path(), with_runtime_dir(test::program_env(dir.path()), session.runtime));
        if (session.direct) launch.argv = {program_beside_the_command().string()};
        launch.argv.push_back(marker.string());
        launch.out = dir.path() / "front.out.txt";
        launch.err = dir.path() / "front.err.txt";
        const auto answer = test::run(launch, 30s);
        EXPECT_EQ(answer.status, 0) << session.says << ": " << answer.err;
        // The running player logs each hand-over with its arguments.
        const auto handed = [&] {
            const auto logs = test::program_logs(dir.path());
            return count_of(logs, "second launch handed over") == static_cast<std::size_t>(n) &&
                   logs.find(marker.filename().string()) != std::string::npos;
        };
        EXPECT_TRUE(test::wait_until(handed, 20s)) << session.says << "\n" << test::program_logs(dir.path());
    }
    const auto logs = test::program_logs(dir.path());
    // One player: one bridge, and the data folder's databases opened by it alone.
    EXPECT_EQ(count_of(logs, "interface bridge listening"), 1u) << logs;
    EXPECT_NE(logs.find("another instance is running; arguments handed over"), std::string::npos) << logs;
    EXPECT_EQ(player.exit_status(), std::nullopt) << player.report();
    EXPECT_EQ(player.stop(SIGTERM), 0);
}

// Each outcome of a call has its own status, and the help lists them.
TEST_F(CommandLine, CallStatusesTellNotRunningFromAWrongCall) {
    EXPECT_EQ(test::call(dir.path(), "get_app_info").status, 3);
    EXPECT_EQ(test::call(dir.path(), "get_app_info", "{broken").status, 2);
    EXPECT_TRUE(player_never_started());

    test::Program player(dir.path());
    ASSERT_FALSE(player.wait_for_address().empty()) << player.report();
    EXPECT_EQ(test::call(dir.path(), "get_app_info").status, 0);
    EXPECT_EQ(test::call(dir.path(), "get_app_info", "{broken").status, 2);
    // A failed command prints its error as the interface gets it, in plain words.
    ASSERT_TRUE(test::wait_for_active_profile(player, dir.path(), 1)) << player.report();
    const auto stale = test::call(dir.path(), "tag_workshop_open",
                                  R"({"profileId":7,"source":{"kind":"tracks","track_ids":[1]}})");
    EXPECT_EQ(stale.status, 1);
    EXPECT_EQ(stale.out, R"x("active profile changed (expected id=7, active id=Some(1))")x");
    EXPECT_EQ(player.stop(SIGTERM), 0);

    for (const auto& help : {front({"--help"}), test::call(dir.path(), "--help")}) {
        EXPECT_NE(help.out.find("  2  the call is wrong: its usage, or arguments that are not JSON\n"
                                "  3  no player is running, or it cannot be reached"),
                  std::string::npos)
            << help.out;
    }
}

// Arguments far longer than one command-line argument may be (128 KiB on Linux)
// come through standard input, and arrive whole.
TEST_F(CommandLine, CallReadsItsArgumentsFromStandardInputAfterADash) {
    test::Program player(dir.path());
    ASSERT_FALSE(player.wait_for_address().empty()) << player.report();
    ASSERT_TRUE(test::wait_for_active_profile(player, dir.path(), 1)) << player.report();
    const std::string value(1024 * 1024, 'x');
    const auto input = dir.path() / "arguments.json";
    std::ofstream(input) << R"({"key":"ui.note","value":")" << value << R"(","valueType":"string"})";

    const auto stored = call_with_input("set_profile_setting", input);
    EXPECT_EQ(stored.status, 0) << stored.err;
    EXPECT_EQ(stored.out, "null");
    const auto key = dir.path() / "key.json";
    std::ofstream(key) << R"({"key":"ui.note"})";
    const auto read = call_with_input("get_profile_setting", key);
    EXPECT_EQ(read.status, 0) << read.err;
    EXPECT_NE(read.out.find(value), std::string::npos) << read.out.substr(0, 200);

    const auto broken = dir.path() / "broken.json";
    std::ofstream(broken) << "{broken";
    EXPECT_EQ(call_with_input("get_app_info", broken).status, 2);
    EXPECT_EQ(player.stop(SIGTERM), 0);
}

// Arguments that are not JSON are refused with the reader's reason and only
// their start, cut between two characters, however long they are.
TEST_F(CommandLine, ACallRefusesArgumentsThatAreNotJsonQuotingOnlyTheirStart) {
    struct Case {
        const char* what;
        std::string input;
        std::string reason;
        std::string quoted;
    };
    const std::string ellipsis = "\u2026";
    const Case cases[] = {
        {"300,000 bytes", std::string(300'000, 'x'), "expected value at line 1 column 1", std::string(80, 'x') + ellipsis},
        {"a short text, whole", "{broken", "key must be a string at line 1 column 2", "{broken"},
        // The 80th byte is the second of an "é".
        {"a cut inside a character", std::string(79, 'a') + "\u00e9\u00e9", "expected value at line 1 column 1",
         std::string(79, 'a') + ellipsis},
    };
    const auto input = dir.path() / "arguments.txt";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(input, std::ios::binary | std::ios::trunc) << c.input;
        const auto refused = call_with_input("get_app_info", input);
        EXPECT_EQ(refused.status, 2);
        EXPECT_EQ(refused.err, "larkspin call: the arguments are not valid JSON (" + c.reason + "): " + c.quoted);
    }
    EXPECT_TRUE(player_never_started());
}

TEST_F(CommandLine, CallListHoldsEveryCommandOfTheTableWithoutAnInstance) {
    const auto listed = test::call(dir.path(), "--list");
    ASSERT_EQ(listed.status, 0) << listed.err;
    std::map<std::string, std::string> lines;  // by command name
    std::istringstream in(listed.out);
    for (std::string line; std::getline(in, line);) lines.emplace(line.substr(0, line.find(' ')), line);
    const auto table = commands::build_command_table();
    EXPECT_EQ(lines.size(), table.entries().size());
    for (const auto& entry : table.entries()) {
        const auto line = lines.find(entry.name);
        ASSERT_NE(line, lines.end()) << entry.name;
        for (const auto& argument : entry.arguments)
            EXPECT_NE(line->second.find(argument.key + ": "), std::string::npos) << line->second;
    }
    EXPECT_NE(listed.out.find("tag_workshop_open                     profileId: integer, source: WorkshopSource\n"),
              std::string::npos);
    EXPECT_NE(listed.out.find("cancel_task                           id: integer\n"), std::string::npos);
    EXPECT_TRUE(player_never_started());
}

TEST_F(CommandLine, CallHelpDescribesOneCommandOrRefusesAnUnknownName) {
    const auto known = test::call(dir.path(), "tag_workshop_open", "--help");
    EXPECT_EQ(known.status, 0) << known.err;
    EXPECT_EQ(known.out,
              "tag_workshop_open: runs as a task and answers when it ends\n"
              "usage: larkspin call tag_workshop_open '{\"profileId\":…,\"source\":…}'\n"
              "\n"
              "arguments:\n"
              "  profileId  integer\n"
              "  source     WorkshopSource\n"
              "\n"
              "WorkshopSource, an object whose \"kind\" key is one of:\n"
              "  \"tracks\" {track_ids: array of integer}\n"
              "  \"album\" {album_id: integer}");

    const auto unknown = test::call(dir.path(), "tag_workshop_opens", "--help");
    EXPECT_EQ(unknown.status, 2);
    EXPECT_TRUE(unknown.out.empty()) << unknown.out;
    EXPECT_NE(unknown.err.find("no command is named \"tag_workshop_opens\""), std::string::npos) << unknown.err;

    const auto usage = test::call(dir.path(), "--help");
    EXPECT_EQ(usage.status, 0);
    EXPECT_TRUE(usage.out.starts_with("usage: larkspin call <command>")) << usage.out;
    EXPECT_EQ(test::call(dir.path(), "--bogus").status, 2);
    EXPECT_TRUE(player_never_started());
}

// The rules a smart playlist command takes are described record by record, as
// their reader reads them, wherever a command takes them.
TEST_F(CommandLine, CallHelpDescribesTheSmartPlaylistRules) {
    const auto create = test::call(dir.path(), "create_custom_smart_playlist", "--help");
    ASSERT_EQ(create.status, 0) << create.err;
    EXPECT_EQ(create.out.find("any JSON value"), std::string::npos) << create.out;
    const std::string blocks[] = {
        "  rules: CustomRules\n",
        "CustomRules, an object with the keys:\n"
        "  tree: optional RuleNode\n"
        "  sort: optional CustomSort\n"
        "  limit: optional integer\n",
        "RuleNode, an object whose \"type\" key is one of:\n"
        "  \"all\" {children: array of RuleNode}\n"
        "  \"any\" {children: array of RuleNode}\n"
        "  \"not\" {child: RuleNode}\n"
        "  \"leaf\" {predicate: Predicate}\n",
        "Predicate, an object whose \"kind\" key is one of:\n"
        "  \"title_contains\" {value: string}\n",
        "  \"genre_is\" {value: integer}\n",
        "  \"bpm_min\" {value: number}\n",
        "  \"liked\" {}\n",
        "  \"tag_contains\" {key: string, value: string}\n",
        "CustomSort, one of the strings:\n"
        "  \"added_desc\"\n",
        "  \"random\"",
    };
    for (const auto& block : blocks) EXPECT_NE(create.out.find(block), std::string::npos) << block << "\n" << create.out;

    // The same record, under the rules argument itself.
    const auto count = test::call(dir.path(), "count_custom_smart_playlist", "--help");
    ASSERT_EQ(count.status, 0) << count.err;
    EXPECT_NE(count.out.find("  rules  CustomRules\n"), std::string::npos) << count.out;
    EXPECT_NE(count.out.find(blocks[2]), std::string::npos) << count.out;
    EXPECT_TRUE(player_never_started());
}

}  // namespace
}  // namespace larkspin
