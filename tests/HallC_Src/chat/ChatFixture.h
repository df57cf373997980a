// A chat panel under test: a scratch installation as the current
// directory, the manual clock for the panel's send ticks, a game-server
// client fed through HandleMessage over a recording connection (chat
// allowed, my rights and name settable), a creator holding it, and a host
// window that records what the panel posts to its parent.
#pragma once

#include "Fakes.h"
#include "Wire.h"

#include "GameCreator.h"
#include "GameServerClient.h"
#include "WebChatWnd.h"

#include "support/MessageRecorder.h"
#include "support/Scratch.h"

#include "platform/Browser.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/Windows.h"
#include "platform/classlib/ClassLib.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace chattest {

inline std::string G(const char* utf8) { return platform::Utf8ToGbk(utf8); }

class ChatTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Copies `relative` of the built installation into the scratch folder.
    void Install(const std::string& relative);
    // Creates `panel` in the host window.
    void Create(WebChatWnd& panel, int width = 320, int height = 240);
    // The page functions of the recording browser answer from now on.
    platform::RecordingBrowser* Page(WebChatWnd& panel);
    // Lines the page got ("addChat", each argument a line), in UTF-8.
    std::vector<std::string> Lines(WebChatWnd& panel);
    // `n` ticks of the panel's 100 ms timer.
    void Tick(int n);
    // Runs the queue as the program's loop does: PreTranslateMessage first.
    void Pump();

    void SetMyName(const std::string& gbk);
    void SetMayTalk(bool may);
    void ForbidChat();

    std::unique_ptr<testsupport::ScratchDir> m_dir;
    platform::ScopedManualClock m_clock;
    vpeer::FakeConnection m_conn;
    vpeer::RecordingSink m_sink;
    std::unique_ptr<NetCore2::GameServerClient> m_client;
    std::unique_ptr<GameCreator> m_creator;
    // The panel's parent: records the lobby messages posted or sent to it. A
    // chat line handed over to it is answered with m_chatAnswer, as a right
    // frame answers whether the line went out.
    testsupport::MessageRecorder m_host;
    LRESULT m_chatAnswer = WebChatWnd::kChatSent;
};

// The system line a refusal shows, in UTF-8.
std::string SystemLine(const char* utf8);
// A UTF-8 text with & < > " ' as the chat line shows them.
std::string Escaped(const std::string& utf8);

}  // namespace chattest
