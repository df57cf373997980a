// The lobby program's own resources that the kit uses: dialog templates
// 102 (an empty pop-up that skinned dialogs size themselves) and 131 (the
// message box, 202 x 87 dialog units, no controls), and cursor 148 (the
// hand of text buttons, a picture file of the installation folder).
#pragma once

#include "platform/classlib/ClassLib.h"

namespace COD {

constexpr UINT kTemplateEmptyPopup = 102;
constexpr UINT kTemplateMessageBox = 131;
constexpr UINT kCursorHand = 148;

// Registers the templates for the program (once; later calls do nothing).
void RegisterKitResources();
// The skin file of the lobby's plain skinned dialogs ("common\\default.ini"),
// with the templates registered, as a dialog's constructor takes it.
const char* DefaultDialogSkin();
// The program's hand cursor (resource 148); null when its file is missing.
HCURSOR LoadHandCursor();

}  // namespace COD
