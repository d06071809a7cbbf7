#pragma once
// A long statement that the program's exit cuts short. While a StopInterrupt
// lives, the statement running on its connection gives up with SQLite's
// "interrupted" error soon after the program's stop is raised (within a few
// thousand of SQLite's steps); an explicit transaction it ran in is rolled back
// whole, so nothing of it is left half done. Meant for one write of unbounded
// size (a folder's or a library's removal) that the exit would otherwise wait
// for; on the thread that runs the connection's statements.
#include "core/db/sqlite.hpp"

namespace larkspin::db {

class StopInterrupt {
public:
    explicit StopInterrupt(SqliteConnection& conn) noexcept;
    ~StopInterrupt();
    StopInterrupt(const StopInterrupt&) = delete;
    StopInterrupt& operator=(const StopInterrupt&) = delete;

private:
    SqliteConnection& conn_;
};

}  // namespace larkspin::db
