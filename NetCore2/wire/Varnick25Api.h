// What libVarnick25.so exports. The library is compiled with hidden
// visibility (ostrel_hide_symbols); VARNICK25_API marks the protocol
// clients, their data and the helpers the lobby, game modules and the tests
// use.
#pragma once

#define VARNICK25_API __attribute__((visibility("default")))
