// The pictures of the chat pickers and the private chat dialog (see
// ChatSkins.cpp).
#pragma once

#include "SkinPicture.h"

namespace hallskins {

// The faces of the sample face table.
constexpr int kChatFaceCount = 30;

bool WriteChatSkins(const std::filesystem::path& root);

}  // namespace hallskins
