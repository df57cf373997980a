// What libDravel.so exports. The library is compiled with hidden visibility
// (ostrel_hide_symbols); DRAVEL_API marks what game modules and the tests use.
#pragma once

#define DRAVEL_API __attribute__((visibility("default")))
