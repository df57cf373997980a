// The engine logs refusals to "debug.log" in the current directory, so each
// test process works in a fresh temporary directory of its own (ctest runs
// tests as parallel processes) and removes it at the end.
#include "support/ScratchEnvironment.h"

#include <gtest/gtest.h>

namespace {

[[maybe_unused]] ::testing::Environment* const g_tempDir =
    ::testing::AddGlobalTestEnvironment(new testsupport::ScratchEnvironment("containers"));

}  // namespace
