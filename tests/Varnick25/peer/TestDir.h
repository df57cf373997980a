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
    void SetUp() override {
        char tmpl[] = "/tmp/varnick_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(tmpl));
        m_dir = tmpl;
        ASSERT_NE(nullptr, getcwd(m_cwd, sizeof m_cwd));
        ASSERT_EQ(0, chdir(m_dir.c_str()));
    }
    void TearDown() override {
        ASSERT_EQ(0, chdir(m_cwd));
        ASSERT_TRUE(testsupport::RemoveTree(m_dir));
    }
    static std::string Log() {
        std::ifstream f("debug.log");
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }
    static bool LogHas(const std::string& text) { return Log().find(text) != std::string::npos; }

    std::string m_dir;
    char m_cwd[4096];
};

}  // namespace vpeer
