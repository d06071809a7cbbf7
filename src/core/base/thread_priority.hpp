#pragma once
// A thread's own nice value, and background threads that give way to the rest
// of the program when cores are short. The kernel keeps a nice value per
// thread, and threads a thread starts take its value, so a worker lowered here
// also lowers the helper threads a library starts from it.
namespace larkspin::base {

// The nice value background work runs at: a tenth of a foreground thread's
// share of a busy core, and all of an idle one.
inline constexpr int kBackgroundNice = 10;

// Gives the calling thread alone the nice value `nice`; true when the kernel
// took it (a value below the current one needs the right to raise priority).
bool set_current_thread_nice(int nice) noexcept;

// Lowers the calling thread to kBackgroundNice (never raises it); true when it
// now runs at that value or lower.
bool lower_current_thread_to_background() noexcept;

// The calling thread's nice value.
int current_thread_nice() noexcept;

}  // namespace larkspin::base
