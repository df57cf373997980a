// The desktop back end's connection to the X server, with what its parts
// (tray, hot keys, clipboard) share: the atoms they name, a window of our
// own, the server's clock and the errors the server answered.
//
// The thread that starts the back end opens it; from then on one thread
// uses it, the back end's own (which binds it first), so no two Xlib calls
// on it ever meet. The server's errors on
// it are taken by a hook of this display alone (XESetWireToError), recorded
// and never passed to the process-wide handler, which would end the
// program: a window of another program that went away while we answered it
// is an ordinary event here. A broken connection (the X server gone) ends
// the program through kernel/DisplayGone.h, as every X connection of the
// process does. A request sequence that may fail reads
//
//     const unsigned long since = c.Serial();
//     ... requests ...
//     if (c.FailedSince(since)) ...
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <string>
#include <vector>

namespace platform::desktopshell::x11 {

struct Atoms {
    Atom clipboard, targets, timestamp, multiple, atomPair, incr, utf8String, text, textPlainUtf8;
    Atom selectionProperty, timeProperty;
    Atom traySelection, trayOpcode, trayVisual, manager, xembedInfo;
    Atom netWmName, netWmWindowType, netWmWindowTypeTooltip;
};

class Connection {
public:
    Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() { Close(); }

    // Opens the display DISPLAY names; false, with the reason, when it cannot.
    bool Open(std::string* why);
    // Makes the calling thread the connection's: its errors are recorded
    // from then on.
    void BindToThisThread();
    void Close();

    Display* display = nullptr;
    int screen = 0;
    Window root = 0;
    Visual* visual = nullptr;  // the screen's default
    int depth = 0;
    // Unmapped, ours: it owns and asks for selections and tells the time.
    Window helper = 0;
    Atoms atoms{};

    // The serial number the next request gets.
    unsigned long Serial();
    // Whether a request from `serial` on failed (waiting for the server to
    // answer everything sent); `code` gets the first error's code.
    bool FailedSince(unsigned long serial, int* code = nullptr);

    // The server's time now, for selection ownership (ICCCM asks for a real
    // time, not CurrentTime): a zero-length change of a property of
    // `helper`, whose notification carries the time.
    Time ServerTime();

    // The most bytes of 8-bit data one property change may carry.
    size_t MaxPropertyBytes();

    // The clock of the parts' deadlines and the callers' waits, in
    // milliseconds: the platform's clock in force, so a test that holds a
    // manual clock decides when a paste has taken too long.
    static int64_t NowMs();

private:
    friend struct ErrorHook;

    struct Error {
        unsigned long serial;
        int code;
    };
    std::vector<Error> m_errors;  // the newest few, oldest first
};

}  // namespace platform::desktopshell::x11
