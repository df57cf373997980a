// The one way the program ends when its display goes away.
//
// Xlib tells a broken X connection (the X server ended, or closed it) to a
// handler of the whole process, and a handler that returns, as its own
// does, has the process end through exit(). exit() runs the at-exit stops
// of the layer's threads, and two of those threads own X connections (the
// desktop presenter's and the desktop shell's): a break noticed on one of
// them had the stop join the thread it ran on (an abort), and one noticed
// on both at once had each join the other (a hang, the single-instance
// lock held). Every X connection of the process hands its break here
// instead, from whichever thread notices it.
#pragma once

namespace platform::kernel {

// Says once on standard error that the connection to `display` broke, runs
// what must happen even so (the handlers registered with at_quick_exit: a
// published window's socket goes), flushes the standard streams and ends
// the process with status 1, without the at-exit handlers that join
// threads. What the kernel frees by itself goes with the process (the
// single-instance lock is a lock on a file). A second caller, on another
// thread meanwhile, waits for that end. Any thread; never returns.
[[noreturn]] void EndProgramDisplayGone(const char* display);

}  // namespace platform::kernel
