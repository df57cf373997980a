// Everything of the platform layer in one include, as system code once
// included the Windows headers: every public header, then the generic names.
#pragma once

#include "platform/Types.h"
#include "platform/Clock.h"
#include "platform/ClockWait.h"
#include "platform/Kernel.h"
#include "platform/CodePage.h"
#include "platform/File.h"
#include "platform/Profile.h"
#include "platform/Registry.h"
#include "platform/Socket.h"
#include "platform/WinInet.h"
#include "platform/Message.h"
#include "platform/Dib.h"
#include "platform/Gdi.h"
#include "platform/Metafile.h"
#include "platform/User.h"
#include "platform/Process.h"
#include "platform/Shell.h"
#include "platform/Handles.h"
#include "platform/GenericNames.h"
#include "platform/TestHooks.h"
