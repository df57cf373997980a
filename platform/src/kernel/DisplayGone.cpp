#include "kernel/DisplayGone.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace platform::kernel {

void EndProgramDisplayGone(const char* display) {
    static std::atomic<bool> ending{false};
    if (ending.exchange(true)) {
        // The other connection's thread is ending the process; this one
        // holds nothing that end needs and waits for it.
        for (;;) pause();
    }
    std::fprintf(stderr, "X connection to %s broken (explicit kill or server shutdown): the program ends\n",
                 display && *display ? display : "the display");
    std::fflush(nullptr);
    std::quick_exit(1);
}

}  // namespace platform::kernel
