#pragma once
// The one process-wide state of the reconciliation scan. Changed only by atomic
// compare-and-swap (entry, cancel, last cancellation point) or exchange (end),
// from any thread.
#include <cstdint>
#include <optional>
#include <utility>

namespace larkspin::remote_library::reconciliation {

enum class ReconcileScanState : std::uint8_t { Idle = 0, Running = 1, CancelRequested = 2, Committing = 3 };

ReconcileScanState scan_state() noexcept;

// Running to CancelRequested. True while a scan runs and will honour the request
// (it was Running or CancelRequested); false when idle or already committing.
bool request_cancel() noexcept;

// The cancel action of the scan's task: the same exchange, answer dropped.
void request_scan_cancel() noexcept;

// Idle to Running; false (and nothing changed) when a scan runs.
bool try_enter_scan() noexcept;

// Running to Committing; false when a cancel was asked first.
bool try_begin_commit() noexcept;

// Holds a scan entered with try_enter_scan and sets the state back to Idle
// however the scan ends.
class ScanRun {
public:
    ScanRun() = default;
    ScanRun(ScanRun&& other) noexcept : held_(std::exchange(other.held_, false)) {}
    ScanRun& operator=(ScanRun&&) = delete;
    ScanRun(const ScanRun&) = delete;
    ScanRun& operator=(const ScanRun&) = delete;
    ~ScanRun();

private:
    bool held_ = true;
};

// try_enter_scan with its hold; none while a scan runs. A scan asked for is
// entered at the request, so a cancel before a thread gets to it reaches it.
std::optional<ScanRun> enter_scan() noexcept;

}  // namespace larkspin::remote_library::reconciliation
