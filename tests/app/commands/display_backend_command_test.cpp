// "display_backend_set_xwayland" through the command table: the stored file and
// the status record the interface receives, field by field in their order.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "app/commands/renderer/renderer_commands.hpp"
#include "harness.hpp"
#include "platform/display_backend/display_backend.hpp"
#include "platform/render_mode/render_mode.hpp"
#include "support/temp_dir.hpp"
#include "app/commands/app/app_commands.hpp"
#include "app/commands/display/display_commands.hpp"
#include "app/commands/folder/folder_commands.hpp"
#include "app/commands/recovery/recovery_commands.hpp"
#include "app/commands/skin/skin_commands.hpp"
#include "app/commands/tray/tray_commands.hpp"
#include "app/commands/webview/webview_commands.hpp"
#include "app/commands/wrapped/wrapped_commands.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;

std::string backend_file_text(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(DisplayBackendCommand, StoresTheChoiceAndAnswersTheStatus) {
    ::unsetenv("GDK_BACKEND");
    test::TempDir dir;
    // The process-wide record is set once; this is the only test that sets it.
    display_backend::process_state().init(dir.path(), display_backend::SessionFacts{.wayland_desktop = true, .x_display_present = true, .display_at_launch = true});
    ::unsetenv("GDK_BACKEND");
    test::CommandHarness h;
    commands::register_app_ready_commands(h.table);
    commands::register_display_backend_commands(h.table);
    commands::register_recovery_commands(h.table);
    commands::register_renderer_commands(h.table);
    commands::register_skin_commands(h.table);
    commands::register_tray_labels_commands(h.table);
    commands::register_unreachable_folder_commands(h.table);
    commands::register_webview_memory_commands(h.table);
    commands::register_wrapped_current_year_commands(h.table);
    const auto file = dir.path() / "display-backend.json";

    EXPECT_EQ(h.call("display_backend_status").json,
              R"({"available":true,"xwayland":false,"active":false,"set_by_user":false})");

    auto on = h.call("display_backend_set_xwayland", R"({"enabled":true})");
    ASSERT_TRUE(on.ok) << on.json;
    EXPECT_EQ(on.json, R"({"available":true,"xwayland":true,"active":false,"set_by_user":false})");
    EXPECT_EQ(backend_file_text(file), R"({"xwayland":true})");
    EXPECT_FALSE(fs::exists(dir.path() / "display-backend.json.tmp"));

    auto off = h.call("display_backend_set_xwayland", R"({"enabled":false})");
    ASSERT_TRUE(off.ok) << off.json;
    EXPECT_EQ(off.json, R"({"available":true,"xwayland":false,"active":false,"set_by_user":false})");
    EXPECT_EQ(backend_file_text(file), R"({"xwayland":false})");

    // The argument must be a JSON boolean; nothing is written otherwise.
    EXPECT_FALSE(h.call("display_backend_set_xwayland", R"({"enabled":"yes"})").ok);
    EXPECT_EQ(backend_file_text(file), R"({"xwayland":false})");
}

// No test of this program makes a renderer decision: it stands for a launch
// without a data folder.
TEST(RendererCommands, WithoutADecisionTheStatusIsNullAndTheRetryIsRefused) {
    ASSERT_FALSE(render_mode::process_state().decision());
    test::CommandHarness h;
    commands::register_renderer_commands(h.table);
    const auto status = h.call("renderer_status");
    ASSERT_TRUE(status.ok) << status.json;
    EXPECT_EQ(status.json, "null");
    const auto retry = h.call("renderer_retry_gpu");
    EXPECT_FALSE(retry.ok);
    EXPECT_EQ(retry.json, R"("the renderer state is not available this launch")");
}

}  // namespace
}  // namespace larkspin
