#include "support/process_ended.hpp"

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace larkspin::test {
namespace {

// The state letter and process group of /proc/<pid>/stat; false when it
// cannot be read (the process is gone).
bool read_stat(const std::filesystem::path& stat, char& state, pid_t& group) {
    std::ifstream in(stat);
    std::string text;
    if (!std::getline(in, text)) return false;
    // The name, in parentheses, may hold spaces: the fields follow its last ')'.
    const auto close = text.rfind(')');
    if (close == std::string::npos || close + 2 >= text.size()) return false;
    pid_t parent = 0;
    std::istringstream fields(text.substr(close + 2));
    return static_cast<bool>(fields >> state >> parent >> group);
}

bool ended_state(char state) { return state == 'Z' || state == 'X'; }

}  // namespace

bool process_ended(pid_t pid) {
    if (::kill(pid, 0) != 0) return true;
    char state = 0;
    pid_t group = 0;
    return !read_stat("/proc/" + std::to_string(pid) + "/stat", state, group) || ended_state(state);
}

bool group_ended(pid_t pgid) {
    if (::kill(-pgid, 0) != 0) return true;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        char state = 0;
        pid_t group = 0;
        if (read_stat(entry.path() / "stat", state, group) && group == pgid && !ended_state(state)) return false;
    }
    return true;
}

}  // namespace larkspin::test
