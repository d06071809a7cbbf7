/*
 * Starts processes with posix_spawnp, sends their output to files and learns how they ended by
 * polling waitpid. Program keeps a process running across a test's steps, while run() and call()
 * see one through to its end; both rest on spawn, wait_exit and decode. Waiting for readiness
 * means rereading the output file or asking the running program through a second process,
 * `larkspin call`, which has to share its root. A pid is reaped once, so Program stores the status
 * in status_ and checks it before it signals or waits again.
 */
#include "support/program.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/dirs.hpp"

extern char** environ;

namespace larkspin::test {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

constexpr const char* kAddressMark = "http://127.0.0.1:";

bool starts_with(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// Puts exits and signals into one number: exit code 3 gives 3, an end by SIGKILL (9) gives 128 + 9
// = 137.
int decode(int raw) {
    if (WIFEXITED(raw)) return WEXITSTATUS(raw);
    if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
    return -1;
}

std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

// Starts `launch`; its pid, or -1 (with a test failure) when it could not start.
pid_t spawn(const Launch& launch) {
    if (launch.argv.empty()) {
        ADD_FAILURE() << "nothing to start";
        return -1;
    }
    // Both arrays only point into the strings of `launch`, which must stay unchanged until the
    // spawn call returns. Each ends with a null pointer, as exec expects.
    std::vector<char*> argv;
    for (const auto& a : launch.argv) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& e : launch.env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // No terminal of the test's: a program that would ask there finds nobody.
    posix_spawn_file_actions_addopen(&actions, 0, launch.in.empty() ? "/dev/null" : launch.in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, launch.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, launch.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // File actions run in the order they were added: relative output and input paths are opened
    // from the test's own folder, before the child changes to cwd.
    if (!launch.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, launch.cwd.c_str());
    // Nothing else of the test's is handed on: a peer that outlives its test (a
    // server started inside a death test's child) would otherwise hold the child's
    // status pipe open, and gtest would wait on it for ever.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = -1;
    // The error comes back as the return value, not in errno. A bare program name is looked up on
    // the test's PATH, not on the one in launch.env.
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        ADD_FAILURE() << "could not start " << launch.argv[0] << ": " << std::strerror(rc);
        return -1;
    }
    return pid;
}

// The processes below `pid`, children first: those that a program ended by
// SIGKILL had no chance to end (a shell a command ran, and what it ran), which
// would be left behind when it goes.
std::vector<pid_t> descendants(pid_t pid) {
    std::vector<pid_t> found;
    std::error_code ec;
    // The kernel lists a child under the thread that started it, so every thread's file is read.
    // If 10 started 11 and 13, and 11 started 12, the answer for 10 is 11, 12, 13. A pid that is
    // already gone gives an empty list.
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::istringstream children(read_text(task.path() / "children"));
        for (pid_t child = 0; children >> child;) {
            found.push_back(child);
            const auto below = descendants(child);
            found.insert(found.end(), below.begin(), below.end());
        }
    }
    return found;
}

// Kills `pid` and what it started, and reaps it.
void kill_with_descendants(pid_t pid) {
    // The list has to be taken before the kill: once `pid` is dead its children get another parent
    // and can no longer be found through it. Only `pid` is waited for, since the others are not
    // this process's children.
    const auto below = descendants(pid);
    kill(pid, SIGKILL);
    for (const pid_t p : below) kill(p, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// Waits at most `limit` for `pid` to end; its decoded status, or nothing.
std::optional<int> wait_exit(pid_t pid, std::chrono::milliseconds limit) {
    // The process is checked before the clock, so a limit of zero still notices one that has
    // already ended. A returned status means the pid has been reaped and must not be signalled or
    // waited for again.
    const auto deadline = Clock::now() + limit;
    while (true) {
        int raw = 0;
        if (waitpid(pid, &raw, WNOHANG) == pid) return decode(raw);
        if (Clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(5ms);
    }
}

}  // namespace

fs::path larkspin_binary() { return build_dir() / "src" / "larkspin"; }

std::vector<std::string> program_env(const fs::path& root, const std::vector<std::string>& extra,
                                     const std::vector<std::string>& drop) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry(*e);
        // Matching is by the start of the whole "NAME=value" entry: "DISPLAY=" drops DISPLAY but
        // keeps WAYLAND_DISPLAY, which is why clean_session_launch names both.
        bool keep = !starts_with(entry, "XDG_");
        for (const auto& prefix : drop) keep = keep && !starts_with(entry, prefix);
        if (keep) env.push_back(std::move(entry));
    }
    env.push_back("XDG_DATA_HOME=" + (root / "data").string());
    env.push_back("XDG_STATE_HOME=" + (root / "state").string());
    env.push_back("XDG_CONFIG_HOME=" + (root / "config").string());
    env.push_back("XDG_CACHE_HOME=" + (root / "cache").string());
    env.push_back("XDG_RUNTIME_DIR=" + (root / "run").string());
    // Nothing is removed to make room for `extra`: to replace an inherited variable, name it in
    // `drop` as well, or the list holds two entries for it.
    env.insert(env.end(), extra.begin(), extra.end());
    fs::create_directories(root / "run");
    // Set explicitly because the mode of a newly created folder depends on the umask, and a folder
    // left from an earlier call keeps the mode it had.
    fs::permissions(root / "run", fs::perms::owner_all, fs::perm_options::replace);
    return env;
}

Launch program_launch(const fs::path& root, std::vector<std::string> env) {
    Launch launch;
    launch.argv = {larkspin_binary().string()};
    // An empty list stands for the default here, so a process without any environment cannot be
    // asked for this way.
    launch.env = env.empty() ? program_env(root) : std::move(env);
    launch.out = root / "stdout.txt";
    launch.err = root / "stderr.txt";
    return launch;
}

Launch clean_session_launch(const fs::path& root, const std::vector<std::string>& extra) {
    return program_launch(root, program_env(root, extra, {"LARKSPIN_", "DISPLAY=", "WAYLAND_DISPLAY=", "GDK_BACKEND="}));
}

Program::Program(Launch launch) : launch_(std::move(launch)) {
    pid_ = spawn(launch_);
    if (pid_ > 0) stop_at_exit();
}

Program::Program(Program&& other) noexcept
    : launch_(std::move(other.launch_)), pid_(other.pid_), status_(std::move(other.status_)) {
    // With pid_ at -1 the moved-from object's destructor leaves the process alone. The exit hook
    // cannot simply be moved along, because its lambda holds the address of `other`; it is dropped
    // there and made anew for this object.
    other.pid_ = -1;
    if (other.at_exit_) {
        other.at_exit_.reset();
        stop_at_exit();
    }
}

// A server that a death test's child started in the test's set-up (an smbd)
// would otherwise outlive the test: the child exits before any tear-down.
void Program::stop_at_exit() {
    // stop() answers -1 when the process outlasts the limit, and only then does SIGKILL follow, so
    // the two waits take about ten seconds at most.
    at_exit_.emplace([this] {
        if (stop(SIGTERM, 5s) < 0) stop(SIGKILL, 5s);
    });
}

Program::~Program() {
    // The hook goes first, as it refers to this object. A process with a known status is not
    // killed: it has been reaped, and its pid may by now belong to another.
    at_exit_.reset();
    if (pid_ > 0 && !status_) kill_with_descendants(pid_);
}

std::optional<int> Program::exit_status() {
    // waitpid reports an ended child only once, so the answer is kept and later calls return it
    // without asking again.
    if (!status_ && pid_ > 0) {
        int raw = 0;
        if (waitpid(pid_, &raw, WNOHANG) == pid_) status_ = decode(raw);
    }
    return status_;
}

std::string Program::wait_for_address(std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (true) {
        // Only a complete line counts: the port may still be half written.
        const std::string out = read_text(launch_.out);
        const auto at = out.find(kAddressMark);
        if (at != std::string::npos) {
            const auto end = out.find('\n', at);
            if (end != std::string::npos) return trimmed(out.substr(at, end - at));
        }
        // Reached only after the output has been searched, so a limit of zero means a single look
        // without waiting; wait_for_active_profile relies on this.
        if (pid_ <= 0 || exit_status() || Clock::now() >= deadline) return {};
        std::this_thread::sleep_for(20ms);
    }
}

std::string Program::report() {
    std::string text = launch_.argv.empty() ? std::string("(nothing)") : launch_.argv[0];
    if (pid_ <= 0)
        text += " did not start";
    else if (const auto status = exit_status())
        text += " ended with status " + std::to_string(*status);
    else
        text += " still runs";
    text += "\n--- standard output ---\n" + read_text(launch_.out);
    text += "\n--- standard error ---\n" + read_text(launch_.err);
    return text;
}

int Program::stop(int signal_number, std::chrono::milliseconds limit) {
    if (pid_ <= 0) return -1;
    // Asking first reaps a process that has ended unnoticed, so that no signal goes to a pid that
    // is no longer its own.
    if (!exit_status()) {
        const auto below = signal_number == SIGKILL ? descendants(pid_) : std::vector<pid_t>{};
        kill(pid_, signal_number);
        for (const pid_t p : below) kill(p, SIGKILL);
        // After a timeout status_ stays empty and the process counts as running, so stop() can be
        // called again with a stronger signal.
        status_ = wait_exit(pid_, limit);
    }
    return status_.value_or(-1);
}

RunResult run(const Launch& launch, std::chrono::milliseconds limit) {
    RunResult result;
    const pid_t pid = spawn(launch);
    // spawn has already recorded the test failure; the result keeps its status of -1 and empty
    // texts.
    if (pid <= 0) return result;
    const auto status = wait_exit(pid, limit);
    if (!status) {
        kill_with_descendants(pid);
        ADD_FAILURE() << launch.argv[0] << " did not end within " << limit.count() << " ms";
    }
    // A process killed at the limit also gets -1, but what it wrote until then is still returned.
    result.status = status.value_or(-1);
    result.out = trimmed(read_text(launch.out));
    result.err = trimmed(read_text(launch.err));
    return result;
}

RunResult call(const fs::path& root, const std::string& command, const std::string& args,
               std::vector<std::string> env) {
    Launch launch;
    launch.argv = {larkspin_binary().string(), "call", command};
    if (!args.empty()) launch.argv.push_back(args);
    launch.env = env.empty() ? program_env(root) : std::move(env);
    // These names are the same for every call, so each call under a root overwrites the output of
    // the one before. Calls that overlap need call_launch with a name for each.
    launch.out = root / "call.out.txt";
    launch.err = root / "call.err.txt";
    return run(launch);
}

Launch call_launch(const fs::path& root, std::vector<std::string> env, const std::string& command,
                   const std::string& args, const std::string& name) {
    Launch launch;
    launch.argv = {larkspin_binary().string(), "call", command, "-"};
    launch.env = std::move(env);
    launch.out = root / (name + ".out.txt");
    launch.err = root / (name + ".err.txt");
    launch.in = root / (name + ".in.json");
    // The temporary stream is closed at the end of this statement, so the whole input is on disk
    // before the caller can start the process.
    std::ofstream(launch.in, std::ios::binary | std::ios::trunc) << args;
    return launch;
}

std::string read_text(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    // For a missing or empty file nothing is inserted and the stream is merely marked failed;
    // str() still gives an empty string.
    text << in.rdbuf();
    return text.str();
}

std::string read_tail(const fs::path& file, std::size_t max_bytes) {
    std::string text = read_text(file);
    // Cuts from the front by bytes: of 10 with a maximum of 4 the first 6 go, so the text may
    // begin in the middle of a line.
    if (text.size() > max_bytes) text.erase(0, text.size() - max_bytes);
    return text;
}

std::string program_logs(const fs::path& root) {
    std::string text;
    const auto logs = root / "state" / "app.larkspin" / "logs";
    // Iterating over a missing folder would throw. The iterator promises no order, so the joined
    // files need not follow one another in time.
    if (!fs::is_directory(logs)) return text;
    for (const auto& entry : fs::directory_iterator(logs)) text += read_text(entry.path());
    return text;
}

std::string line_with(const std::string& text, const std::string& part) {
    const auto at = text.find(part);
    if (at == std::string::npos) return {};
    // In "a\nbcd\ne" the part "c" is at 3 and the line end before it at 1, so the line starts at 2
    // and runs 3 characters: "bcd". On a last line without a line end, substr stops at the end of
    // the text.
    const auto begin = text.rfind('\n', at);
    const auto start = begin == std::string::npos ? 0 : begin + 1;
    return text.substr(start, text.find('\n', at) - start);
}

fs::path find_file_named(const fs::path& root, const std::string& name) {
    std::error_code ec;
    // With the error code, a folder that is missing or cannot be read ends the search with an
    // empty path instead of an exception.
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->path().filename() == name) return it->path();
    return {};
}

