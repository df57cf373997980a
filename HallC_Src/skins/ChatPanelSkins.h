// The chat panels' pictures and the chat page's own pictures (see
// ChatPanelSkins.cpp).
#pragma once

#include "SkinPicture.h"

namespace hallskins {

bool WriteChatPanelSkins(const std::filesystem::path& root);

}  // namespace hallskins
