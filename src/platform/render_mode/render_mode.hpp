#pragma once
// How the interface renders in this launch: with the graphics processor or in
// software. A small state file in the data root carries a marker that a launch
// arms when it starts and disarms when the interface reports that it painted; a
// marker still armed at the next start means that launch never painted, and the
// next one falls back to software. A software launch that paints is remembered
// until the user asks to retry the graphics processor.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>
#include <string_view>

#include <tl/expected.hpp>

#include "core/wire/describe.hpp"

namespace larkspin::render_mode {

enum class RenderMode : std::uint8_t { Gpu, Software };

enum class RenderReason : std::uint8_t {
    Default,
    Forced,
    PreviousLaunchNeverPainted,
    Remembered,
    SoftwareDidNotHelp,
};

constexpr auto describe(wire::Tag<RenderMode>) {
    return wire::enumeration<RenderMode>("RenderMode", {{RenderMode::Gpu, "gpu"}, {RenderMode::Software, "software"}})
        .accepting_single_key_object();
}

constexpr auto describe(wire::Tag<RenderReason>) {
    return wire::enumeration<RenderReason>("RenderReason",
                                           {
                                               {RenderReason::Default, "default"},
                                               {RenderReason::Forced, "forced"},
                                               {RenderReason::PreviousLaunchNeverPainted, "previous-launch-never-painted"},
                                               {RenderReason::Remembered, "remembered"},
                                               {RenderReason::SoftwareDidNotHelp, "software-did-not-help"},
                                           });
}

// The content of "renderer.json": the mode later launches start from, and the
// marker (the mode of a launch that has started and not painted yet, and that
// launch's process id). Absent fields are left out of the file; an array may stop
// before the process id, which is then absent.
struct RenderState {
    std::optional<RenderMode> remembered;
    std::optional<RenderMode> armed;
    std::optional<std::uint32_t> armed_by;

    friend bool operator==(const RenderState&, const RenderState&) = default;
    // The whole text as one RenderState; white space only may follow.
    static tl::expected<RenderState, std::string> from_json(std::string_view text);
};

// Modes by name ("gpu", "software"), the status answer's words, not a software flag.
constexpr auto describe(wire::Tag<RenderState>) {
    return wire::record<RenderState>("RenderState",
                                     wire::field("remembered", &RenderState::remembered).omitted_if_absent(),
                                     wire::field("armed", &RenderState::armed).omitted_if_absent(),
                                     wire::field("armed_by", &RenderState::armed_by).omitted_if_absent().default_init());
}

// The answer of "renderer_status".
struct RendererStatus {
    RenderMode mode = RenderMode::Gpu;
    RenderReason reason = RenderReason::Default;
    bool can_retry_gpu = false;
};

constexpr auto describe(wire::Tag<RendererStatus>) {
    return wire::record<RendererStatus>("RendererStatus", wire::field("mode", &RendererStatus::mode),
                                      wire::field("reason", &RendererStatus::reason),
                                      wire::field("canRetryGpu", &RendererStatus::can_retry_gpu));
}

// This launch's decision.
struct RenderDecision {
    std::filesystem::path state_file;
    std::vector<std::string> notes;  // logged once logging runs, in this order
    RenderMode mode = RenderMode::Gpu;
    bool can_retry_gpu = false;
    RenderReason reason = RenderReason::Default;
    std::optional<RenderMode> remembered;  // as armed into the file
    // False in a session without a display: no window can paint there, so this
    // launch neither arms the marker nor rewrites the state file on its own.
    bool marker_in_use = true;
    RenderState as_read;  // the state file when the decision was made
};

// What a decision reads from the process; the real values come from
// process_inputs(), tests give their own.
struct DecideInputs {
    std::uint32_t own_pid = 0;
    // "LARKSPIN_RENDERER": none when unset or not valid UTF-8.
    std::optional<std::string> renderer_variable;
    // Whether `pid` is another launch of this same program that is still running.
    std::function<bool(std::uint32_t pid)> is_running_launch_of_this_program;
    // Whether the session can show a window; the caller knows the session.
    bool has_display = true;
};

DecideInputs process_inputs();

// Writes the state file: deleted when neither "remembered" nor "armed" is set,
// else written to a temporary file in the same folder and renamed over it.
tl::expected<void, std::string> save_state(const std::filesystem::path& file, const RenderState& state);

// save_state for the writes after the decision: a failure is logged as the
// warning "could not write the renderer state" (err, path), not returned.
void persist_state(const std::filesystem::path& file, const RenderState& state);

// The temporary file's name, ".renderer.<pid>.<n>.tmp", and the writer's id read
// back from a name of exactly that shape (none for any other name).
std::string temp_state_name(std::uint32_t pid, std::uint64_t n);
std::optional<std::uint32_t> temp_state_writer(std::string_view name);

// The decision and the writers that follow it. One process-wide instance
// (process_state()); tests build their own. The decision is set once; every later
// write of the state file takes the state-file lock, so writes from the event
// loop, command threads and the fatal path never interleave.
class RenderModeState {
public:
    // Makes and stores the decision (a second call keeps the first) and arms the
    // marker, unless the session has no display. Single-threaded, before logging
    // exists: problems become notes.
    const RenderDecision& decide(const std::filesystem::path& data_root, const DecideInputs& inputs);

    const std::optional<RenderDecision>& decision() const { return decision_; }
    std::optional<RendererStatus> status() const;

    // Logs the notes as warnings and then "renderer selected"; nothing without a decision.
    void log_decision() const;

    // The interface painted: the marker is disarmed.
    void mark_painted();
    // Start-up failed for another reason than rendering: the marker is disarmed.
    void disarm();
    // A second launch ran its own decision before handing over; put this launch's
    // marker back.
    void restore_after_duplicate();
    // The user asked to try the graphics processor again at the next start.
    tl::expected<void, std::string> forget_software_fallback();
    // "renderer_retry_gpu": checks that there is something to undo, then forgets.
    tl::expected<void, std::string> retry_gpu();

    bool painted() const { return painted_.load(); }

private:
    std::optional<RenderMode> remembered_after_paint() const;  // lock held

    std::optional<RenderDecision> decision_;
    std::uint32_t own_pid_ = 0;
    std::atomic<bool> painted_{false};
    mutable std::mutex lock_;
    bool forgot_software_ = false;  // guarded by lock_
};

// The process's instance.
RenderModeState& process_state();

// In a software launch, tells the web-view runtime to draw without the graphics
// processor (variables set only when the user has not set them).
void prepare_software_webview();

}  // namespace larkspin::render_mode
