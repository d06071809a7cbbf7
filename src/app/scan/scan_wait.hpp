#pragma once
// Letting running library folder scans finish before work that writes beside
// them (the release radar, podcast refreshes and downloads). Blocks the caller.
#include <functional>

namespace larkspin::scan {

// Returns once no folder scan runs, looking again every 500 ms (through the
// program's replaceable sleep), or when `cancelled` answers true; it is asked
// before each pause. Without `cancelled` only the scans' end ends the wait.
void wait_for_library_scans(const std::function<bool()>& cancelled = {});

}  // namespace larkspin::scan
