// What the program `hall` exports to the game modules it loads. The lobby
// library is compiled with hidden visibility (ostrel_hide_symbols) and
// `hall` exports only what HALL_API marks, each class whole (vtable and type
// information with it): the game-module contract (GameCreator, GameModule),
// the classes a module derives from (CWndGame and its base CZWnd, the
// in-game frame WndGameFrame, the right frames, the user lists), the room
// windows, level table and room dialogs modules reach through the creator,
// and the functions modules call. The skinned control kit (namespace COD),
// compiled into the same library, marks its classes with its own COD_API
// (controls/CODApi.h), so it needs nothing of the program's headers. HallC_Src/main/HallExports.map keeps the program's copies of
// standard-library templates out of the list. A module resolves these
// against the program.
#pragma once

#define HALL_API __attribute__((visibility("default")))

// A private member of an exported class that modules have no use for (the
// room's and the in-game frame's event handlers): kept out of the export
// list, so the handlers can be split and renamed without changing it.
#define HALL_LOCAL __attribute__((visibility("hidden")))
