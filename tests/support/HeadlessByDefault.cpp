// Linked into every suite but the desktop ones (ostrel_test in
// cmake/Helpers.cmake): the suite, and every program of the system it
// starts, runs headless even when it is run by hand on a desktop. Set as the
// suite loads, before any window chooses the presenter; an
// OSTREL_PRESENTER given from outside stays.
#include <cstdlib>

namespace {

const bool kHeadlessByDefault = (setenv("OSTREL_PRESENTER", "headless", 0), true);

}  // namespace
