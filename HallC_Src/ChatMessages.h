// Messages the chat pickers post to their owner (wParam 0, lParam 0); the
// owner then reads the pick through the picker's getter.
#pragma once

#include "platform/Types.h"

#ifndef WM_CHAT_FACEMSG
#define WM_CHAT_FACEMSG (WM_USER + 214)
#endif
#ifndef WM_CHAT_ACTIONMSG
#define WM_CHAT_ACTIONMSG (WM_USER + 215)
#endif
