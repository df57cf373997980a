// What libOstrel.so exports. The engine is compiled with hidden visibility
// (ostrel_hide_symbols); OSTREL_API marks the classes and functions of its
// public headers, which the lobby, the other libraries, game modules and the
// tests use, and the few internal ones a test reaches (each says so).
#pragma once

#define OSTREL_API __attribute__((visibility("default")))
