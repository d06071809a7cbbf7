/*
 * Builds fixture folders once and lets later processes find them by a hash of name and recipe. A
 * caller first looks for the finished folder, then takes a file lock, looks again, fills a partial
 * folder and renames it into place. The shell helpers below serve the makers: tool chains are
 * quoted into command groups, and the groups become one script run in the folder being filled.
 */
#include "support/fixture_cache.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <system_error>

#include "support/audio_fixture.hpp"
#include "support/dirs.hpp"

namespace larkspin::test {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kKeyDigits = 16;

// FNV-1a: stable across builds and runs, which std::hash does not promise.
struct Fnv {
    // The standard 64-bit FNV-1a starting value; the multiplier below is its prime.
    std::uint64_t h = 0xcbf29ce484222325ULL;
    void add(std::string_view text) {
        // Taken as unsigned, since a negative char would be sign-extended and flip the upper bits
        // of the hash.
        for (unsigned char c : text) {
            h ^= c;
            h *= 0x100000001b3ULL;
        }
    }
    std::string hex() const {
        char out[kKeyDigits + 1];
        // Zero-padded, so a small hash still has the full 16 digits that is_set_of counts on.
        std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(h));
        return out;
    }
};

std::string recipe_key(std::string_view name, std::string_view recipe) {
    Fnv f;
    f.add(name);
    // Separates the two parts, so "ab" with "c" and "a" with "bc" hash differently. The length is
    // given because a plain literal would end at the NUL and add nothing.
    f.add(std::string_view("\0", 1));
    f.add(recipe);
    return f.hex();
}

