// A source's health as its operations drive it, through the time-limited calls
// over a transport whose answers the test decides; limits are shortened.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include "app/netlib/live_source.hpp"
#include "app/netlib/registry.hpp"
#include "app/netlib/runtime.hpp"
#include "app/netlib/source_changes.hpp"
#include "app/netlib/timed_calls.hpp"
#include "app/preferences/offline.hpp"
#include "core/base/clock.hpp"
#include "support/fake_network_backend.hpp"
#include "support/log_capture.hpp"
#include "support/wait.hpp"

namespace larkspin {
namespace {

using namespace std::chrono_literals;
using netlib::NetError;
using netlib::SourceState;
using Kind = NetError::Kind;

// Drives one network source through blocking calls and background probes, and checks the state,
// the detail text and the number of change events that follow. A call asks the fake transport, its
// outcome is noted on the source, and a change of state reaches the listener, which counts it.
// Probes run on background threads and check only a source that is in the registry, so tests that
// need one register the source first. The listener, the offline switch and the active profile
// outlive a test, so they are reset around each one.
class SourceHealthTest : public ::testing::Test {
protected:
    void SetUp() override {
        netlib::set_sources_changed_listener([this](netlib::SourcesChange) { ++changes; });
        offline::set_offline(false);
    }
    void TearDown() override {
        // Comes first because some tests end with the transport still held, and a call waiting in
        // it must be able to finish.
        backend->release();
        // The listener holds a pointer to this fixture, so it has to go before the fixture does.
        netlib::set_sources_changed_listener({});
        netlib::sources::set_active_profile(std::nullopt);
        offline::set_offline(false);
    }

    // Puts `source` in the registry, as a reload of its profile would.
    void register_source() {
        // The active profile and the loaded set must carry the same number, as they do after a
        // real reload.
        netlib::sources::set_active_profile(1);
        netlib::LoadedSources loaded;
        loaded.profile_id = 1;
        loaded.sources.emplace(source->id(), source);
        ASSERT_TRUE(netlib::sources::install(std::move(loaded)));
    }

