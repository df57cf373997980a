// A scratch installation for the pane tests: the current directory becomes
// a private folder holding a copy of the built installation's configuration
// and pictures, and browsers are created with the recording back end.
#pragma once

#include "support/MessageRecorder.h"
#include "support/Scratch.h"

#include "platform/Windows.h"
#include "platform/classlib/ClassLib.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace panetest {

class PaneTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Copies `relative` (a file or folder) of the built installation into
    // the scratch folder.
    void Install(const std::string& relative);
    // A visible top-level host window of the given client size.
    CWnd* Host(int width, int height);

    std::unique_ptr<testsupport::ScratchDir> m_dir;
    std::unique_ptr<CWnd> m_host;
};

// Records the lobby's own messages (WM_USER and above) and, read while
// their records are valid, the WM_NOTIFY codes and ids that reach it (then
// handled as by any window, so controls get their reflected notifications).
class NotifyHost : public testsupport::MessageRecorder {
public:
    struct Event {
        UINT id;
        UINT code;
        std::u16string url;
    };
    std::vector<Event> events;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

}  // namespace panetest
