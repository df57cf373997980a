#include "GS_UserWire.h"

#include "platform/Clock.h"

#include <cstring>

namespace NetCore2 {

namespace {

// Copies len bytes of text into a zeroed field of `size` bytes, cut to
// size - 1 (the rest of the field stays zero).
void TakeText(const uint8* src, int len, char* dst, size_t size) {
    const size_t n = static_cast<size_t>(len) < size - 1 ? static_cast<size_t>(len) : size - 1;
    if (n > 0) std::memcpy(dst, src, n);  // most records carry one text of three
}

uint16 Le16(const uint8* p) { return static_cast<uint16>(p[0] | (p[1] << 8)); }
uint32 Le32(const uint8* p) {
    return static_cast<uint32>(p[0]) | (static_cast<uint32>(p[1]) << 8) | (static_cast<uint32>(p[2]) << 16) |
           (static_cast<uint32>(p[3]) << 24);
}

// Little-endian fields at fixed offsets; the caller has checked the extent,
// so a missing byte reads as 0.
struct Fields {
    const MsgReader& msg;
    uint8 u8(int off) const {
        uint8 v = 0;
        msg.U8(off, v);
        return v;
    }
    uint16 u16(int off) const {
        uint16 v = 0;
        msg.U16(off, v);
        return v;
    }
    uint32 u32(int off) const {
        uint32 v = 0;
        msg.U32(off, v);
        return v;
    }
    int32 i32(int off) const { return static_cast<int32>(u32(off)); }
};

}  // namespace

int UserRecordSize(const MsgReader& msg, int offset, UserForm form) { return MeasureUserRecord(msg, offset, form); }

int UnpackUserRecord(const MsgReader& msg, int offset, UserForm form, GS_UserData& out) {
    return UnpackUserRecord(msg, offset, form, out, TickSeconds());
}

int UnpackUserRecord(const MsgReader& msg, int offset, UserForm form, GS_UserData& out, uint32 seconds) {
    const int used = UnpackUserRecord(msg, offset, form, static_cast<GS_UserFields&>(out), seconds);
    if (used >= 0) out.props.Init();
    return used;
}

int UnpackUserRecord(const MsgReader& msg, int offset, UserForm form, GS_UserFields& out) {
    return UnpackUserRecord(msg, offset, form, out, TickSeconds());
}

int UnpackUserRecord(const MsgReader& msg, int offset, UserForm form, GS_UserFields& out, uint32 seconds) {
    const int size = UserRecordSize(msg, offset, form);
    if (size >= 0) UnpackMeasuredUserRecord(msg, offset, form, out, seconds);
    return size;
}

void UnpackMeasuredUserRecord(const MsgReader& msg, int offset, UserForm form, GS_UserFields& out, uint32 seconds) {
    // Cleared first: little of the message is read before the call, so
    // little is kept across it.
    out.ClearAt(seconds);
    const int fixed = UserRecordFixed(form);
    const uint8* r = msg.Data() + offset;  // the record lies inside the message
    const TextLengths texts(r);
    const int l1 = texts.nick, l2 = texts.second, l3 = texts.third;
    out.dwUserID = Le32(r + 0);
    out.dwUserValue = Le32(r + 4);
    out.byBase49 = r[8];
    out.byFlags = r[9];
    out.nGames = static_cast<int32>(Le32(r + 10));
    out.nWins = static_cast<int32>(Le32(r + 14));
    out.nLosses = static_cast<int32>(Le32(r + 18));
    out.byRunAwayRate = r[22];
    out.byCutRate = r[23];
    out.byBase51 = r[24];
    out.nMoney = static_cast<int32>(Le32(r + 27));
    out.nScore = static_cast<int32>(Le32(r + 31));
    out.wNetSpeed = Le16(r + 35);
    out.wRoomID = Le16(r + 37);
    out.byStation = r[39];
    out.byBase50 = r[40] ? 1 : 0;
    if (form == UserForm::V20) {
        out.SetRights(Le32(r + 43));
        out.wBase52 = Le16(r + 47);
    } else {
        out.wBase52 = Le16(r + 43);
        out.dwRights = Le32(r + 45);
        out.wExp1 = Le16(r + 49);
        out.wExp2 = Le16(r + 51);
        out.dwCharm = Le32(r + 53);
    }
    // The text fields are zero after the clear: each takes its bytes cut to
    // the field (a zero inside a text ends it).
    const uint8* t = r + fixed;
    TakeText(t, l1, out.szNickName, sizeof out.szNickName);
    TakeText(t + l1, l2, out.szText2, sizeof out.szText2);
    TakeText(t + l1 + l2, l3, out.szText3, sizeof out.szText3);
}

bool ApplyMyGameData(const MsgReader& msg, UserForm form, GS_MyData& me) {
    const bool v21 = form == UserForm::V21;
    if (msg.Size() != (v21 ? YOURGAMEDATA21_SIZE : YOURGAMEDATA20_SIZE)) return false;
    const Fields f{msg};
    me.nScore = f.i32(4);
    me.nMoney = f.i32(8);
    me.SetRights(f.u32(v21 ? 44 : 12));
    if (v21) me.SetLevel(f.u8(48));
    me.dwUserValue = f.u32(v21 ? 12 : 16);
    const int g = v21 ? 16 : 20;
    me.nGames = f.i32(g);
    me.nWins = f.i32(g + 4);
    me.nLosses = f.i32(g + 8);
    const int r = v21 ? 28 : 32;
    const uint8 runAway = f.u8(r);
    me.byRunAwayRate = runAway & 0x7F;
    me.byFlags = (runAway & 0x80) ? (GSU_FLAG_ALWAYS | GSU_FLAG_BIT4) : GSU_FLAG_ALWAYS;
    me.byCutRate = f.u8(r + 1);
    me.dwSetValue = f.u32(r + 2);
    me.wSetWord = f.u16(r + 6);
    const uint8 set1 = f.u8(r + 8);
    me.bySetByte1 = set1 >> 1;
    me.wSetBits = f.u16(r + 9);
    me.nBankMoney = f.i32(v21 ? 40 : 44);
    if (v21) {
        me.wExp1 = f.u16(52);
        me.wExp2 = f.u16(54);
        me.dwCharm = f.u32(56);
        if (set1 & 1) std::strcpy(me.szStatusText, "1");
    }
    return true;
}

}  // namespace NetCore2