    // The tests below lean on two of these: reads are retried for 400 ms in all, with 20 ms
    // between attempts.
    netlib::TimeLimits limits{200ms, 200ms, 200ms, 400ms, 20ms, 300ms};
    // Built before the backend and the source and destroyed after them, so the short limits cover
    // their whole life.
    netlib::ScopedTimeLimits scoped{limits};
    std::shared_ptr<test::FakeNetworkBackend> backend = std::make_shared<test::FakeNetworkBackend>();
    std::shared_ptr<netlib::LiveNetworkSource> source =
        std::make_shared<netlib::LiveNetworkSource>("src-1", "NAS", backend);
    // Atomic because a probe calls the listener from a background thread.
    std::atomic<int> changes{0};
};

TEST_F(SourceHealthTest, EachOutcomeMovesTheStateAsItsKindSays) {
    struct Case {
        std::optional<NetError> failure;
        SourceState state;
        std::optional<std::string> detail;
    };
    // The rows run in order on one source, so each starts from the state the row before it left;
    // reordering them changes the event count below. A missing file or a bad answer still means
    // Online, because the server did reply. The last two rows would leave any state alone, and
    // here they find Online.
    const Case cases[] = {
        {NetError::unreachable("connection refused"), SourceState::Unreachable, "unreachable: connection refused"},
        {std::nullopt, SourceState::Online, std::nullopt},
        {NetError::handshake("reset"), SourceState::Unreachable, "closed during the handshake: reset"},
        {NetError::not_found(), SourceState::Online, std::nullopt},
        {NetError::tls("expired"), SourceState::Unreachable, "certificate refused: expired"},
        {NetError::protocol("bad answer"), SourceState::Online, std::nullopt},
        // Offline and released leave the health as it was.
        {NetError::offline(), SourceState::Online, std::nullopt},
        {NetError::released(), SourceState::Online, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failure ? c.failure->display() : "success");
        // A null pointer stands for success.
        source->note_outcome(c.failure ? &*c.failure : nullptr);
        EXPECT_EQ(source->state(), c.state);
        EXPECT_EQ(source->detail(), c.detail);
    }
    // Unknown → Unreachable → Online → Unreachable → Online → Unreachable → Online.
    EXPECT_EQ(changes.load(), 6);
}

TEST_F(SourceHealthTest, ANewDetailAloneRaisesNoEventAndNoLogRecord) {
    source->set_state(SourceState::Unreachable, "unreachable: a");
    // Taken after the first change has been logged, so an equal text later shows that the second
    // call wrote nothing.
    const auto before = test::LogCapture::instance().text();
    EXPECT_EQ(changes.load(), 1);
    source->set_state(SourceState::Unreachable, "unreachable: b");
    EXPECT_EQ(changes.load(), 1);
    // The new text is stored all the same; only the event and the log record are left out.
    EXPECT_EQ(source->detail(), "unreachable: b");
    EXPECT_EQ(test::LogCapture::instance().text(), before);
    source->set_state(SourceState::Online, std::nullopt);
    EXPECT_NE(test::LogCapture::instance().text().find("network source state source=src-1 state=Online"),
              std::string::npos);
}

TEST_F(SourceHealthTest, OfflineModeAnswersAtOnceWithoutCallingTheTransport) {
    // Starts from a state other than Online, so that a call which wrongly noted an outcome would
    // show.
    source->set_state(SourceState::Unreachable, "unreachable: x");
    offline::set_offline(true);
    const auto listed = netlib::list_folder_blocking(source, "");
    const auto read = netlib::read_range_blocking(source, "a.flac", 0, 10);
    const auto checked = netlib::probe(source);
    for (const NetError& e : {listed.error(), read.error(), checked.error()}) EXPECT_EQ(e.display(), "offline mode is enabled");
    // The counters only go up, so a sum of zero means that none of the three calls got through.
    EXPECT_EQ(backend->lists + backend->reads + backend->checks, 0);
    EXPECT_EQ(source->state(), SourceState::Unreachable);
    EXPECT_EQ(source->detail(), "unreachable: x");
}

TEST_F(SourceHealthTest, ASilentServerIsUnreachableWithNoAnswerInTime) {
    // Never released in the test body, so only the time limit can end the call. TearDown lets the
    // held call go.
    backend->hold();
    const auto started = std::chrono::steady_clock::now();
    const auto stat = netlib::stat_blocking(source, "a.flac");
    // Far above the shortened limits, which all lie under half a second, so a slow machine does
    // not fail the test.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
    ASSERT_FALSE(stat);
    EXPECT_EQ(stat.error().display(), "unreachable: no answer in time");
    EXPECT_EQ(source->state(), SourceState::Unreachable);
    EXPECT_EQ(source->detail(), "unreachable: no answer in time");
    EXPECT_EQ(backend->drops.load(), 1);  // the next call dials afresh
}

TEST_F(SourceHealthTest, AMissingFolderIsNotFoundAndTheSourceOnline) {
    backend->on_list = [](std::string_view) -> test::FakeNetworkBackend::Result<std::vector<netlib::RemoteEntry>> {
        return tl::unexpected(NetError::not_found());
    };
    const auto listed = netlib::list_folder_blocking(source, "gone");
    ASSERT_FALSE(listed);
    EXPECT_EQ(listed.error().kind, Kind::NotFound);
    // "Not found" is an answer from a server that was reached, so it moves the source to Online
    // just as a success would.
    EXPECT_EQ(source->state(), SourceState::Online);
}

TEST_F(SourceHealthTest, AReadThatKeepsFailingIsRetriedForItsBudgetThenReportedPlainly) {
    backend->on_read = [](std::string_view, std::uint64_t, std::uint64_t)
        -> test::FakeNetworkBackend::Result<std::vector<std::uint8_t>> {
        return tl::unexpected(NetError::unreachable("connection refused"));
    };
    const auto started = std::chrono::steady_clock::now();
    const auto read = netlib::read_range_blocking(source, "a.flac", 0, 10);
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(read);
    // The caller gets this plain text whatever went wrong; the transport's own reason is kept in
    // the source's detail.
    EXPECT_EQ(read.error().display(), "unreachable: network source unreachable");
    // The last attempt may be the one the budget's end cuts short, on a loaded
    // machine; either way the source is down for a reason the transport gave.
    const auto detail = source->detail().value_or("");
    EXPECT_TRUE(detail == "unreachable: connection refused" || detail == "unreachable: no answer in time") << detail;
    EXPECT_GE(took, 400ms);
    // Bounds loose enough for a loaded machine: the budget was spent retrying,
    // and the read did not go on far past it.
    EXPECT_LT(took, 5s);
    // At best about 20 attempts fit into the budget (400 / 20). Asking for 3 proves that it
    // retried without depending on the machine's speed.
    EXPECT_GE(backend->reads.load(), 3);  // one attempt every 20 ms for 400 ms
}

TEST_F(SourceHealthTest, AReadSucceedsOnceTheServerIsBack) {
    std::atomic<int> failures_left{3};
    backend->on_read = [&](std::string_view, std::uint64_t, std::uint64_t count)
        -> test::FakeNetworkBackend::Result<std::vector<std::uint8_t>> {
        // fetch_sub returns the value before the subtraction: reads one to three see 3, 2 and 1
        // and fail, and the fourth sees 0 and succeeds. Three pauses of 20 ms fit easily into the
        // 400 ms budget.
        if (failures_left.fetch_sub(1) > 0) return tl::unexpected(NetError::handshake("reset"));
        return std::vector<std::uint8_t>(count, 1);
    };
    const auto read = netlib::read_range_blocking(source, "a.flac", 0, 4);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->size(), 4u);
    EXPECT_EQ(backend->reads.load(), 4);
    EXPECT_EQ(source->state(), SourceState::Online);
    EXPECT_EQ(changes.load(), 1);  // intermediate failures are not recorded
}

TEST_F(SourceHealthTest, ACertificateRefusalIsNotRetried) {
    backend->on_read = [](std::string_view, std::uint64_t, std::uint64_t)
        -> test::FakeNetworkBackend::Result<std::vector<std::uint8_t>> {
        return tl::unexpected(NetError::tls("self-signed"));
    };
    const auto read = netlib::read_range_blocking(source, "a.flac", 0, 4);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().display(), "unreachable: network source unreachable");
    // A refused certificate ends the read at the first attempt, while the broken handshake in the
    // test above is tried again. The caller's text is the same as after a spent budget.
    EXPECT_EQ(backend->reads.load(), 1);
    EXPECT_EQ(source->detail(), "certificate refused: self-signed");
}

