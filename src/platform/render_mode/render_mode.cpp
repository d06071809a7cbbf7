/*
 * Picks the GPU or software renderer for a launch and notices when an earlier launch never got as
 * far as painting. decide must run first: it combines the environment variable, the stored state
 * file and the launch marker in it, then writes a marker of its own with this launch's mode and
 * pid. mark_painted or disarm removes that marker, so one still there at the next launch points to
 * a launch that failed, and decide switches to the other renderer. The later methods work from the
 * stored decision and rewrite the file under lock_.
 */
#include "platform/render_mode/render_mode.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include "core/base/process_temp_name.hpp"
#include "core/base/strings.hpp"
#include "core/logging/log.hpp"
#include "core/wire/codec.hpp"

namespace larkspin::render_mode {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kRenderModeLogTarget = "larkspin::render_mode";
constexpr std::string_view kStateFileName = "renderer.json";
constexpr std::string_view kVariable = "LARKSPIN_RENDERER";
// temp_state_writer recognises leftovers by this head and suffix, so files written under other
// values are no longer matched after a change here.
constexpr std::string_view kTempHead = "renderer";
constexpr std::string_view kTempSuffix = ".tmp";

// Names the temporary files of this process, so two writers never share one.
std::atomic<std::uint64_t> g_temp_counter{0};

std::string_view mode_name(RenderMode mode) { return mode == RenderMode::Software ? "software" : "gpu"; }

std::string_view reason_name(RenderReason reason) {
    switch (reason) {
        case RenderReason::Default: return "default";
        case RenderReason::Forced: return "forced";
        case RenderReason::PreviousLaunchNeverPainted: return "previous-launch-never-painted";
        case RenderReason::Remembered: return "remembered";
        case RenderReason::SoftwareDidNotHelp: return "software-did-not-help";
    }
    return "default";
}

// Well-formed UTF-8 (no overlong forms, surrogates or values above U+10FFFF).
bool valid_utf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The lead byte gives the sequence length, and 0 means it cannot start one: 0x80 to 0xBF
        // are continuation bytes, 0xC0 and 0xC1 could only begin overlong forms. For example, E2
        // 82 AC has lead 0xE2, so length 3.
        std::size_t len = c < 0x80 ? 1 : c < 0xC2 ? 0 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : c < 0xF5 ? 4 : 0;
        if (len == 0 || i + len > s.size()) return false;
        for (std::size_t k = 1; k < len; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        const auto c1 = static_cast<unsigned char>(s[i + (len > 1 ? 1 : 0)]);
        // These four leads allow only part of the continuation range as second byte. ED A0 80, for
        // instance, would be the surrogate U+D800. For a one-byte character c1 is c itself, and no
        // condition matches.
        if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 >= 0xA0) || (c == 0xF0 && c1 < 0x90) || (c == 0xF4 && c1 >= 0x90))
            return false;
        i += len;
    }
    return true;
}

// A JSON string literal of `s`, as the note quotes the refused value.
std::string json_quoted(std::string_view s) { return wire::to_json(std::string(s)); }

