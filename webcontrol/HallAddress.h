// "kestova-hall:" addresses: how a web page reaches the control through
// the browser, which asks the user before handing one to `skellan`.
//
//   kestova-hall:check
//   kestova-hall:downsetup?list=<server list>
//   kestova-hall:autologin?a=<first>&b=<second>&c=<third>
//   kestova-hall:about
//
// "//" may follow the colon and "/" the verb; the scheme and verb compare
// case-insensitively; values are percent-encoded ('+' is itself). Unknown
// verbs or keys, a key given twice, a missing one, bad escapes, a NUL, or
// an address over 4096 bytes are refused.
#pragma once

#include "SkellanApi.h"

#include <string>

namespace skellan {

struct SKELLAN_API HallAddress {
    enum class Verb { Check, DownSetup, AutoLogin, About } verb = Verb::Check;
    std::string list;      // downsetup
    std::string a, b, c;   // autologin
};

SKELLAN_API bool ParseHallAddress(const std::string& address, HallAddress& out);

}  // namespace skellan
