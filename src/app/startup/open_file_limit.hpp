#pragma once
// The process's limit of open files, raised as far as the system lets it.

namespace larkspin::startup {

// Raises the soft limit of open files to the hard one, once, before the servers
// start: a desktop session's usual soft limit of 1,024 is soon reached by the
// connections of the program's servers, the library's files and the web view's
// pipes, where the hard limit is several times that. A refusal leaves the limit
// as it was (logged once logging runs, by log_open_file_limit).
void raise_open_file_limit() noexcept;

// Logs what raise_open_file_limit did; after logging_init.
void log_open_file_limit();

}  // namespace larkspin::startup
