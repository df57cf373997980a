// What libCormish.so exports. The library is compiled with hidden
// visibility (ostrel_hide_symbols); CORMISH_API marks the classes and
// functions the transport, the lobby and the tests call.
#pragma once

#define CORMISH_API __attribute__((visibility("default")))