// Whether `file` is a set of `name` (or its lock) under some key.
bool is_set_of(const std::string& file, const std::string& name) {
    std::string_view base = file;
    if (base.ends_with(".lock")) base.remove_suffix(5);
    // The exact length keeps apart names that begin alike: a set of "tone" has 4 + 1 + 16 = 21
    // characters, so a "tone-low" set with its 25 is not taken for one.
    if (base.size() != name.size() + 1 + kKeyDigits || !base.starts_with(name + "-")) return false;
    return base.substr(name.size() + 1).find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// What earlier recipes of `name` left; the current set and its lock stay.
void remove_other_recipes(const fs::path& root, const std::string& name, const std::string& key) {
    std::error_code ec;
    // Gathered first and removed afterwards, so the folder does not change while it is being
    // iterated.
    std::vector<fs::path> stale;
    for (const auto& entry : fs::directory_iterator(root, ec)) {
        const std::string file = entry.path().filename().string();
        if (file != key && file != key + ".lock" && is_set_of(file, name)) stale.push_back(entry.path());
    }
    for (const auto& p : stale) fs::remove_all(p, ec);
}

// An exclusive flock on a file, held while the object lives; the kernel drops it
// when the process dies, so a killed maker never blocks the next one.
class FileLock {
public:
    // Close-on-exec keeps the tools a maker starts from inheriting the descriptor; one that
    // outlived the maker would otherwise go on holding the lock.
    explicit FileLock(const fs::path& file) : fd_(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
        if (fd_ < 0) return;
        int r = 0;
        // A signal can interrupt the blocking wait, which is then simply begun again.
        while ((r = ::flock(fd_, LOCK_EX)) != 0 && errno == EINTR) {
        }
        if (r != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~FileLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would close the same descriptor twice.
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool held() const { return fd_ >= 0; }

private:
    // Is -1 when opening or locking failed.
    int fd_;
};

std::string quoted(const std::string& text) {
    // A single quote cannot be escaped inside single quotes, so the string is closed, an escaped
    // quote added and the string reopened: it's becomes 'it'\''s'.
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

}  // namespace

tl::expected<fs::path, std::string> cached_fixture_in(const fs::path& root, std::string_view name,
                                                      std::string_view recipe, const FixtureMaker& make) {
    const std::string key = std::string(name) + "-" + recipe_key(name, recipe);
    const fs::path ready = root / key;
    // A set only ever appears whole (by rename), so finding it is enough.
    if (fs::is_directory(ready)) return ready;

    std::error_code ec;
    fs::create_directories(root, ec);
    if (ec) return tl::unexpected("cannot make " + root.string() + ": " + ec.message());
    // Held until the function returns, so it also covers the clean-up after a failure and the
    // removal of older sets.
    const FileLock lock(root / (key + ".lock"));
    if (!lock.held()) return tl::unexpected("cannot lock " + (root / (key + ".lock")).string());
    if (fs::is_directory(ready)) return ready;  // made while we waited

    // Only the lock holder uses this name: whatever is there was left by a maker
    // that died.
    const fs::path partial = root / (key + ".partial");
    fs::remove_all(partial, ec);
    // Also fails when the folder already exists, so the maker is sure to start with an empty one.
    if (!fs::create_directory(partial, ec) || ec)
        return tl::unexpected("cannot make " + partial.string() + ": " + ec.message());

    std::string failure;
    try {
        if (!make(partial)) failure = "making the fixture set " + key + " failed";
    } catch (const std::exception& e) {
        failure = "making the fixture set " + key + " failed: " + e.what();
    }
    if (failure.empty()) {
        // Both paths lie in the same root, so this is a rename within one folder and others see
        // either no set or the whole one.
        fs::rename(partial, ready, ec);
        if (ec) failure = "cannot move " + partial.string() + " into place: " + ec.message();
    }
    if (!failure.empty()) {
        fs::remove_all(partial, ec);
        return tl::unexpected(failure);
    }
    // Reached only once the new set is in place, so a recipe that fails does not cost the older
    // sets.
    remove_other_recipes(root, std::string(name), key);
    return ready;
}

tl::expected<fs::path, std::string> cached_fixture(std::string_view name, std::string_view recipe,
                                                   const FixtureMaker& make) {
    return cached_fixture_in(build_dir() / "test-fixtures", name, recipe, make);
}

std::string recipe_text(const std::vector<std::vector<std::string>>& commands) {
    std::string text;
    for (const auto& argv : commands) {
        // A NUL ends each argument and a newline each command, so {"a b"} and {"a", "b"} give
        // different recipes.
        for (const auto& arg : argv) text += arg + '\0';
        text += '\n';
    }
    return text;
}

std::string program_identity() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    const auto size = fs::file_size(self, ec);
    const auto written = fs::last_write_time(self, ec).time_since_epoch().count();
    return self.string() + "\n" + std::to_string(size) + "\n" + std::to_string(written);
}

std::string text_hash(std::string_view text) {
    Fnv f;
    f.add(text);
    return f.hex();
}

bool run_shell_in(const fs::path& folder, const std::string& command) {
    const std::string line = "cd " + quoted(folder.string()) + " && " + command;
    return std::system(line.c_str()) == 0;
}

bool run_shell_groups_in(const fs::path& folder, const std::vector<std::vector<std::string>>& groups) {
    std::string script = "pids=''; ";
    for (const auto& group : groups) {
        std::string chain;
        // Braces keep a command with its own ; or || as one unit: a group of a and b becomes "{ a;
        // } && { b; }", and b runs only if a succeeded.
        for (const auto& command : group) chain += (chain.empty() ? "" : " && ") + ("{ " + command + "; }");
        // An empty group is left out, because empty parentheses are a shell syntax error.
        if (!chain.empty()) script += "( " + chain + " ) & pids=\"$pids $!\"; ";
    }
    // Waits for each process by its id, since a bare wait would hide their exit codes. The loop
    // goes on after a failure, so no group is still writing when the caller clears the folder.
    // With no groups the result is success.
    script += "rc=0; for p in $pids; do wait $p || rc=1; done; exit $rc";
    return run_shell_in(folder, script);
}

bool run_tool_chains_in(const fs::path& folder, const std::vector<ToolChain>& chains) {
    std::vector<std::vector<std::string>> groups;
    for (const auto& chain : chains) {
        auto& group = groups.emplace_back();
        for (const auto& argv : chain) {
            std::string line;
            for (const auto& arg : argv) line += (line.empty() ? "" : " ") + quoted(arg);
            group.push_back(line);
        }
    }
    return run_shell_groups_in(folder, groups);
}

bool run_tools_side_by_side_in(const fs::path& folder, const std::vector<std::vector<std::string>>& commands) {
    std::vector<ToolChain> chains;
    for (const auto& argv : commands) chains.push_back({argv});
    return run_tool_chains_in(folder, chains);
}

tl::expected<std::filesystem::path, std::string> python_fixture(std::string_view name, const std::string& script) {
    // Capturing by reference is enough, as the maker is called, if at all, before cached_fixture
    // returns.
    return cached_fixture(name, script, [&script](const std::filesystem::path& dir) {
        return run_tool({"/usr/bin/python3", "-c", script}, dir);
    });
}

}  // namespace larkspin::test
