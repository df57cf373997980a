// What `hall` exports for game modules: the game-module contract, the room's
// windows, lists, levels and dialogs, and the skinned control kit (every
// class of namespace COD), each class whole with its vtable and type
// information, and the free functions modules call: their headers and the
// lists of their names. The test module "kit_module" builds on every class
// here; the interface tests hold the program's dynamic symbols to exactly
// these lists.
#pragma once

#include "CWndGame.h"
#include "DlgComeInRoomPsw.h"
#include "DlgConfig.h"
#include "DlgFindTable.h"
#include "DlgQuene.h"
#include "GameCreator.h"
#include "GameHallView.h"
#include "GameModule.h"
#include "HallText.h"
#include "ListGameUserForGameWnd.h"
#include "ListGameUserForHall.h"
#include "UserLevel.h"
#include "WndGameFrame.h"
#include "WndGameHall.h"
#include "WndGameHallView.h"
#include "WndGameRightFrame.h"
#include "WndHallRightFrame.h"
#include "controls/CODBBMsg.h"
#include "controls/CODBitmap.h"
#include "controls/CODButton.h"
#include "controls/CODCaptionButton.h"
#include "controls/CODComboBox.h"
#include "controls/CODEditBox.h"
#include "controls/CODFont.h"
#include "controls/CODHeaderCtrl.h"
#include "controls/CODINIScript.h"
#include "controls/CODIPAddressCtrl.h"
#include "controls/CODListCtrl.h"
#include "controls/CODProgCtrl.h"
#include "controls/CODSliderCtrl.h"
#include "controls/CODTreeCtrl.h"

// clang-format off
#define HALL_MODULE_CLASSES(X)                                                                              \
    /* the game-module contract and the table window */                                                     \
    X(GameCreator) X(GameCreator::_Param) X(GameModule) X(CZWnd) X(CWndGame)                                \
    /* the room, in-game frame, right frames, user lists, levels and room dialogs */                        \
    X(WndGameHall) X(WndGameHallView) X(GameHallView) X(WndGameFrame) X(WndRightFrame) X(WndGameRightFrame) \
    X(WndHallRightFrame) X(ListGameUser) X(ListGameUserForHall) X(ListGameUserForGameWnd) X(UserLevel)      \
    X(DlgConfig) X(DlgFindTable) X(DlgComeInRoomPsw) X(DlgQuene)                                            \
    /* the skinned control kit */                                                                           \
    X(COD::CODBitmap) X(COD::CODThemeBitmap) X(COD::CODFont) X(COD::CODINIScript) X(COD::CODButton)         \
    X(COD::CODNormalButton) X(COD::CODCheckButton) X(COD::CODRadioButton) X(COD::CODTextButton)             \
    X(COD::CODCaptionButton) X(COD::CODEditBox) X(COD::CODIPAddressCtrl) X(COD::CODComboBox)                \
    X(COD::CODSliderCtrl) X(COD::CODHeaderCtrl) X(COD::CODListCtrl) X(COD::CODTreeCtrl) X(COD::CODProgCtrl) \
    X(COD::CODWndFrame) X(COD::CODDialog) X(COD::CODBBMsg)
// clang-format on

// The free functions, by qualified name.
#define HALL_MODULE_FUNCTIONS(X) X(COD::BBMessage) X(HallGbk)
