// The scan's one state: a cancel is accepted only while a scan runs and has not
// passed its last cancellation point, and every end returns it to idle.
#include <gtest/gtest.h>

#include "app/remote_library/reconcile/scan_state.hpp"

namespace larkspin::remote_library::reconciliation {
namespace {

TEST(ReconcileScanState, CancelIsHonouredOnlyBeforeTheCommitAndEveryEndReturnsToIdle) {
    EXPECT_FALSE(request_cancel());  // nothing runs
    ASSERT_TRUE(try_enter_scan());
    {
        const ScanRun run;
        EXPECT_FALSE(try_enter_scan());  // one scan at a time
        EXPECT_TRUE(request_cancel());
        EXPECT_TRUE(request_cancel());  // asked again: still going to be honoured
        EXPECT_EQ(scan_state(), ReconcileScanState::CancelRequested);
        EXPECT_FALSE(try_begin_commit());
    }
    EXPECT_EQ(scan_state(), ReconcileScanState::Idle);

    ASSERT_TRUE(try_enter_scan());
    {
        const ScanRun run;
        ASSERT_TRUE(try_begin_commit());
        EXPECT_FALSE(request_cancel());  // past the last cancellation point
        request_scan_cancel();
        EXPECT_EQ(scan_state(), ReconcileScanState::Committing);
    }
    EXPECT_EQ(scan_state(), ReconcileScanState::Idle);
}

}  // namespace
}  // namespace larkspin::remote_library::reconciliation
