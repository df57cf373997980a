// The room's skin pictures (see RoomSkins.cpp).
#pragma once

#include "SkinPicture.h"

namespace hallskins {

bool WriteRoomSkins(const std::filesystem::path& root);

}  // namespace hallskins
