// The interface in a real browser: headless Chromium, driven over the DevTools
// protocol, loads the address the program prints, runs the pages under the
// amended policy, calls commands over the bridge and reports that it is ready.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>

#include "support/json_value.hpp"

#include "platform/bridge/bridge_harness.hpp"
#include "platform/framework/command_call.hpp"
#include "platform/web_windows/bridge_script.hpp"
#include "support/program.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"

namespace larkspin::test {
namespace {

using json = wire::Value;
using Clock = std::chrono::steady_clock;

constexpr char kChromium[] = "/usr/bin/chromium";
constexpr auto kStepTimeout = std::chrono::seconds(30);

constexpr char kAppInfo[] =
    R"({"version":"2.4.0","data_dir":"/data/larkspin","app_db_path":"/data/larkspin/app.db","active_profile_id":3})";
constexpr char kInitialTasks[] =
    R"([{"id":1,"kind":"scan","detail":"Music","current":5,"total":10,"cancellable":true,"cancelling":false}])";
constexpr char kLiveTasks[] =
    R"([{"id":2,"kind":"analysis","detail":"Loudness","current":1,"total":4,"cancellable":true,"cancelling":false}])";

// Answers the two commands the main page calls.
bool stub_commands(framework::CommandCall&& call) {
    if (call.name == "get_app_info") {
        call.reply.succeed(kAppInfo);
    } else if (call.name == "list_tasks") {
        call.reply.succeed(kInitialTasks);
    } else {
        return false;
    }
    return true;
}

// A headless Chromium driven over --remote-debugging-pipe: it reads commands on
// fd 3 and writes answers and events on fd 4, each a JSON text ended by NUL.
class Browser {
public:
    explicit Browser(const std::filesystem::path& profile) {
        int to_browser[2], from_browser[2];
        if (pipe2(to_browser, O_CLOEXEC) != 0 || pipe2(from_browser, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, to_browser[0], 3);
        posix_spawn_file_actions_adddup2(&actions, from_browser[1], 4);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const std::string data_dir = "--user-data-dir=" + profile.string();
        std::vector<std::string> args{kChromium,
                                      "--headless",
                                      "--no-sandbox",
                                      "--disable-gpu",
                                      "--disable-quic",
                                      "--no-first-run",
                                      "--disable-background-networking",
                                      "--disable-component-update",
                                      "--disable-sync",
                                      "--disable-extensions",
                                      "--remote-debugging-pipe",
                                      data_dir,
                                      "about:blank"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // Its crash reports and caches go where XDG_CONFIG_HOME and XDG_CACHE_HOME
        // say, whatever the profile folder: into a home beside the profile.
        const std::filesystem::path session = profile.string() + "-session";
        std::filesystem::create_directories(session / "home");
        auto env = program_env(session, {"HOME=" + (session / "home").string()}, {"HOME="});
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        const int rc = posix_spawn(&pid_, kChromium, &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        close(to_browser[0]);
        close(from_browser[1]);
        write_fd_ = to_browser[1];
        read_fd_ = from_browser[0];
        if (rc != 0) throw std::runtime_error("cannot start chromium");
    }

    ~Browser() {
        if (write_fd_ >= 0) {
            send_only("Browser.close", wire::Value::object(), {});
            close(write_fd_);
        }
        // The browser closes its end when it exits; wait for that, bounded.
        char buf[4096];
        const auto deadline = Clock::now() + std::chrono::seconds(15);
        while (Clock::now() < deadline) {
            pollfd p{read_fd_, POLLIN, 0};
            if (poll(&p, 1, 1000) > 0 && read(read_fd_, buf, sizeof buf) <= 0) break;
        }
        close(read_fd_);
        if (waitpid(pid_, nullptr, WNOHANG) == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    // Sends a command and returns its answer; events that arrive meanwhile are kept.
    json command(const std::string& method, const json& params, const std::string& session = {}) {
        const int id = send_only(method, params, session);
        const auto deadline = Clock::now() + kStepTimeout;
        for (;;) {
            auto message = next_message(deadline);
            if (!message) throw std::runtime_error("no answer to " + method);
            if (message->contains("id") && (*message)["id"] == id) {
                if (message->contains("error")) throw std::runtime_error(method + ": " + (*message)["error"].dump());
                return (*message)["result"];
            }
            events_.push_back(std::move(*message));
        }
    }

    // Waits for an event of that method (and session), bounded.
    bool wait_event(const std::string& method, const std::string& session) {
        auto matches = [&](const json& m) {
            const auto text = [](const json& v) { return v.is_string() ? *v.if_string() : std::string(); };
            return text(m["method"]) == method && text(m["sessionId"]) == session;
        };
        for (auto it = events_.begin(); it != events_.end(); ++it) {
            if (matches(*it)) {
                events_.erase(it);
                return true;
            }
        }
        const auto deadline = Clock::now() + kStepTimeout;
        while (auto message = next_message(deadline)) {
            if (matches(*message)) return true;
        }
        return false;
    }

private:
    int send_only(const std::string& method, const json& params, const std::string& session) {
        auto message = wire::Value::object({{"id", ++next_id_}, {"method", method}, {"params", params}});
        if (!session.empty()) message.set("sessionId", session);
        const auto text = message.dump() + std::string(1, '\0');
        std::size_t sent = 0;
        while (sent < text.size()) {
            const auto n = write(write_fd_, text.data() + sent, text.size() - sent);
            if (n <= 0) throw std::runtime_error("cannot write to chromium");
            sent += static_cast<std::size_t>(n);
        }
        return next_id_;
    }

    std::optional<json> next_message(Clock::time_point deadline) {
        for (;;) {
            if (const auto nul = buffer_.find('\0'); nul != std::string::npos) {
                auto message = test::parse_json(buffer_.substr(0, nul));
                buffer_.erase(0, nul + 1);
                return message;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) return std::nullopt;
            pollfd p{read_fd_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left)) <= 0) return std::nullopt;
            char chunk[65536];
            const auto n = read(read_fd_, chunk, sizeof chunk);
            if (n <= 0) return std::nullopt;
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }

    pid_t pid_ = -1;
    int write_fd_ = -1;
    int read_fd_ = -1;
    int next_id_ = 0;
    std::string buffer_;
    std::vector<json> events_;
};

// One tab of the browser.
class Page {
public:
    explicit Page(Browser& browser) : browser_(browser) {
        const auto target = browser_.command("Target.createTarget", wire::Value::object({{"url", "about:blank"}}));
        session_ = test::as<std::string>(browser_.command(
            "Target.attachToTarget", wire::Value::object({{"targetId", target["targetId"]}, {"flatten", true}}))["sessionId"]);
        browser_.command("Page.enable", wire::Value::object(), session_);
    }

    // Navigates and waits for the load of the page the navigation ends on.
    void open(const std::string& url) {
        browser_.command("Page.navigate", wire::Value::object({{"url", url}}), session_);
        if (!browser_.wait_event("Page.loadEventFired", session_)) throw std::runtime_error("page never loaded");
    }

    // Evaluates an expression (awaiting a promise) and returns its value.
    json eval(const std::string& expression) {
        const auto r = browser_.command(
            "Runtime.evaluate",
            wire::Value::object({{"expression", expression}, {"awaitPromise", true}, {"returnByValue", true}}), session_);
        if (r.contains("exceptionDetails")) throw std::runtime_error("script failed: " + r["exceptionDetails"].dump());
        return r["result"]["value"];
    }

private:
    Browser& browser_;
    std::string session_;
};

// Resolves with a snapshot of the page once `condition` holds (checked on every
// change of the document), or after `ms` with the snapshot as it is.
std::string when(const std::string& condition, const std::string& snapshot, int ms = 20000) {
    return "new Promise((resolve) => {"
           "  const snap = () => (" + snapshot + ");"
           "  const ok = () => { try { return (" + condition + "); } catch (e) { return false; } };"
           "  if (ok()) return resolve(snap());"
           "  const obs = new MutationObserver(() => { if (ok()) { obs.disconnect(); resolve(snap()); } });"
           "  obs.observe(document, {subtree: true, childList: true, attributes: true, characterData: true});"
           "  setTimeout(() => { obs.disconnect(); resolve(snap()); }, " + std::to_string(ms) + ");"
           "})";
}

constexpr char kMainSnapshot[] =
    "{status: document.getElementById('status').dataset.state,"
    " version: document.getElementById('info-version').textContent,"
    " appDb: document.getElementById('info-app-db').textContent,"
    " profile: document.getElementById('info-profile').textContent,"
    " tasks: [...document.querySelectorAll('#tasks li')].map((li) => li.dataset.taskId),"
    " detail: document.querySelector('#tasks .detail')?.textContent ?? null,"
    " violations: document.documentElement.dataset.cspViolations ?? null,"
    " lastViolation: document.documentElement.dataset.lastViolation ?? null,"
    " shownViolations: document.getElementById('violation-count').textContent}";

class ChromiumTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(kChromium)) GTEST_SKIP() << "headless Chromium is not installed";
    }
};

TEST_F(ChromiumTest, MainPageRendersCallsCommandsAndReportsReady) {
    BridgeHarness harness(stub_commands, /*publish_info=*/false);
    std::mutex mutex;
    std::condition_variable cv;
    std::optional<std::string> ready_payload;
    // Like the program's task registry: a change arrives while the page is open.
    auto subscription = harness.app().events->listen("app://ready", [&](const framework::Event& e) {
        {
            std::lock_guard lock(mutex);
            ready_payload = e.payload_json;
        }
        cv.notify_all();
        harness.app().emit("tasks:changed", kLiveTasks);
    });

    Browser browser(harness.dir() / "chromium");
    Page page(browser);
    page.open(harness.server().interface_url());
    EXPECT_EQ(page.eval("location.pathname"), "/index.html") << "the token bootstrap lands on the main page";
    EXPECT_EQ(page.eval("location.search"), "") << "the token does not stay in the address";

    const auto state = page.eval(when("document.getElementById('status').dataset.state !== 'loading' && "
                                      "[...document.querySelectorAll('#tasks li')].some((li) => li.dataset.taskId === '2')",
                                      kMainSnapshot));
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(cv.wait_for(lock, kStepTimeout, [&] { return ready_payload.has_value(); }))
            << "the page never reported ready: " << state.dump();
        EXPECT_EQ(test::parse_json(*ready_payload), test::parse_json(R"({"window":"main"})"));
    }
    EXPECT_EQ(state["status"], "ready") << state.dump();
    EXPECT_EQ(state["violations"], "0") << state.dump();
    EXPECT_EQ(state["shownViolations"], "0") << state.dump();
    EXPECT_EQ(state["version"], "2.4.0");
    EXPECT_EQ(state["appDb"], "/data/larkspin/app.db");
    EXPECT_EQ(state["profile"], "3");
    // The live "tasks:changed" replaced the list the page fetched first.
    EXPECT_EQ(state["tasks"], test::parse_json(R"(["2"])")) << state.dump();
    EXPECT_EQ(state["detail"], "Loudness");

