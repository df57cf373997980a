// Runs a test in a fresh temporary directory (the process log lands there)
// and reads that log back.
#pragma once

#include "support/Scratch.h"
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace vpeer {

class InTempDir : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(m_scratch.Path().empty()); }
    static std::string Log() {
        std::ifstream f("debug.log");
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }
    static bool LogHas(const std::string& text) { return Log().find(text) != std::string::npos; }

    // The test runs in its own folder, left and removed after TearDown.
    testsupport::ScratchDir m_scratch{"varnick", testsupport::ScratchDir::Enter::Yes};
};

}  // namespace vpeer
