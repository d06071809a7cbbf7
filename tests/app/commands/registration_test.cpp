/*
 * Compares the command table a new CommandHarness starts with, before any test registers more,
 * with a written list of names, kinds and parameter names. Adding, dropping or changing one of
 * those commands means changing its row in the list too.
 */
#include <gtest/gtest.h>

#include "harness.hpp"

namespace larkspin {
namespace {

// Names, kinds and parameter names are the contract with the interface.
TEST(ShellCommands, RegisteredWithTheirKindsAndParameters) {
    test::CommandHarness h;
    using dispatch::CommandKind;
    struct Want {
        const char* name;
        CommandKind kind;
        std::vector<std::string> params;
    };
    const Want wants[] = {
        {"get_log_dir", CommandKind::Sync, {}},
        {"get_sqlite_version", CommandKind::Sync, {}},
        {"open_log_folder", CommandKind::Sync, {}},
        {"read_recent_logs", CommandKind::Sync, {"maxLines"}},
        {"get_app_info", CommandKind::Async, {"state"}},
        {"get_changelog", CommandKind::Async, {}},
        {"open_external_url", CommandKind::Async, {"url"}},
        {"open_data_folder", CommandKind::Async, {"state", "profileId"}},
        {"get_offline_mode", CommandKind::Async, {}},
        {"set_offline_mode", CommandKind::Async, {"state", "enabled", "app"}},
        {"get_notifications_track_change", CommandKind::Async, {"state"}},
        {"set_notifications_track_change", CommandKind::Async, {"state", "enabled"}},
        {"list_tasks", CommandKind::Async, {"registry"}},
        {"cancel_task", CommandKind::Async, {"registry", "id"}},
    };
    // The lookups below cannot see a command that has no row in the list; the count does. It is an
    // EXPECT, so the loop still runs and names a missing entry.
    EXPECT_EQ(h.table.entries().size(), std::size(wants));
    for (const auto& w : wants) {
        const auto* entry = h.table.find(w.name);
        ASSERT_NE(entry, nullptr) << w.name;
        EXPECT_EQ(entry->kind, w.kind) << w.name;
        // Vectors compare in order, so swapping two parameters fails as well.
        EXPECT_EQ(entry->params, w.params) << w.name;
    }
}

}  // namespace
}  // namespace larkspin
