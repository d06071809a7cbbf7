#pragma once
// Process-wide log set-up. Call logging_init once, early in start-up (records
// logged before it are discarded); call logging_shutdown before every way out of
// the process so the last records reach the disk.
//
// Records go to the console (standard error; coloured on a terminal unless
// NO_COLOR holds a value) and to the daily files in $XDG_STATE_HOME/app.larkspin/logs
// (else ~/.local/state/app.larkspin/logs). The filter comes from the variable
// LARKSPIN_LOG when it is set and parses (syntax in logging/filter.hpp), else info
// with warnings for the SQLite layer and the MP4 reader and errors for the tag
// reader. Plain spdlog calls (spdlog::info(...)) reach the same outputs, filtered
// at the default level.
#include <filesystem>
#include <optional>
#include <string_view>

namespace larkspin {

// Problems with the log folder or file are reported on standard error and the
// program runs on without file logging. Once per process: when a subscriber was
// installed before (a second call), the process stops with a fatal error.
void logging_init();

// Writes out the queued records, closes the file and ends the writer thread
// (bounded wait). Later records reach only the console. A second call does
// nothing. Any thread.
void logging_shutdown();

namespace logging {

inline constexpr std::string_view kFilterVariable = "LARKSPIN_LOG";

// The log folder, once logging_init could determine it (even when the folder or
// file then could not be opened); none before. Read without a lock.
std::optional<std::filesystem::path> log_dir();

// Whether the console output uses colour codes, given NO_COLOR's value (null when
// unset) and whether standard error is a terminal: only on a terminal, and never
// while NO_COLOR holds a value (one that is not UTF-8 counts as none), so a log
// that goes to a file or a pipe is plain text.
bool console_colours(const char* no_color, bool terminal);

}  // namespace logging

}  // namespace larkspin
