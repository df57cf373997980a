// What libOstrelNet21.so exports. The library is compiled with hidden
// visibility (ostrel_hide_symbols); OSTRELNET21_API marks the classes and
// functions the protocol clients, the lobby and the tests use.
#pragma once

#define OSTRELNET21_API __attribute__((visibility("default")))
