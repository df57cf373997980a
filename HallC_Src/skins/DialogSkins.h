// The login, registration and service dialogs' skin pictures (see
// DialogSkins.cpp).
#pragma once

#include "SkinPicture.h"

namespace hallskins {

bool WriteDialogSkins(const std::filesystem::path& root);

}  // namespace hallskins
