// The frame's information pop-up: a small top-most window that shows one
// line of text ("连接服务器......") without taking the focus. It lives on a
// thread of its own, which owns the window: ShowText hands that thread a
// copy of the text, Destroy asks it to close the window and waits for it
// to end.
#pragma once

#include "platform/Types.h"

#include <functional>
#include <string>
#include <thread>

class WndInfoPopup {
public:
    WndInfoPopup() = default;
    ~WndInfoPopup();
    WndInfoPopup(const WndInfoPopup&) = delete;
    WndInfoPopup& operator=(const WndInfoPopup&) = delete;

    // Starts the pop-up's thread and returns once its window exists (false
    // when it could not be made). `main` is the window it is centred on.
    bool Create(HWND main);
    // Shows `text` (8-bit, at most 255 bytes are shown) centred on the
    // main window; null or empty hides the pop-up. Nothing without a window.
    void ShowText(const char* text);
    // Closes the window and waits for the thread. Safe to call twice.
    void Destroy();

    HWND GetSafeHwnd() const { return m_hwnd; }
    // Runs `work` with the window on the pop-up's thread, after what was
    // handed to it before, and waits for it; false without a window.
    bool RunOnThread(const std::function<void(HWND)>& work);
    // The text the pop-up shows now (empty while hidden).
    std::string ShownText();

private:
    std::thread m_thread;
    HWND m_hwnd = nullptr;
    HWND m_main = nullptr;
};
