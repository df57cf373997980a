// The lobby shell's entries of the program's resource table: the pop-up
// menus of menu 139.
#pragma once

// Registers them once for the program's module (safe to call again).
void RegisterHallResources();
