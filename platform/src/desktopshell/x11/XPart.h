// One job of the desktop back end (tray, hot keys, clipboard) on its
// connection, run by the back end's thread: every event is offered to each
// part in turn, and a part with something due names its deadline.
#pragma once

#include "desktopshell/x11/XConnection.h"

#include <cstdint>
#include <limits>

namespace platform::desktopshell::x11 {

class Part {
public:
    explicit Part(Connection& c) : m_c(c) {}
    virtual ~Part() = default;
    Part(const Part&) = delete;
    Part& operator=(const Part&) = delete;

    // True when the event was this part's.
    virtual bool Handle(XEvent& ev) = 0;
    // When OnTime is due (Connection::NowMs); the largest value: never.
    virtual int64_t Deadline() const { return std::numeric_limits<int64_t>::max(); }
    virtual void OnTime(int64_t now) { (void)now; }
    // Takes back what the part put on the server, before the connection goes.
    virtual void Close() = 0;

protected:
    Connection& m_c;
};

}  // namespace platform::desktopshell::x11
