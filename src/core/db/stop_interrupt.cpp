#include "core/db/stop_interrupt.hpp"

#include <sqlite3.h>

#include "core/base/program_stop.hpp"

namespace larkspin::db {
namespace {

// SQLite's steps between two looks at the stop: a few microseconds of work.
constexpr int kStepsBetweenLooks = 1000;

int stop_interrupt_look(void*) { return base::program_stop_requested() ? 1 : 0; }

}  // namespace

StopInterrupt::StopInterrupt(SqliteConnection& conn) noexcept : conn_(conn) {
    sqlite3_progress_handler(conn_.raw(), kStepsBetweenLooks, &stop_interrupt_look, nullptr);
}

StopInterrupt::~StopInterrupt() { sqlite3_progress_handler(conn_.raw(), 0, nullptr, nullptr); }

}  // namespace larkspin::db
