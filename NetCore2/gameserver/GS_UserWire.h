// The user records of the game-server messages, and my own game data.
//
// _GS_Hall_UserData (client 2.0) has a 49-byte fixed part, _GS_Hall_UserData21
// (client 2.1) a 57-byte one; each is followed by three texts back to back
// without terminators, whose lengths are packed in the u16 at offset 41:
// bits 0-5 nickname, 6-10 second text, 11-15 third text. A sum of lengths
// over 67 means the texts are absent: the record is taken with empty texts
// and the list goes on after its fixed part. A text longer than its field
// is cut to the field (the list still advances by the full length).
#pragma once

#include "Varnick25Api.h"

#include "Base/ZType.h"
#include "GS_UserData.h"
#include "MsgReader.h"

namespace NetCore2 {

enum class UserForm { V20, V21 };

constexpr int USERREC20_FIXED = 49;
constexpr int USERREC21_FIXED = 57;
constexpr int USERREC_MAX_TEXTS = 67;

inline int UserRecordFixed(UserForm form) { return form == UserForm::V21 ? USERREC21_FIXED : USERREC20_FIXED; }

// The three text lengths packed at offset 41 of a record; all 0 when their
// sum passes USERREC_MAX_TEXTS (the texts are absent then).
struct TextLengths {
    int nick, second, third;
    explicit TextLengths(const uint8* record) {
        const unsigned lengths = record[41] | (record[42] << 8);
        nick = lengths & 0x3F;
        second = (lengths >> 6) & 0x1F;
        third = (lengths >> 11) & 0x1F;
        if (nick + second + third > USERREC_MAX_TEXTS) nick = second = third = 0;
    }
    int Sum() const { return nick + second + third; }
};

// The bytes the record at `offset` occupies, or -1 when it does not lie
// whole inside the message (what UnpackUserRecord would return).
VARNICK25_API int UserRecordSize(const MsgReader& msg, int offset, UserForm form);
// The same, inline (the receive thread measures every arriving record).
inline int MeasureUserRecord(const MsgReader& msg, int offset, UserForm form) {
    const int fixed = UserRecordFixed(form);
    if (!msg.Has(offset, fixed)) return -1;
    const int size = fixed + TextLengths(msg.Data() + offset).Sum();
    return msg.Has(offset, size) ? size : -1;
}

// Unpacks the record at `offset` of the message into `out` (cleared first,
// with `seconds` as the tick count in seconds; the overload without reads
// the clock). Returns the bytes the record occupies, or -1 when it does not
// lie whole inside the message (out is then unchanged).
VARNICK25_API int UnpackUserRecord(const MsgReader& msg, int offset, UserForm form, GS_UserData& out, uint32 seconds);
VARNICK25_API int UnpackUserRecord(const MsgReader& msg, int offset, UserForm form, GS_UserData& out);
// The same into the plain fields alone (a record arriving for the table,
// which keeps no props from the message).
VARNICK25_API int UnpackUserRecord(const MsgReader& msg, int offset, UserForm form, GS_UserFields& out, uint32 seconds);
VARNICK25_API int UnpackUserRecord(const MsgReader& msg, int offset, UserForm form, GS_UserFields& out);
// The same for a record UserRecordSize has measured already (it lies whole
// inside the message): the receive thread measures each record once.
VARNICK25_API void UnpackMeasuredUserRecord(const MsgReader& msg, int offset, UserForm form, GS_UserFields& out,
                                            uint32 seconds);

// Sizes of my game data messages (head included).
constexpr int YOURGAMEDATA20_SIZE = 48;
constexpr int YOURGAMEDATA21_SIZE = 60;

// Applies my game data (2.0 or 2.1 form, exactly its size) to my record.
// False (record untouched) on a wrong size.
VARNICK25_API bool ApplyMyGameData(const MsgReader& msg, UserForm form, GS_MyData& me);

}  // namespace NetCore2
