#include "core/base/thread_name.hpp"

#include <dirent.h>
#include <pthread.h>

namespace larkspin::base {

namespace {

constexpr std::string_view kWordEnds = "-_. ";

bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The longest start of `text` that fits in `limit` bytes and ends on a character boundary.
std::string_view cut_at_character(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return text;
    std::size_t end = limit;
    while (end > 0 && is_continuation_byte(text[end])) --end;
    return text.substr(0, end);
}

// kernel_thread_name as a view into `full_name`.
std::string_view fitted(std::string_view full_name) {
    std::string_view rest = full_name;
    while (rest.size() > kKernelThreadNameMax) {
        const auto word_end = rest.find_first_of(kWordEnds);
        // A separator at the very end leaves no word behind it to keep.
        if (word_end == std::string_view::npos || word_end + 1 == rest.size()) break;
        rest.remove_prefix(word_end + 1);
    }
    return cut_at_character(rest, kKernelThreadNameMax);
}

}  // namespace

std::string kernel_thread_name(std::string_view full_name) { return std::string(fitted(full_name)); }

bool set_current_thread_name(std::string_view full_name) noexcept {
    // Copied into a fixed buffer so naming a thread never allocates.
    char name[kKernelThreadNameMax + 1] = {};
    fitted(full_name).copy(name, kKernelThreadNameMax);
    return pthread_setname_np(pthread_self(), name) == 0;
}

std::size_t running_thread_count() noexcept {
    DIR* tasks = ::opendir("/proc/self/task");
    if (tasks == nullptr) return 0;
    std::size_t count = 0;
    while (const dirent* entry = ::readdir(tasks)) {
        if (entry->d_name[0] != '.') ++count;
    }
    ::closedir(tasks);
    return count;
}

}  // namespace larkspin::base