    // The policy at work: the page's own commands go through, any other address
    // is blocked by the browser before a request leaves the page.
    EXPECT_EQ(page.eval("fetch('/ipc/get_app_info', {method: 'POST', headers: {'Content-Type': 'application/json'},"
                        " body: '{}'}).then((r) => r.json()).then((v) => v.version)"),
              "2.4.0");
    EXPECT_EQ(page.eval("fetch('https://example.org/').then(() => 'loaded', () => 'blocked')"), "blocked");
    const auto after = page.eval(when("document.documentElement.dataset.cspViolations === '1'", kMainSnapshot));
    EXPECT_EQ(after["violations"], "1");
    EXPECT_EQ(after["lastViolation"], "connect-src https://example.org/") << after.dump();
}

TEST_F(ChromiumTest, SplashPageRunsUnderItsNoncedPolicy) {
    BridgeHarness harness(stub_commands, /*publish_info=*/false);
    Browser browser(harness.dir() / "chromium");
    Page page(browser);
    page.open(harness.server().interface_url() + "&next=%2Fsplash.html");
    EXPECT_EQ(page.eval("location.pathname"), "/splash.html");
    // The nonced style element applied: the page's background is the splash colour.
    EXPECT_EQ(page.eval("getComputedStyle(document.body).backgroundColor"), "rgb(18, 18, 18)");
    EXPECT_EQ(page.eval("document.documentElement.dataset.cspViolations ?? null"), "0");
}

// The script a desktop window runs before its page, here run in a page of the
// bridge's origin: links that open a new window go to the desktop's opener
// (a stub that records what it is given), other clicks stay with the page.
TEST_F(ChromiumTest, DesktopWindowScriptHandsNewWindowLinksToTheOpener) {
    TempDir stubs;
    const auto bin = stubs.path() / "bin";
    const auto opened = stubs.path() / "opened.txt";
    std::filesystem::create_directories(bin);
    {
        std::ofstream stub(bin / "xdg-open");
        stub << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << opened.string() << "'\n";
    }
    std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
    // Set before the bridge's threads start and restored after they are joined:
    // the environment is not safe to change while another thread reads it.
    ScopedEnv env{{"PATH", bin.string() + ":" + std::getenv("PATH")}, {"LARKSPIN_OPEN_BROWSER", "1"}};
    BridgeHarness harness(stub_commands, /*publish_info=*/false);

    Browser browser(harness.dir() / "chromium");
    Page page(browser);
    page.open(harness.server().interface_url());
    const auto url = harness.server().interface_url();
    const auto origin = url.substr(0, url.find('/', url.find("://") + 3));
    page.eval(web_windows::bridge_script(origin, harness.token(), "main") + " true");
    // Clicks of the cases below, each on a fresh link; a last listener keeps the
    // page where it is whatever the link would do.
    page.eval(R"JS(
      window.addEventListener("click", (e) => e.preventDefault());
      const click = (href, target, init = {}, handled = false) => {
        const a = document.createElement("a");
        a.href = href;
        if (target) a.target = target;
        if (handled) a.addEventListener("click", (e) => e.preventDefault());
        document.body.append(a);
        a.dispatchEvent(new MouseEvent("click", {bubbles: true, cancelable: true, button: 0, ...init}));
        a.remove();
      };
      click("https://example.org/new-window", "_blank");
      click("mailto:someone@example.org", "", {ctrlKey: true});
      click("tel:+3312345678", "", {shiftKey: true});
      click("http://example.org/same-window", "");
      click("https://example.org/handled", "_blank", {}, true);
      click("https://example.org/alt", "_blank", {altKey: true});
      click("https://example.org/middle", "_blank", {button: 1});
      click("file:///etc/passwd", "_blank");
      click("ftp://example.org/x", "", {ctrlKey: true});
      true
    )JS");
    ASSERT_TRUE(test::wait_until([&] {
        return std::filesystem::exists(opened) && test::read_text(opened).find("tel:") != std::string::npos &&
               test::read_text(opened).find("mailto:") != std::string::npos &&
               test::read_text(opened).find("new-window") != std::string::npos;
    })) << (std::filesystem::exists(opened) ? test::read_text(opened) : std::string("nothing opened"));
    // The three handed-over links only: the script decides each click at once,
    // and the others made no call at all.
    std::multiset<std::string> lines;
    std::istringstream in(test::read_text(opened));
    for (std::string line; std::getline(in, line);) lines.insert(line);
    EXPECT_EQ(lines, (std::multiset<std::string>{"https://example.org/new-window", "mailto:someone@example.org",
                                                 "tel:+3312345678"}));
}

}  // namespace
}  // namespace larkspin::test
