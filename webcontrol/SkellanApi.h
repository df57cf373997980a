// What libSkellan.so exports. The library is compiled with hidden
// visibility (ostrel_hide_symbols); SKELLAN_API marks the classes and
// functions the driver `skellan`, the fuzzers and the tests call.
#pragma once

#define SKELLAN_API __attribute__((visibility("default")))
