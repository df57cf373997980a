/*
 * Builds the frame's notice texts: Fill converts a lobby line to code page 936 and puts values in
 * for its placeholders, Num prints a number, and NameOf copies a nickname under the user table's
 * lock.
 */
#include "WndGameFrameText.h"

#include "GameServerClient.h"
#include "HallText.h"
#include "UserTableLock.h"
#include "WndGameFrame.h"

#include <cstring>

namespace frame_text {

// When the values run out first, the remaining placeholders stay as written; a lead byte that is
// the last byte of the text is copied alone.
std::string Fill(const char* utf8, std::initializer_list<std::string> values) {
    const std::string text = HallGbk(utf8);
    auto next = values.begin();
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // A lead byte and its trail byte stay together.
        if (c >= 0x81 && i + 1 < text.size()) {
            out += text.substr(i, 2);
            ++i;
        } else if (c == '%' && i + 1 < text.size() && (text[i + 1] == 's' || text[i + 1] == 'd') &&
                   next != values.end()) {
            out += *next++;
            ++i;
        } else {
            out += static_cast<char>(c);
        }
    }
    // A line of 1023 bytes is kept; one of 1024 or more bytes gives an empty line.
    return out.size() < WndGameFrame::kTextSize ? out : std::string();
}

std::string Num(int64 value) { return std::to_string(value); }

std::string NameOf(NetCore2::GameServerClient* client, const NetCore2::GS_UserData* user) {
    UserTableLock lock(client);
    return std::string(user->szNickName, strnlen(user->szNickName, sizeof user->szNickName));
}

}  // namespace frame_text
