// The lobby's own Chinese texts are written in UTF-8 here and shown, logged
// and compared in code page 936.
#pragma once

#include "HallApi.h"

// The GBK form of a UTF-8 text, converted once and kept for the process.
HALL_API const char* HallGbk(const char* utf8);
