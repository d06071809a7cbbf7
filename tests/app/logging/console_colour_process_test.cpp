// The running program's console log is coloured only for a person: on a
// terminal, unless NO_COLOR says otherwise; written to a file it is plain text.
#include <gtest/gtest.h>

#include <signal.h>

#include <string>
#include <vector>

#include "support/program.hpp"
#include "support/temp_dir.hpp"

namespace larkspin {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kColourCode = "\x1b[";

// Starts the program (argv[1]) on a new terminal, stops it once the bridge
// listens, and says whether what it wrote there held a colour code.
constexpr const char* kOnTerminal = R"PY(
import os, pty, select, signal, sys, time
pid, fd = pty.fork()
if pid == 0:
    os.execv(sys.argv[1], [sys.argv[1]])
seen = b''
deadline = time.time() + 60
stopped = False
while time.time() < deadline:
    if not stopped and b'interface bridge listening' in seen:
        os.kill(pid, signal.SIGTERM)
        stopped = True
    ready, _, _ = select.select([fd], [], [], 0.2)
    if not ready:
        continue
    try:
        chunk = os.read(fd, 65536)
    except OSError:
        break
    if not chunk:
        break
    seen += chunk
if not stopped:
    os.kill(pid, signal.SIGKILL)
os.waitpid(pid, 0)
print(('coloured' if b'\x1b[' in seen else 'plain') if stopped else 'never listened')
)PY";

std::string on_terminal(const test::TempDir& dir, const std::vector<std::string>& extra_env) {
    test::Launch launch = test::clean_session_launch(dir.path(), extra_env);
    launch.argv = {"/usr/bin/python3", "-c", kOnTerminal, test::larkspin_binary().string()};
    const auto ran = test::run(launch, 90s);
    EXPECT_EQ(ran.status, 0) << ran.err;
    return ran.out;
}

TEST(ConsoleColour, ColouredOnATerminalOnlyAndNeverWithNoColor) {
    test::TempDir dir;
    {
        test::Program program(test::clean_session_launch(dir.path()));
        ASSERT_FALSE(program.wait_for_address().empty()) << program.report();
        EXPECT_EQ(program.stop(SIGTERM), 0);
        const auto err = test::read_text(dir.path() / "stderr.txt");
        EXPECT_NE(err.find(" info "), std::string::npos) << err;
        EXPECT_EQ(err.find(kColourCode), std::string::npos) << err;
    }
    EXPECT_EQ(on_terminal(dir, {}), "coloured");
    EXPECT_EQ(on_terminal(dir, {"NO_COLOR=1"}), "plain");
}

}  // namespace
}  // namespace larkspin