TEST_F(SourceHealthTest, AReadWithNoAnswerRunsOneAttemptUntilTheDeadline) {
    // The transport stays silent for the whole budget, so the one attempt is never answered and no
    // second one begins.
    backend->hold();
    const auto read = netlib::read_range_blocking(source, "a.flac", 0, 4);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().display(), "unreachable: network source unreachable");
    EXPECT_EQ(source->detail(), "unreachable: no answer in time");
    backend->release();
    // The read came back while the transport was still held, so its attempt runs on another
    // thread. Waiting for the count to reach one keeps the exact check below from running too
    // early.
    EXPECT_TRUE(test::wait_until([&] { return backend->reads.load() >= 1; }));
    EXPECT_EQ(backend->reads.load(), 1);
}

TEST_F(SourceHealthTest, ARefusedCheckMarksTheSourceAuthFailedWithTheRefusalsText) {
    source->set_state(SourceState::Online, std::nullopt);
    backend->on_check = []() -> test::FakeNetworkBackend::Result<void> {
        return tl::unexpected(NetError::auth("wrong user name or password"));
    };
    const auto checked = netlib::probe(source);
    ASSERT_FALSE(checked);
    EXPECT_EQ(source->state(), SourceState::AuthFailed);
    EXPECT_EQ(source->detail(), "wrong user name or password");
    // One event for the move to Online above, one for the move to AuthFailed.
    EXPECT_EQ(changes.load(), 2);
}