// Linux appends " (deleted)" to the exe link of a process whose program file was removed or
// replaced while it ran. Stripping it lets such a process still match: "/opt/a/larkspin (deleted)"
// gives "larkspin".
std::string final_component(std::string path) {
    constexpr std::string_view kDeleted = " (deleted)";
    while (path.size() >= kDeleted.size() && path.compare(path.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0)
        path.erase(path.size() - kDeleted.size());
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::optional<std::string> read_link(const std::string& link) {
    std::error_code ec;
    auto target = fs::read_symlink(link, ec);
    if (ec) return std::nullopt;
    return target.string();
}

// Whether the process `pid` still runs this program. A process that cannot be
// inspected (ended, a zombie, another user's) does not count, so its marker stands.
bool running_launch_of_this_program(std::uint32_t pid) {
    // Signal 0 delivers nothing and only checks that the process exists and may be signalled. Pid
    // 0 is excluded first because kill would take it as the caller's own process group.
    if (pid == 0 || ::kill(static_cast<pid_t>(pid), 0) != 0) return false;
    const auto theirs = read_link("/proc/" + std::to_string(pid) + "/exe");
    // Existence alone is not enough: the pid in an old marker may since have been given to an
    // unrelated program, which the name comparison rules out.
    const auto ours = read_link("/proc/self/exe");
    if (!theirs || !ours) return false;
    // File names only: this program started from another folder (a second install) still counts.
    // Names compare exactly, as paths do on this system.
    return final_component(*theirs) == final_component(*ours);
}

enum class ReadOutcome { Missing, Failed, Read };

// Fills `text` only on Read and `error` only on Failed. Missing is kept apart because having no
// file is normal and gives no note in decide.
ReadOutcome read_whole_file(const fs::path& file, std::string& text, std::string& error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        if (errno == ENOENT) return ReadOutcome::Missing;
        error = std::strerror(errno);
        return ReadOutcome::Failed;
    }
    std::ostringstream buf;
    buf << in.rdbuf();
    // Only `in` is checked: copying an empty file sets the fail bit on `buf`, so an empty file
    // still counts as Read, with empty text.
    if (in.bad()) {
        error = "read failed";
        return ReadOutcome::Failed;
    }
    text = buf.str();
    return ReadOutcome::Read;
}

tl::expected<void, std::string> write_all(const fs::path& file, const std::string& text) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return tl::unexpected(std::string(std::strerror(errno)));
    std::size_t done = 0;
    // write may take fewer bytes than offered: if 60 of 100 are accepted, the next round offers
    // the remaining 40. An interrupted call is simply repeated.
    while (done < text.size()) {
        const auto n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // The error text is taken before close, which may overwrite errno.
            const std::string why = std::strerror(errno);
            ::close(fd);
            return tl::unexpected(why);
        }
        done += static_cast<std::size_t>(n);
    }
    // Flushed before the rename, so a crash never leaves a half-written state file.
    const bool synced = ::fsync(fd) == 0;
    const std::string why = synced ? std::string() : std::strerror(errno);
    ::close(fd);
    if (!synced) return tl::unexpected(why);
    return {};
}

}  // namespace

DecideInputs process_inputs() {
    DecideInputs inputs;
    inputs.own_pid = static_cast<std::uint32_t>(::getpid());
    // A value that is not valid UTF-8 is treated as if the variable were unset, without a note.
    if (const char* value = std::getenv(std::string(kVariable).c_str()); value && valid_utf8(value))
        inputs.renderer_variable = std::string(value);
    inputs.is_running_launch_of_this_program = running_launch_of_this_program;
    return inputs;
}

std::string temp_state_name(std::uint32_t pid, std::uint64_t n) {
    return base::process_temp_name(kTempHead, static_cast<pid_t>(pid), n, kTempSuffix);
}

// The reverse of temp_state_name: returns the pid that wrote the file, or nothing when the name
// has another head or a writer that is not positive.
std::optional<std::uint32_t> temp_state_writer(std::string_view name) {
    const auto read = base::read_process_temp_name(name, kTempSuffix);
    if (!read || read->head != kTempHead || read->writer <= 0) return std::nullopt;
    return static_cast<std::uint32_t>(read->writer);
}

// A state with neither a remembered mode nor a marker is stored as no file at all, which decide
// reads back as the same empty state. A file already gone counts as success.
tl::expected<void, std::string> save_state(const fs::path& file, const RenderState& state) {
    if (!state.remembered && !state.armed) {
        std::error_code ec;
        fs::remove(file, ec);
        if (ec && ec != std::errc::no_such_file_or_directory) return tl::unexpected(ec.message());
        return {};
    }
    const std::string text = wire::to_json(state);
    const auto parent = file.parent_path();
    if (parent.empty()) return write_all(file, text);
    std::error_code ignored;
    // A failure here needs no handling of its own: if the folder is unusable, opening the
    // temporary file fails and that error is returned.
    fs::create_directories(parent, ignored);
    // The temporary file sits in the target's own folder because rename replaces a file atomically
    // only within one file system.
    const auto temp = parent / temp_state_name(static_cast<std::uint32_t>(::getpid()), g_temp_counter.fetch_add(1));
    if (auto written = write_all(temp, text); !written) {
        ::unlink(temp.c_str());
        return written;
    }
    if (::rename(temp.c_str(), file.c_str()) != 0) {
        const std::string why = std::strerror(errno);
        ::unlink(temp.c_str());
        return tl::unexpected(why);
    }
    return {};
}

// For callers that cannot return an error: a failed save is logged and the launch goes on.
void persist_state(const fs::path& file, const RenderState& state) {
    if (auto saved = save_state(file, state); !saved) {
        log::warn(kRenderModeLogTarget, "could not write the renderer state", {{"err", saved.error()}, {"path", file.string()}});
    }
}

