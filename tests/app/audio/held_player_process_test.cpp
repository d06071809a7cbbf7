// A player held still by SIGSTOP and let go with SIGCONT (Ctrl-Z and fg in the
// terminal that runs it): the sound server sees its stream run dry meanwhile.
// The track goes on from where it was heard, and the decoder does no more
// work after the hold than before it: the live spectrum, one frame per 33 ms
// of audio made, keeps its rate.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "platform/bridge_client/info_file.hpp"
#include "support/json_value.hpp"
#include "support/line_socket.hpp"
#include "support/player_program.hpp"
#include "support/tone_album.hpp"
#include "support/wait.hpp"

namespace larkspin::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The program's event stream, as a window of the interface hears it.
class EventStream {
public:
    explicit EventStream(const bridge_client::BridgeInfo& info) : socket_(info.port) {
        const bool sent =
            socket_.connected() &&
            socket_.send("GET /events HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(info.port) +
                         "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                         "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n"
                         "X-Larkspin-Token: " + info.token + "\r\n\r\n");
        const auto head = sent ? socket_.read_until("\r\n\r\n") : std::nullopt;
        open_ = head && head->starts_with("HTTP/1.1 101 ");
    }

    bool open() const { return open_; }

    // How many "player:spectrum" events arrive within `window` from now.
    int spectrum_frames(Clock::duration window) {
        const auto end = Clock::now() + window;
        int frames = 0;
        for (auto left = end - Clock::now(); left > 0s; left = end - Clock::now()) {
            if (!socket_.read_until("\"player:spectrum\"",
                                    std::chrono::duration_cast<std::chrono::milliseconds>(left) + 1ms))
                break;
            ++frames;
        }
        return frames;
    }

private:
    LineSocket socket_;
    bool open_ = false;
};

class HeldPlayer : public PlayerProgram {
protected:
    std::int64_t position_ms() {
        const auto answer = parse_json_or_null(call(dir.path(), "player_get_state", "{}").out);
        const auto* ms = answer["position_ms"].if_int();
        return ms ? *ms : -1;
    }
};

TEST_F(HeldPlayer, StoppedAndContinuedItGoesOnWhereItWasHeardAtItsUsualPace) {
    ASSERT_NO_FATAL_FAILURE(start_with(tone_album(), 3));
    ASSERT_EQ(call(dir.path(), "player_set_visualizer", R"({"enabled":true})").status, 0);
    const auto info = bridge_client::read_info_file(dir.path() / "run" / "larkspin" / "bridge.json");
    ASSERT_TRUE(info) << info.error();
    EventStream events(*info);
    ASSERT_TRUE(events.open());
    const auto play = call(dir.path(), "player_play_tracks",
                           R"({"sourceType":"album","sourceId":1,"trackIds":[)" + std::to_string(tracks[0]) +
                               R"(],"startIndex":0})");
    ASSERT_EQ(play.status, 0) << play.out << play.err;
    ASSERT_TRUE(wait_until([&] { return position_ms() >= 1500; }, 15s));
    events.spectrum_frames(500ms);  // what came while the track started
    const int usual = events.spectrum_frames(1s);
    ASSERT_GT(usual, 5) << "the spectrum is not heard at all";

    const auto before = position_ms();
    const auto read_at = Clock::now();
    ASSERT_EQ(::kill(program.pid(), SIGSTOP), 0);
    const auto stopped_at = Clock::now();
    std::this_thread::sleep_for(5s);  // the hold itself
    ASSERT_EQ(::kill(program.pid(), SIGCONT), 0);
    const auto held = Clock::now() - stopped_at;

    const int after_hold = events.spectrum_frames(1s);
    const auto after = position_ms();
    const auto running = Clock::now() - read_at - held;
    const auto running_ms = std::chrono::duration_cast<std::chrono::milliseconds>(running).count();
    // Played on for as long as the program ran, give or take the device's
    // buffer and a slow answer; the fault leapt by most of the hold.
    EXPECT_GE(after, before);
    EXPECT_LE(after - before, running_ms + 1500) << "before " << before << " ms, after " << after << " ms";
    EXPECT_LE(after_hold, 2 * usual + 10) << "usually " << usual << " frames a second";
}

}  // namespace
}  // namespace larkspin::test
