// Small drawing fixtures: 32-bit DIB sections in memory DCs, read back
// pixel by pixel.
#pragma once

#include "platform/Windows.h"
#include "support/DibCanvas.h"
#include "support/Scratch.h"

#include <gtest/gtest.h>

#include <string>

namespace gditest {

// A top-down 32-bit DIB section of w x h selected into its own memory DC.
using Canvas = testsupport::DibCanvas;
using testsupport::Px;

// Runs the test body in a fresh scratch folder.
class TempDirTest : public ::testing::Test {
protected:
    std::string Path(const std::string& name) const { return m_scratch.Path(name); }
    testsupport::ScratchDir m_scratch{"gdi"};
};

}  // namespace gditest