const RenderDecision& RenderModeState::decide(const fs::path& data_root, const DecideInputs& inputs) {
    // The first call settles the launch; later calls return the same decision and ignore their
    // arguments.
    if (decision_) return *decision_;
    RenderDecision d;
    d.state_file = data_root / kStateFileName;
    own_pid_ = inputs.own_pid;

    std::optional<std::string> read_note;
    std::optional<std::string> duplicate_note;
    std::optional<std::string> env_note;

    RenderState stored;
    std::string text, error;
    switch (read_whole_file(d.state_file, text, error)) {
        case ReadOutcome::Missing: break;
        case ReadOutcome::Failed: read_note = "renderer state could not be read: " + error; break;
        case ReadOutcome::Read:
            if (auto parsed = RenderState::from_json(text)) stored = *parsed;
            else read_note = "renderer state unreadable, using the default: " + parsed.error();
            break;
    }

    std::optional<RenderMode> armed = stored.armed;
    // A marker set by another pid that still runs this program is no sign of failure, as that
    // launch may yet paint. A marker without a pid, or with this launch's own number, stands: this
    // launch has not armed one yet, so the number must come from an earlier process.
    if (armed && stored.armed_by && *stored.armed_by != inputs.own_pid && inputs.is_running_launch_of_this_program &&
        inputs.is_running_launch_of_this_program(*stored.armed_by)) {
        duplicate_note = "the renderer marker belongs to another launch that is still starting (pid " +
                         std::to_string(*stored.armed_by) + "), not to one that failed to paint";
        // Only the local copy is cleared; `stored` keeps the marker and goes into as_read, so
        // restore_after_duplicate can put it back.
        armed.reset();
    }

    std::optional<RenderMode> forced;
    if (inputs.renderer_variable) {
        // " GPU " is accepted as gpu; an empty value and "auto" force nothing and give no note.
        const auto value = base::to_lower_ascii(base::trim(*inputs.renderer_variable));
        if (value == "gpu") forced = RenderMode::Gpu;
        else if (value == "software") forced = RenderMode::Software;
        else if (!value.empty() && value != "auto")
            env_note = fmt::format("{} is {}, not one of gpu / software / auto; ignoring it", kVariable, json_quoted(value));
    }

    d.remembered = stored.remembered;
    // The order is the precedence: forced, then marker, then remembered mode, then default. A
    // forced launch leaves the remembered mode as it was, so an override does not erase it.
    if (forced) {
        d.mode = *forced;
        d.reason = RenderReason::Forced;
    } else if (armed == RenderMode::Gpu) {
        // Say launch 1 arms Gpu and dies: launch 2 lands here and arms Software. If it paints,
        // mark_painted remembers Software and launch 3 takes the Remembered branch; if it dies
        // too, launch 3 goes back to Gpu. Software is not remembered here, because it has not yet
        // proved to paint.
        d.mode = RenderMode::Software;
        d.reason = RenderReason::PreviousLaunchNeverPainted;
        d.can_retry_gpu = true;
    } else if (armed == RenderMode::Software) {
        d.mode = RenderMode::Gpu;
        d.reason = RenderReason::SoftwareDidNotHelp;
        d.remembered.reset();
    } else if (stored.remembered == RenderMode::Software) {
        d.mode = RenderMode::Software;
        d.reason = RenderReason::Remembered;
        d.can_retry_gpu = true;
        d.remembered = RenderMode::Software;
    } else {
        d.mode = RenderMode::Gpu;
        d.reason = RenderReason::Default;
    }

    std::optional<std::string> arm_note;
    d.marker_in_use = inputs.has_display;
    d.as_read = stored;
    if (d.marker_in_use) {
        // Written before anything is painted, replacing any older marker. A failure only adds a
        // note, since the renderer can still be used.
        if (auto armed_now = save_state(d.state_file, RenderState{d.remembered, d.mode, inputs.own_pid}); !armed_now)
            arm_note =
                "could not arm the renderer marker, so this launch is not covered by the fallback: " + armed_now.error();
    }

    for (auto* note : {&env_note, &read_note, &duplicate_note, &arm_note})
        if (*note) d.notes.push_back(**note);
    decision_ = std::move(d);
    return *decision_;
}

std::optional<RendererStatus> RenderModeState::status() const {
    if (!decision_) return std::nullopt;
    return RendererStatus{decision_->mode, decision_->reason, decision_->can_retry_gpu};
}

void RenderModeState::log_decision() const {
    if (!decision_) return;
    for (const auto& note : decision_->notes) log::warn(kRenderModeLogTarget, "renderer", {{"note", note}});
    log::info(kRenderModeLogTarget, "renderer selected",
              {{"mode", mode_name(decision_->mode)}, {"reason", reason_name(decision_->reason)}});
    if (!decision_->marker_in_use)
        log::info(kRenderModeLogTarget, "renderer marker not armed: this session has no display");
}

