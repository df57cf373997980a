/*
 * Passes the message through HallGbk and fills its placeholders in order: each "%s" or "%d", with
 * an optional digit width, takes the next value, and "%%" gives one percent sign.
 */
#include "WndGameHallText.h"

#include "HallText.h"

#include <cctype>

std::string RoomText(const char* utf8Message, const std::vector<std::string>& values) {
    const std::string message = HallGbk(utf8Message);
    std::string out;
    size_t next = 0;
    for (size_t i = 0; i < message.size(); ++i) {
        if (message[i] != '%' || i + 1 >= message.size()) {
            out += message[i];
            continue;
        }
        if (message[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        size_t j = i + 1;
        size_t width = 0;
        while (j < message.size() && std::isdigit(static_cast<unsigned char>(message[j])))
            width = width * 10 + static_cast<size_t>(message[j++] - '0');
        // Any other letter keeps the '%' as text, and the scan resumes at the next character.
        if (j >= message.size() || (message[j] != 's' && message[j] != 'd')) {
            out += message[i];
            continue;
        }
        // Missing values become empty.
        std::string value = next < values.size() ? values[next] : std::string();
        ++next;
        // Only "%d" pads: "%3d" with "7" gives "007", and a longer value is never cut.
        if (message[j] == 'd' && value.size() < width) value.insert(0, width - value.size(), '0');
        out += value;
        i = j;
    }
    return out;
}
