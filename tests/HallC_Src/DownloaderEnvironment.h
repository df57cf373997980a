// The process's background downloader, run once for a whole test binary:
// register it with ::testing::AddGlobalTestEnvironment.
#pragma once

#include "Base/ZThreadSystem.h"
#include "Download/DownloadFile.h"

#include <gtest/gtest.h>

namespace halltest {

class DownloaderEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        ASSERT_EQ(0, m_threads.Init());
        Ostrel3::DownloadFile::Instance().SetThreadSystem(&m_threads);
        Ostrel3::DownloadFile::Instance().CreateThread(0, 0, nullptr, 0);
    }
    void TearDown() override {
        Ostrel3::DownloadFile::Instance().Shutdown();
        m_threads.Release();
    }

private:
    ZThreadSystem m_threads;
};

}  // namespace halltest