// Callers must have checked decision_ and hold lock_. A forced launch keeps the earlier memory, a
// painted software launch remembers Software, and a painted GPU launch remembers nothing, which
// makes save_state remove the file.
std::optional<RenderMode> RenderModeState::remembered_after_paint() const {
    if (forgot_software_) return std::nullopt;
    if (decision_->reason == RenderReason::Forced) return decision_->remembered;
    if (decision_->mode == RenderMode::Software) return RenderMode::Software;
    return std::nullopt;
}

void RenderModeState::mark_painted() {
    // Set before the lock is taken, so a forget_software_fallback that gets the lock after this
    // save sees the paint and does not arm the marker again.
    painted_.store(true);
    if (!decision_ || !decision_->marker_in_use) return;
    std::lock_guard lock(lock_);
    persist_state(decision_->state_file, RenderState{remembered_after_paint(), std::nullopt, std::nullopt});
}

// Removes the marker without drawing a conclusion: it writes back the remembered mode decide
// settled on and, unlike mark_painted, does not add Software because this launch used it.
void RenderModeState::disarm() {
    if (!decision_ || !decision_->marker_in_use) return;
    std::lock_guard lock(lock_);
    // A saved retry of the graphics processor stays saved.
    persist_state(decision_->state_file,
                  RenderState{forgot_software_ ? std::nullopt : decision_->remembered, std::nullopt, std::nullopt});
}

// A second launch runs decide on the same file and overwrites this launch's marker with its own.
// The contents are rebuilt from memory for the stage this launch has reached: marker never used,
// painted, or still waiting to paint.
void RenderModeState::restore_after_duplicate() {
    if (!decision_) return;
    std::lock_guard lock(lock_);
    const bool was_painted = painted_.load();
    if (!decision_->marker_in_use) {
        // The duplicate's marker goes; the file is put back as this launch found it.
        persist_state(decision_->state_file, forgot_software_ ? RenderState{} : decision_->as_read);
    } else if (was_painted) {
        persist_state(decision_->state_file, RenderState{remembered_after_paint(), std::nullopt, std::nullopt});
    } else {
        // As in disarm: a saved retry of the graphics processor stays saved.
        persist_state(decision_->state_file,
                      RenderState{forgot_software_ ? std::nullopt : decision_->remembered, decision_->mode, own_pid_});
    }
    log::debug(kRenderModeLogTarget, "renderer state restored after a duplicate launch", {{"painted", was_painted}});
}

tl::expected<void, std::string> RenderModeState::forget_software_fallback() {
    if (!decision_) return tl::unexpected(std::string("the renderer state is not available this launch"));
    std::lock_guard lock(lock_);
    RenderState state;
    // Until the first paint the marker must survive the rewrite, or a failure of this launch would
    // go unnoticed by the next.
    if (!painted_.load() && decision_->marker_in_use) {
        state.armed = decision_->mode;
        state.armed_by = own_pid_;
    }
    if (auto saved = save_state(decision_->state_file, state); !saved) return saved;
    // Set only after a successful save, so a failed attempt changes nothing. From then on
    // mark_painted, disarm and restore_after_duplicate no longer write Software back as
    // remembered.
    forgot_software_ = true;
    log::info(kRenderModeLogTarget, "renderer: forgot the software fallback; the next launch will try the GPU");
    return {};
}

tl::expected<void, std::string> RenderModeState::retry_gpu() {
    if (!decision_) return tl::unexpected(std::string("the renderer state is not available this launch"));
    // True only when software was chosen because of a marker or the remembered mode; a forced
    // launch is refused. The running launch keeps its renderer either way.
    if (!decision_->can_retry_gpu)
        return tl::unexpected(std::string("nothing to undo: this launch's renderer was not chosen from the stored state"));
    if (auto forgotten = forget_software_fallback(); !forgotten)
        return tl::unexpected("could not save the renderer state: " + forgotten.error());
    return {};
}

RenderModeState& process_state() {
    static RenderModeState state;
    return state;
}

// Must run before the web view starts and reads these variables, and preferably before other
// threads exist, as setenv may race with their getenv calls.
void prepare_software_webview() {
    // The web view draws without GPU compositing; a value the user set is kept.
    ::setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);
    ::setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
}

tl::expected<RenderState, std::string> RenderState::from_json(std::string_view text) {
    return wire::from_json<RenderState>(text);
}

}  // namespace larkspin::render_mode
