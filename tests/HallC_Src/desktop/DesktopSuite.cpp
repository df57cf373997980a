// The suite's one desktop: every case of the binary shows its windows on it.
#include "support/PresenterDesktop.h"

#include <gtest/gtest.h>

namespace {

const auto* const kDesktop = ::testing::AddGlobalTestEnvironment(new testsupport::PresenterDesktop);

}  // namespace
