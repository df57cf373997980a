// What libplatform.so exports. The layer is compiled with hidden visibility
// (ostrel_hide_symbols); PLATFORM_API marks the classes and functions of its
// public headers, which every library, program, game module and test calls,
// and the few internal ones a test reaches (each says so).
#pragma once

#define PLATFORM_API __attribute__((visibility("default")))
