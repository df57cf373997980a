// The main pane's skin pictures (see PaneSkins.cpp).
#pragma once

#include "SkinPicture.h"

namespace hallskins {

// Card width and height, tree title height.
constexpr int kCardWidth = 290, kCardHeight = 150, kTitleHeight = 26;

bool WritePaneSkins(const std::filesystem::path& root);

}  // namespace hallskins
