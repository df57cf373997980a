// The class library's message filter, run by the window layer's own pump
// (PumpMessages) on every message before it is translated and dispatched,
// as the library's loops do: PreTranslateMessage of the window and its
// parents, so dialog keys (Tab, Enter, Esc) and accelerators work there too.
#pragma once

#include "platform/Message.h"

namespace platform::user {

// True when the filter handled the message (it is then not dispatched).
using PreTranslateFilter = BOOL (*)(MSG* msg);

// Installed once by the class library; null removes it.
void SetPreTranslateFilter(PreTranslateFilter filter);

}  // namespace platform::user