TEST_F(SourceHealthTest, ARefusalDuringAnOperationStartsOneBackgroundCheck) {
    // The background check passes over a source that is not in the registry, so without this the
    // state would never become AuthFailed.
    register_source();
    backend->on_check = []() -> test::FakeNetworkBackend::Result<void> {
        return tl::unexpected(NetError::session_refused("share refused"));
    };
    backend->on_stat = [](std::string_view) -> test::FakeNetworkBackend::Result<netlib::RemoteEntry> {
        return tl::unexpected(NetError::auth("denied"));
    };
    EXPECT_FALSE(netlib::stat_blocking(source, "a.flac"));
    ASSERT_TRUE(test::wait_until([&] { return source->state() == SourceState::AuthFailed; }));
    // The text comes from the check and not from the stat, which said "denied": the refusal only
    // starts the check, and the check's own outcome sets the state.
    EXPECT_EQ(source->detail(), "share refused");
    // While AuthFailed, further refusals start no check.
    const int checks = backend->checks.load();
    EXPECT_FALSE(netlib::stat_blocking(source, "a.flac"));
    EXPECT_FALSE(netlib::stat_blocking(source, "b.flac"));
    EXPECT_EQ(backend->checks.load(), checks);
}

// Runs until both background threads have taken a task posted after everything
// queued before: whatever was queued earlier has finished by then.
void drain_background_tasks() {
    // The counters are shared with the tasks, because a failed wait below returns from here while
    // a task may still be running.
    auto arrived = std::make_shared<std::atomic<int>>(0);
    auto done = std::make_shared<std::atomic<int>>(0);
    for (int i = 0; i < 2; ++i)
        netlib::runtime::spawn([arrived, done] {
            // Each task waits until both have arrived, so one thread cannot take the two of them.
            // This relies on there being exactly two background threads.
            ++*arrived;
            (void)test::wait_until([&] { return arrived->load() == 2; });
            ++*done;
        });
    ASSERT_TRUE(test::wait_until([&] { return done->load() == 2; }));
}

TEST_F(SourceHealthTest, AProbeChecksARegisteredSourceOnceAtATimeAndNeverARemovedOne) {
    // Not (or no longer) registered: nothing is checked.
    source->probe_once();
    // Without the drain, a check that was wrongly queued could still be waiting when the count is
    // read.
    drain_background_tasks();
    EXPECT_EQ(backend->checks.load(), 0);

    register_source();
    // Keeps the first probe running while the second is asked for. Otherwise the first could
    // finish in between, and the second would then be free to start a check of its own.
    backend->hold();
    source->probe_once();
    source->probe_once();  // the first still runs
    backend->release();
    ASSERT_TRUE(test::wait_until([&] { return source->state() == SourceState::Online; }));
    // Online only shows that the first check ended; the drain gives a wrongly started second one
    // time to be counted.
    drain_background_tasks();
    EXPECT_EQ(backend->checks.load(), 1);

    // In AuthFailed a probe starts nothing.
    source->set_state(SourceState::AuthFailed, "refused");
    source->probe_once();
    drain_background_tasks();
    EXPECT_EQ(backend->checks.load(), 1);
}

TEST_F(SourceHealthTest, AProbeThatThrowsDoesNotStopLaterProbes) {
    register_source();
    std::atomic<bool> fail_once{true};
    netlib::set_sources_changed_listener([&](netlib::SourcesChange) {
        // exchange returns the old value, so just the first change event throws. That event is the
        // first probe's own move to Online, which puts the exception on a background thread.
        if (fail_once.exchange(false)) throw std::runtime_error("listener failed");
    });
    source->probe_once();
    drain_background_tasks();
    ASSERT_EQ(backend->checks.load(), 1);
    // The flag is used up, so the listener did throw and the rest of the test means something.
    ASSERT_FALSE(fail_once.load());
    // Moves the source away from Online, so that the wait below can only be met by the second
    // probe.
    source->set_state(SourceState::Unreachable, "gone");
    source->probe_once();
    ASSERT_TRUE(test::wait_until([&] { return source->state() == SourceState::Online; }));
    EXPECT_EQ(backend->checks.load(), 2);
}

TEST_F(SourceHealthTest, ATransportThatThrowsAnswersANetworkTaskFailure) {
    backend->on_stat = [](std::string_view) -> test::FakeNetworkBackend::Result<netlib::RemoteEntry> {
        throw std::runtime_error("boom");
    };
    const auto stat = netlib::stat_blocking(source, "a.flac");
    ASSERT_FALSE(stat);
    // The exception does not leave the blocking call: its text comes back as an ordinary error
    // with a prefix.
    EXPECT_EQ(stat.error().display(), "network task: boom");
}

}  // namespace
}  // namespace larkspin