bool wait_for_active_profile(Program& program, const std::filesystem::path& root, std::int64_t id,
                             std::chrono::milliseconds limit) {
    // The closing brace keeps profile 1 from matching 12. It also requires the field to be the
    // last in its JSON object.
    const std::string active = "\"active_profile_id\":" + std::to_string(id) + "}";
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        // No call is made until the address has been printed. Each call may itself take up to
        // run()'s limit, so the whole wait can last longer than `limit`.
        if (!program.wait_for_address(std::chrono::milliseconds(0)).empty() &&
            call(root, "get_app_info", "{}", program.env()).out.find(active) != std::string::npos)
            return true;
        if (program.exit_status()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

fs::path wait_for_profile_db(const fs::path& root, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto db = find_file_named(root / "data", "data.db");
        // The file alone is not enough, since it can exist before its tables do; a successful
        // answer about a setting shows that they can be read.
        if (!db.empty() && call(root, "get_profile_setting", R"({"key":"player.volume"})").status == 0) return db;
        if (std::chrono::steady_clock::now() >= deadline) return {};
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

RunResult scan_new_library(const fs::path& root, const fs::path& db, const fs::path& folder) {
    // Both the SQL and the scan request count on id 1, so the database must not have held a
    // library or folder before.
    sqlite_answer(db, "INSERT INTO library (name, created_at, updated_at) VALUES ('Music', 1, 1); "
                      "INSERT INTO library_folder (library_id, path) VALUES (1, '" + folder.string() + "');");
    return call(root, "scan_folder", R"({"folderId":1,"deep":false})");
}

std::string sqlite_answer(const std::filesystem::path& db, const std::string& sql) {
    // The shell sees `sql` inside double quotes, so string values in it are written with single
    // quotes, as in scan_new_library.
    const std::string command = "sqlite3 -cmd '.timeout 10000' '" + db.string() + "' \"" + sql + "\"";
    // pclose runs when the pointer goes out of scope and waits for sqlite3 to end. Its exit status
    // is not passed on, and error messages go to the test's standard error, not into the answer.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string out;
    if (!pipe) return out;
    std::array<char, 512> buffer{};
    while (std::fgets(buffer.data(), static_cast<int>(buffer.size()), pipe.get()) != nullptr) out += buffer.data();
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

}  // namespace larkspin::test
