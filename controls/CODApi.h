// What the skinned control kit (namespace COD) exports. The kit is compiled
// into the lobby library, which is built with hidden visibility
// (ostrel_hide_symbols); COD_API marks every class of the kit and the
// functions game modules call, each class whole (vtable and type information
// with it), so `hall` exports them to the modules it loads as it exports its
// own. The kit has its own macro so that it needs nothing of the program
// above it.
#pragma once

#define COD_API __attribute__((visibility("default")))
