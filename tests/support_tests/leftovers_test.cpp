// What a test makes goes with the test, even where its own clean-up never runs:
// its folders, its session bus, and the helpers a server it started started.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/in_child.hpp"
#include "support/program.hpp"
#include "support/session_bus.hpp"
#include "support/smbd_peer.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"

namespace larkspin::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool still_runs(pid_t pid) { return ::kill(pid, 0) == 0; }

// The processes whose command line names `part` (and `also`).
std::vector<pid_t> processes_naming(const std::string& part, const std::string& also = {}) {
    std::vector<pid_t> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string command_line = read_text(entry.path() / "cmdline");
        if (command_line.find(part) != std::string::npos && command_line.find(also) != std::string::npos)
            found.push_back(std::stoi(name));
    }
    return found;
}

// gtest runs a death test's child from the test's start, so the folder and the
// bus below are made again in the child, which exits (as in_child's scenario
// ends) before any destructor of the test's runs.
TEST(Leftovers, TheFoldersAndTheBusADeathTestsChildMadeGoWhenTheChildExits) {
    // The child is a new process of this program: it finds the parent's folder by
    // the parent's pid.
    const bool in_the_child = !GTEST_FLAG_GET(internal_run_death_test).empty();
    const fs::path shared = fs::temp_directory_path() / ("larkspin-leftovers-test-" +
                                                         std::to_string(in_the_child ? ::getppid() : ::getpid()));
    fs::create_directories(shared);
    TempDir dir;
    SessionBus bus;
    in_child([&](const fs::path&) {
        std::ofstream(shared / "child") << dir.path().string() << '\n' << bus.dir().string() << '\n' << bus.pid();
    });

    std::string childs_dir, childs_bus_dir;
    pid_t childs_bus = 0;
    std::ifstream in(shared / "child");
    std::getline(in, childs_dir);
    std::getline(in, childs_bus_dir);
    in >> childs_bus;
    fs::remove_all(shared);
    ASSERT_GT(childs_bus, 0);
    ASSERT_NE(childs_dir, dir.path().string());
    EXPECT_FALSE(fs::exists(childs_dir)) << "the child's folder is still there";
    EXPECT_FALSE(fs::exists(childs_bus_dir)) << "the child's bus folder is still there";
    EXPECT_TRUE(wait_until([&] { return !still_runs(childs_bus); }, 10s)) << "the child's bus daemon still runs";
    EXPECT_TRUE(fs::exists(dir.path()) && fs::exists(bus.dir()) && still_runs(bus.pid()))
        << "the child removed its parent's folders or bus";
}

// A share listing makes smbd start its RPC server, which runs in a session of
// its own and would outlive smbd, serving from a configuration since removed.
TEST(Leftovers, StoppingSmbdEndsTheRpcServerItStartedForAShareListing) {
    TempDir tmp;
    fs::create_directories(tmp.path() / "music");
    SmbdPeer peer(tmp.path() / "smbd", {{"music", tmp.path() / "music", false}}, "Secret-1");
    ASSERT_TRUE(peer.running()) << peer.failure();
    const std::string conf = (tmp.path() / "smbd" / "smb.conf").string();
    Launch listing;
    listing.argv = {"smbclient", "-L", "127.0.0.1", "-p", std::to_string(peer.port()), "-U",
                    peer.user() + "%" + peer.password(), "-m", "SMB3"};
    listing.env = {"PATH=/usr/bin:/bin"};
    listing.out = tmp.path() / "listing.out.txt";
    listing.err = tmp.path() / "listing.err.txt";
    const auto listed = run(listing);
    ASSERT_NE(listed.out.find("music"), std::string::npos) << listed.out << listed.err;
    ASSERT_FALSE(processes_naming(conf, "samba-dcerpcd").empty()) << "no RPC server served the listing";

    peer.stop();
    EXPECT_TRUE(wait_until([&] { return processes_naming(conf).empty(); }, 10s))
        << processes_naming(conf).size() << " processes of the stopped server's configuration are left";
}

}  // namespace
}  // namespace larkspin::test
