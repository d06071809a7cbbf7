// Every thread the program starts carries a name the kernel took: the real
// program, with a private sound server so its audio threads start too, read
// through /proc/<pid>/task/*/comm once it is ready.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "core/base/thread_name.hpp"
#include "platform/pulse/pulse_daemon.hpp"
#include "support/program.hpp"
#include "support/temp_dir.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The program's own threads that run for as long as it does, by their full names;
// the last two are the sound-server loops that libpulse starts under our names.
const char* const kLongLived[] = {
    "larkspin-rt", "larkspin-blocking", "larkspin-log", "larkspin-signals", "larkspin-instance",
    "dlna-worker", "mpd-worker",
    "larkspin-audio-decoder", "larkspin-audio-output", "ls-default-device", "larkspin-artwork-http",
    "ls-audio-cb", "ls-device-events",
};

struct Task {
    pid_t tid = 0;
    std::string name;
};

// The threads of `pid` with their kernel names. A thread that ends while the
// folder is read is simply not listed.
std::vector<Task> tasks_of(pid_t pid) {
    std::vector<Task> tasks;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(fs::path("/proc") / std::to_string(pid) / "task", ec)) {
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        if (!std::getline(comm, name)) continue;
        tasks.push_back({static_cast<pid_t>(std::stol(entry.path().filename().string())), name});
    }
    return tasks;
}

std::map<std::string, int> count_names(const std::vector<Task>& tasks) {
    std::map<std::string, int> counts;
    for (const auto& t : tasks) ++counts[t.name];
    return counts;
}

bool all_present(const std::vector<Task>& tasks) {
    const auto counts = count_names(tasks);
    return std::all_of(std::begin(kLongLived), std::end(kLongLived),
                       [&](const char* full) { return counts.contains(base::kernel_thread_name(full)); });
}

std::string listing(const std::vector<Task>& tasks) {
    std::string out;
    for (const auto& t : tasks) out += std::to_string(t.tid) + " " + t.name + "\n";
    return out;
}

// A thread whose naming failed keeps the name it was created with: the process's
// own name ("larkspin", the main thread's) for every thread the main thread
// starts, or the name of the thread that started it. So the check is twofold:
// only the main thread (tid == pid) carries the process's name, and every
// long-lived thread of ours shows up under its shortened name. The only
// threads a library starts by then are libpulse's loops, which take names we
// give them; short-lived threads (the recovery, read-ahead and opener threads)
// are not waited for.
TEST(ThreadNames, EveryThreadOfOursCarriesItsKernelName) {
    test::PulseDaemon daemon({{"names", "Names"}});
    test::TempDir dir;
    test::Program program(dir.path());
    ASSERT_FALSE(program.wait_for_address().empty())
        << "no interface address; exit status " << program.exit_status().value_or(-1);

    // Some threads are still starting when the address is printed: wait for each.
    std::vector<Task> tasks;
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (!all_present(tasks = tasks_of(program.pid())) && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const auto counts = count_names(tasks);
    for (const char* full : kLongLived) {
        EXPECT_TRUE(counts.contains(base::kernel_thread_name(full))) << full << " missing in\n" << listing(tasks);
    }
    // The live sync socket is a task on the shared runtime, not a thread.
    EXPECT_FALSE(counts.contains(base::kernel_thread_name("larkspin-sync-socket"))) << listing(tasks);

    std::string process_name;
    for (const auto& t : tasks) {
        if (t.tid == program.pid()) process_name = t.name;
    }
    ASSERT_EQ(process_name, "larkspin");
    // A thread names itself as its first step, so a listing can catch one that was
    // just created and not yet named (or about to end): only a thread that keeps
    // the process's name while it lives on is unnamed.
    const auto unnamed_now = [&](const std::vector<Task>& listed) {
        std::vector<Task> found;
        for (const auto& t : listed)
            if (t.tid != program.pid() && t.name == process_name) found.push_back(t);
        return found;
    };
    std::vector<Task> unnamed = unnamed_now(tasks);
    const auto settle_deadline = Clock::now() + std::chrono::seconds(2);
    while (!unnamed.empty() && Clock::now() < settle_deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        unnamed = unnamed_now(tasks_of(program.pid()));
    }
#if defined(__SANITIZE_THREAD__)
    // The thread sanitizer starts a background thread of its own before main,
    // under the process's name: the first one after the main thread.
    std::sort(unnamed.begin(), unnamed.end(), [](const Task& a, const Task& b) { return a.tid < b.tid; });
    if (!unnamed.empty()) unnamed.erase(unnamed.begin());
#endif
    for (const auto& t : unnamed) ADD_FAILURE() << "thread " << t.tid << " is unnamed in\n" << listing(tasks);
    // As many runtime and blocking threads as start-up asked for, each named once.
    const int pool = static_cast<int>(std::max(2u, std::thread::hardware_concurrency()));
    for (const char* full : {"larkspin-rt", "larkspin-blocking"}) {
        const auto found = counts.find(base::kernel_thread_name(full));
        EXPECT_EQ(found == counts.end() ? 0 : found->second, pool) << full << " in\n" << listing(tasks);
    }

    EXPECT_EQ(program.stop(SIGTERM), 0);
}

}  // namespace
}  // namespace larkspin
