// What the control suites share: the window class of their test parent and
// a place to keep the snapshots they take.
#pragma once

#include "platform/CommCtrl.h"
#include "platform/Windows.h"
#include "support/TestWindow.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace uitest {

// Registers the common controls and a top-level parent class in the face
// colour whose procedure is `proc` (a suite's SetUpTestSuite calls it).
inline void RegisterParentClass(const char16_t* name, WNDPROC proc) {
    InitCommonControls();
    testsupport::RegisterTestClass(name, proc, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
}

// Saves a window (the whole screen for null) as
// "<build>/snapshots/commctrl/<name>.png" for looking at; answers the path.
inline std::string KeepSnapshot(HWND hwnd, const std::string& name) {
    const std::string dir = std::string(SNAPSHOT_DIR) + "/commctrl";
    std::error_code ignored;
    std::filesystem::create_directories(dir, ignored);
    const std::string path = dir + "/" + name + ".png";
    EXPECT_TRUE(hwnd ? platform::SnapshotWindowPng(hwnd, path) : platform::SnapshotScreenPng(path)) << path;
    return path;
}

}  // namespace uitest
