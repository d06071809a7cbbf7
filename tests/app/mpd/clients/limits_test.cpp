// The running program's MPD server under clients that take too much: more
// clients than it serves at once, as mpc and python3-mpd meet them, and command
// lists just under their cap on several connections.
// The server listens on every interface, so these run in a network namespace of the test's own.
#include <memory>
#include <string>
#include <vector>

#include "app/mpd/clients/mpd_program_fixture.hpp"
#include "support/process_memory.hpp"

namespace larkspin::test {
namespace {

TEST(MpdLimits, RunInANetworkNamespaceOfTheirOwn) {
    expect_passed_in_network_namespace("MpdProgramLimits.*", 2);
}

constexpr std::uint64_t kMiB = 1024 * 1024;
constexpr std::size_t kListCap = 4 * 1024 * 1024;

constexpr const char* kPythonConnect = R"PY(
import sys, mpd
c = mpd.MPDClient()
c.timeout = 10
try:
    c.connect('127.0.0.1', int(sys.argv[1]))
    print('connected', c.ping())
except mpd.MPDError as e:
    print('refused', e)
)PY";

class MpdProgramLimits : public MpdProgram {
protected:
    MpdProgramLimits() { wait_for_playback = false; }
};

TEST_F(MpdProgramLimits, ClientsPastTheCapAreToldSoAndAFreedPlaceServesTheNext) {
    ASSERT_NO_FATAL_FAILURE(enable_mpd("", 2));
    std::vector<std::unique_ptr<LineSocket>> held;
    for (int i = 0; i < 2; ++i) held.push_back(std::make_unique<LineSocket>(greeted()));

    const auto refused = mpc({"status"});
    EXPECT_NE(refused.status, 0);
    EXPECT_NE(refused.err, "") << refused.out;
    const auto python_refused = python(kPythonConnect);
    EXPECT_NE(python_refused.out.find("ACK [52@0] {} too many connections"), std::string::npos)
        << python_refused.out << python_refused.err;
    EXPECT_LE(threads_named("mpd-conn", program->pid()), 2u);

    held.front().reset();
    // The place is free once the server has seen that client leave.
    EXPECT_TRUE(wait_until([&] { return mpc({"status"}).status == 0; }));
}

TEST_F(MpdProgramLimits, NearlyFullCommandListsOnSeveralClientsHoldAboutTheirBytes) {
    if (!test::kResidentSizeTellsOurUse) GTEST_SKIP() << "under a sanitizer the resident size is not what the code holds";
    constexpr std::size_t kClients = 4;
    std::vector<std::unique_ptr<LineSocket>> clients;
    for (std::size_t i = 0; i < kClients; ++i) {
        clients.push_back(std::make_unique<LineSocket>(greeted()));
        ASSERT_TRUE(clients.back()->send("ping\n"));
        ASSERT_EQ(clients.back()->answer(), "OK\n");
    }
    std::string list = "command_list_begin\n";
    while (list.size() + 5 < kListCap) list += "ping\n";

    const std::uint64_t before_kib = status_kib("VmRSS:", program->pid());
    reset_peak_resident(program->pid());
    for (auto& client : clients) ASSERT_TRUE(client->send(list));
    for (auto& client : clients) ASSERT_TRUE(client->send("command_list_end\n"));
    for (auto& client : clients) EXPECT_EQ(client->answer(30s), "OK\n");
    const std::uint64_t peak_kib = status_kib("VmHWM:", program->pid());
    EXPECT_LT((peak_kib - before_kib) * 1024, kClients * kListCap + 8 * kMiB)
        << "before " << before_kib << " KiB, peak " << peak_kib << " KiB";
    clients.clear();
    EXPECT_TRUE(wait_until([&] { return status_kib("VmRSS:", program->pid()) * 1024 < before_kib * 1024 + 4 * kMiB; }))
        << "before " << before_kib << " KiB, now " << status_kib("VmRSS:", program->pid()) << " KiB";
}

}  // namespace
}  // namespace larkspin::test
