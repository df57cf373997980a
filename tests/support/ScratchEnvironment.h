// A scratch folder entered for the whole test program, for suites whose code
// writes into the current directory (the engine's "debug.log"). Register it
// once: ::testing::AddGlobalTestEnvironment(new ScratchEnvironment("tag")).
#pragma once

#include "support/Scratch.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

namespace testsupport {

class ScratchEnvironment : public ::testing::Environment {
public:
    explicit ScratchEnvironment(std::string tag) : m_tag(std::move(tag)) {}
    void SetUp() override {
        m_dir = std::make_unique<ScratchDir>(m_tag, ScratchDir::Enter::Yes);
        ASSERT_FALSE(m_dir->Path().empty());
    }
    void TearDown() override { m_dir.reset(); }

private:
    std::string m_tag;
    std::unique_ptr<ScratchDir> m_dir;
};

}  // namespace testsupport
