#pragma once
// One tag workshop batch is written or undone at a time in the whole process.
// The apply and the undo each hold a WritingGuard for their whole run; the flag
// is cleared when the guard goes, however the run ends (an error, a cancel, or
// the command's task dropped before it completed).
#include <atomic>
#include <string_view>

#include <tl/expected.hpp>

#include "app/base/error.hpp"

namespace larkspin::tag_workshop {

inline constexpr std::string_view kAlreadyWriting = "the tag workshop is already writing a batch";

// The process-wide flag: true while an apply or an undo runs. Set by an atomic
// swap and cleared only through WritingGuard; any thread may read it.
extern std::atomic<bool> WRITING;

class WritingGuard {
public:
    // Takes the flag, or fails with kAlreadyWriting (leaving the holder's flag
    // set).
    static tl::expected<WritingGuard, AppError> acquire();

    WritingGuard(WritingGuard&& other) noexcept : held_(other.held_) { other.held_ = false; }
    WritingGuard& operator=(WritingGuard&&) = delete;
    WritingGuard(const WritingGuard&) = delete;
    WritingGuard& operator=(const WritingGuard&) = delete;
    ~WritingGuard();

private:
    WritingGuard() = default;
    bool held_ = true;
};

// Whether a batch is being written or undone now (any thread).
bool is_writing() noexcept;

}  // namespace larkspin::tag_workshop
