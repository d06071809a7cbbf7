/*
 * Checks how change codes travel from a channel's send to its receivers, and how an idle wait
 * turns the queued codes into one answer. Each receiver has its own backlog and a descriptor to
 * poll. Everything runs on one thread: codes are queued first and then taken without blocking.
 */
#include "app/mpd/idle/change_channel.hpp"

#include <poll.h>

#include <gtest/gtest.h>

#include "app/mpd/idle/idle_wait.hpp"

namespace larkspin::mpd::idle {
namespace {

using Status = ChangeReceiver::Status;
constexpr auto P = IdleSubsystem::Player;
constexpr auto L = IdleSubsystem::Playlist;
constexpr auto M = IdleSubsystem::Mixer;
constexpr auto O = IdleSubsystem::Options;

// A timeout of 0 makes poll return at once; 1 means the descriptor is ready.
bool change_fd_readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1;
}

// Stops at the first status that is not a code and drops it, so a test that cares about a lag must
// take it before calling this.
std::vector<IdleSubsystem> drain_codes(ChangeReceiver& receiver) {
    std::vector<IdleSubsystem> codes;
    for (auto got = receiver.try_receive(); got.status == Status::Code; got = receiver.try_receive()) {
        codes.push_back(got.code);
    }
    return codes;
}

TEST(MpdChangeChannel, ReceiversSeeOnlyLaterCodesInOrder) {
    ChangeChannel channel;
    channel.send(P);  // nobody listens: dropped
    const auto early = channel.subscribe();
    EXPECT_FALSE(change_fd_readable(early->notify_fd()));
    channel.send(M);
    const auto late = channel.subscribe();
    channel.send(O);
    channel.note_queue_changed();
    EXPECT_TRUE(change_fd_readable(early->notify_fd()));
    // The early receiver joined before M and the late one after it; L comes from
    // note_queue_changed.
    EXPECT_EQ(drain_codes(*early), (std::vector{M, O, L}));
    EXPECT_EQ(drain_codes(*late), (std::vector{O, L}));
    EXPECT_FALSE(change_fd_readable(early->notify_fd()));  // reset once empty
    // The three plain sends leave the version alone; only note_queue_changed raised it.
    EXPECT_EQ(channel.queue_version(), 1U);

    channel.close();
    // This receiver was already drained, so it is the close itself that makes the descriptor
    // readable and wakes a poller.
    EXPECT_TRUE(change_fd_readable(late->notify_fd()));
    EXPECT_EQ(late->try_receive().status, Status::Closed);
}

TEST(MpdChangeChannel, ASlowReceiverLagsAndGoesOnWithTheOldestKept) {
    ChangeChannel channel;
    const auto receiver = channel.subscribe();
    // 70 sends overrun the capacity. The last one alone is M, so finding it at the back shows that
    // the oldest codes were dropped.
    for (int i = 0; i < 70; ++i) channel.send(i < 69 ? P : M);
    EXPECT_EQ(receiver->try_receive().status, Status::Lagged);
    const auto kept = drain_codes(*receiver);
    ASSERT_EQ(kept.size(), kChangeChannelCapacity);
    EXPECT_EQ(kept.back(), M);
}

TEST(MpdIdleFilter, KeepsKnownNamesInOrder) {
    EXPECT_EQ(idle_filter({}), (std::vector{P, L, M, O}));
    EXPECT_EQ(idle_filter({"mixer", "database", "player", "mixer"}), (std::vector{M, P, M}));
    // Names are case-sensitive, and a list of unknown names gives an empty filter, not the full
    // one that no arguments give.
    EXPECT_EQ(idle_filter({"database", "Player"}), std::vector<IdleSubsystem>{});
}

TEST(MpdIdleWait, ReportsEachFilteredChangeOnceInArrivalOrder) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::vector<IdleSubsystem> sent;
        int extra_sends = 0;  // more Player codes on top, to force a lag
        bool close = false;
        // No value means the wait goes on; an empty list means it ended with nothing to report.
        std::optional<std::vector<IdleSubsystem>> want;
    };
    const Case cases[] = {
        {"one change", {}, {P}, 0, false, std::vector{P}},
        {"nothing yet", {}, {}, 0, false, std::nullopt},
        {"unfiltered change keeps waiting", {"mixer"}, {P, P}, 0, false, std::nullopt},
        {"filtered change after others", {"mixer"}, {P, M}, 0, false, std::vector{M}},
        {"queued changes in one answer", {}, {L, L, M}, 0, false, std::vector{L, M}},
        {"arrival order, not filter order", {}, {O, P, O}, 0, false, std::vector{O, P}},
        {"unknown names only", {"database"}, {P, L, M, O}, 0, false, std::nullopt},
        {"lag reports the whole filter", {"player", "mixer", "player"}, {}, 70, false, std::vector{P, M, P}},
        {"close while waiting", {}, {}, 0, true, std::vector<IdleSubsystem>{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChangeChannel channel;
        // Subscribing comes before the sends, since a receiver gets no earlier codes.
        const auto receiver = channel.subscribe();
        IdleWait wait(idle_filter(c.arguments));
        for (const IdleSubsystem code : c.sent) channel.send(code);
        for (int i = 0; i < c.extra_sends; ++i) channel.send(P);
        if (c.close) channel.close();
        // Repeats are merged, so L, L, M gives L, M. After a lag the lost codes are unknown, so
        // the filter is returned as given, with Mixer though it was never sent and Player twice.
        EXPECT_EQ(wait.take_queued(*receiver), c.want);
    }
}

}  // namespace
}  // namespace larkspin::mpd::idle
