// Registration of `skellan` as the handler of "kestova-hall:" addresses for
// the user: a desktop entry in $XDG_DATA_HOME/applications (else
// ~/.local/share/applications) and the default handler line in
// $XDG_CONFIG_HOME/mimeapps.list (else ~/.config), as `xdg-mime default`
// writes it. Unregistering removes both and leaves other lines alone.
#pragma once

#include "SkellanApi.h"

#include <string>

namespace skellan {

constexpr const char* kDesktopFileName = "kestova-hall-skellan.desktop";
constexpr const char* kSchemeMime = "x-scheme-handler/kestova-hall";

// `program`: the absolute path of `skellan`. False when a file cannot be written.
SKELLAN_API bool RegisterHandler(const std::string& program);
SKELLAN_API bool UnregisterHandler();

}  // namespace skellan
