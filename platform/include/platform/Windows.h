// Everything of the platform layer in one include, as system code once
// included the Windows headers.
#pragma once

#include "platform/Types.h"
#include "platform/Clock.h"
#include "platform/Kernel.h"
#include "platform/Message.h"

#if __has_include("platform/File.h")
#include "platform/File.h"
#endif
#if __has_include("platform/Profile.h")
#include "platform/Profile.h"
#endif
#if __has_include("platform/Registry.h")
#include "platform/Registry.h"
#endif
#if __has_include("platform/CodePage.h")
#include "platform/CodePage.h"
#endif
#if __has_include("platform/Socket.h")
#include "platform/Socket.h"
#endif
#if __has_include("platform/Process.h")
#include "platform/Process.h"
#endif
#if __has_include("platform/Gdi.h")
#include "platform/Gdi.h"
#endif
#if __has_include("platform/Shell.h")
#include "platform/Shell.h"
#endif
