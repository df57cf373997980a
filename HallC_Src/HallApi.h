// What the program `hall` exports to the game modules it loads. The lobby
// library is compiled with hidden visibility (ostrel_hide_symbols) and
// `hall` exports only what HALL_API marks: the classes a module derives
// from (GameCreator, CWndGame and its base CZWnd, WndGameHall) and the
// functions it calls. A module resolves these against the program.
#pragma once

#define HALL_API __attribute__((visibility("default")))
