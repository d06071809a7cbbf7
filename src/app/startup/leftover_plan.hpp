#pragma once
// Every partial and temporary file the program writes, with the folders that may
// hold one: the one list the start-up sweep reads. Each kind's name is spelt and
// read back by its writer's module, so the sweep matches exactly what is
// written; a writer that names its files a new way adds its kind here.
#include "app/maintenance/leftover_sweep.hpp"

namespace larkspin {
class AppState;
}

namespace larkspin::startup {

// The places of this data folder, cache root, desktop entry, bridge and program,
// and the kinds of the library folders. Reads nothing on disk but where the
// program itself lies.
maintenance::leftovers::LeftoverPlan leftover_plan(const AppState& state);

}  // namespace larkspin::startup
