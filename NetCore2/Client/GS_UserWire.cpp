/*
 * Reads user records and the player's own game data from received messages into GS_UserData.
 * UnpackUserRecord first checks the fixed part of a record and reads the packed text lengths at
 * +41. It then checks the full extent, fills fields at fixed offsets whose layout depends on the
 * form, and copies up to three texts that follow the fixed part. It returns the bytes used so a
 * caller can walk a list. ApplyMyGameData requires an exact size for each form and overwrites the
 * own record's balances, rights, counters and settings.
 */
#include "GS_UserWire.h"

#include <cstring>

namespace NetCore2 {

namespace {

// Copies len bytes of text into a field of `size` bytes, cut to size - 1.
void TakeText(const MsgReader& msg, int offset, int len, char* dst, size_t size) {
    // Example: len 40 into a 32-byte field copies 31 bytes, and the last byte stays zero from the
    // memset.
    size_t n = static_cast<size_t>(len) < size - 1 ? static_cast<size_t>(len) : size - 1;
    std::memset(dst, 0, size);
    msg.Bytes(offset, dst, static_cast<int>(n));
    // A zero inside the text ends it; the rest of the field stays zero.
}

// Little-endian fields at fixed offsets; the caller has checked the extent,
// so a missing byte reads as 0.
struct Fields {
    // Each reader starts from 0, so a failed read yields 0 rather than an uninitialised value.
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

int UnpackUserRecord(const MsgReader& msg, int offset, UserForm form, GS_UserData& out) {
    const int fixed = UserRecordFixed(form);
    // This first check covers only the fixed part, which is enough to read the length word at +41.
    if (!msg.Has(offset, fixed)) return -1;
    uint16 lengths = 0;
    msg.U16(offset + 41, lengths);
    // Three lengths share one 16-bit word: the low 6 bits, then 5 bits, then the next 5 bits.
    // Example: 0x1843 gives l1 = 3, l2 = 1, l3 = 3.
    int l1 = lengths & 0x3F, l2 = (lengths >> 6) & 0x1F, l3 = (lengths >> 11) & 0x1F;
    // If the lengths sum to more than USERREC_MAX_TEXTS, all three texts are dropped and the
    // record uses only its fixed part.
    if (l1 + l2 + l3 > USERREC_MAX_TEXTS) l1 = l2 = l3 = 0;
    const int size = fixed + l1 + l2 + l3;
    if (!msg.Has(offset, size)) return -1;

    // Clear resets every field first, so fields this form does not carry (dwCharm in V20, for
    // example) end up zero.
    out.Clear();
    const Fields f{msg};
    const int o = offset;
    out.dwUserID = f.u32(o + 0);
    out.dwUserValue = f.u32(o + 4);
    out.byBase49 = f.u8(o + 8);
    out.byFlags = f.u8(o + 9);
    out.nGames = f.i32(o + 10);
    out.nWins = f.i32(o + 14);
    out.nLosses = f.i32(o + 18);
    out.byRunAwayRate = f.u8(o + 22);
    out.byCutRate = f.u8(o + 23);
    out.byBase51 = f.u8(o + 24);
    out.nMoney = f.i32(o + 27);
    out.nScore = f.i32(o + 31);
    out.wNetSpeed = f.u16(o + 35);
    out.wRoomID = f.u16(o + 37);
    out.byStation = f.u8(o + 39);
    // Any nonzero byte is stored as 1.
    out.byBase50 = f.u8(o + 40) ? 1 : 0;
    // V20 puts the rights before wBase52 and has no experience or charm. The other form has
    // wBase52 at +43, then the rights, experience and charm.
    if (form == UserForm::V20) {
        out.SetRights(f.u32(o + 43));
        out.wBase52 = f.u16(o + 47);
    } else {
        out.wBase52 = f.u16(o + 43);
        out.dwRights = f.u32(o + 45);
        out.wExp1 = f.u16(o + 49);
        out.wExp2 = f.u16(o + 51);
        out.dwCharm = f.u32(o + 53);
    }
    // The texts follow back to back in the order nick, text2, text3.
    int t = o + fixed;
    TakeText(msg, t, l1, out.szNickName, sizeof out.szNickName);
    TakeText(msg, t + l1, l2, out.szText2, sizeof out.szText2);
    TakeText(msg, t + l1 + l2, l3, out.szText3, sizeof out.szText3);
    return size;
}

bool ApplyMyGameData(const MsgReader& msg, UserForm form, GS_UserData& me) {
    const bool v21 = form == UserForm::V21;
    // A message of any other size is refused and me is left untouched.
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
    // The top bit of this byte becomes a flag in byFlags, and the low seven bits are the rate.
    me.byRunAwayRate = runAway & 0x7F;
    me.byFlags = (runAway & 0x80) ? (GSU_FLAG_ALWAYS | GSU_FLAG_BIT4) : GSU_FLAG_ALWAYS;
    me.byCutRate = f.u8(r + 1);
    me.dwSetValue = f.u32(r + 2);
    me.wSetWord = f.u16(r + 6);
    const uint8 set1 = f.u8(r + 8);
    // The low bit of this byte is kept apart, and the remaining bits, shifted down, are the stored
    // setting.
    me.bySetByte1 = set1 >> 1;
    me.wSetBits = f.u16(r + 9);
    me.nBankMoney = f.i32(v21 ? 40 : 44);
    if (v21) {
        me.wExp1 = f.u16(52);
        me.wExp2 = f.u16(54);
        me.dwCharm = f.u32(56);
        // Only the V21 form acts on that bit, writing a one-character status text.
        if (set1 & 1) std::strcpy(me.szStatusText, "1");
    }
    return true;
}

}  // namespace NetCore2
