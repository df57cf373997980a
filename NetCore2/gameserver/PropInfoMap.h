// One user's prop holdings: for every prop id, how many the user holds,
// until when a time prop lasts, and what changed since the last report.
//
// Every game-server user record embeds one map; the prop client changes it
// on the connection's receive thread while the lobby's windows read it, so
// every operation takes the map's own lock for its duration. The lock is a
// one-word flag (MapLock): every copy of a user record takes two of them,
// and a section is a few map operations that two threads rarely want at
// the same moment, so a full mutex only cost time and 40 bytes a record. A walk with
// GetFirstRec/GetNextRec resumes after the last id it returned, so a record
// added or removed between two steps never breaks it.
//
// Counts are 16-bit: an operation that would take a holding past 32767 is
// refused (result 14) instead of wrapping negative. The change counters
// saturate at the 16-bit range.
//
// Dates are OLE automation dates (days since 1899-12-30, the fraction the
// time of day) in local time, as the server sends them; "now" is read from
// the process clock (platform/Clock.h), so tests can move it.
#pragma once

#include "Varnick25Api.h"

#include "Base/ZType.h"

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

namespace PropCore {

// Result codes of the prop operations (u8 on the wire).
enum : uint8 {
    PROP_RESULT_OK = 1,
    PROP_RESULT_NOMONEY = 2,
    PROP_RESULT_NOTFORSALE = 6,
    PROP_RESULT_PRESENT_SHORT = 7,
    PROP_RESULT_NORECORD = 8,
    PROP_RESULT_NOTHELD = 10,
    PROP_RESULT_EXPIRED = 12,
    PROP_RESULT_NOMAP = 13,
    PROP_RESULT_BADCOUNT = 14,
    PROP_RESULT_RECORD_REFUSED = 15,
    PROP_RESULT_NOTEXCHANGE = 16,
    PROP_RESULT_EXCHANGE_NORECORD = 17,
    PROP_RESULT_EXCHANGE_RATE = 18,
    PROP_RESULT_EXCHANGE_FEW = 19,
};

// Props with fixed roles.
enum : uint16 {
    PROP_ID_TIME_A = 2,         // expires by time
    PROP_ID_LITTLESPEAKER = 3,  // the loudspeaker
    PROP_ID_TIME_B = 4,         // expires by time
    PROP_ID_EXCHANGE_A = 5,     // exchangeable
    PROP_ID_EXCHANGE_B = 8,     // exchangeable; arrives as 9 when presented
    PROP_ID_CHARM = 9,          // what 8 becomes; its display count includes 8
};

// Local wall-clock time of the process clock as an OLE automation date.
VARNICK25_API DATE LocalNowAsDate();

// One user's holding of one prop (24 bytes).
struct VARNICK25_API PropNumRecord {
    int16 sNum = 0;          // count held
    int32 lReserved = 0;     // always 0
    DATE dtExpire = 0;       // end of a time prop; 0 = none
    int16 sBuy = 0;          // bought since the last clear
    int16 sPresent = 0;      // presented (+ received, - given) since the last clear
    int16 sUse = 0;          // used or exchanged (negative) since the last clear
};
static_assert(sizeof(PropNumRecord) == 24, "a holding record is 24 bytes");

// The lock of one prop map: taking a free lock is one atomic exchange,
// leaving it one store. A thread that finds it taken yields until it is
// free (the holder runs a few map operations). Lockable, for the standard
// guards.
class VARNICK25_API MapLock {
public:
    void lock() {
        while (m_held.exchange(true, std::memory_order_acquire)) {
            while (m_held.load(std::memory_order_relaxed)) std::this_thread::yield();
        }
    }
    bool try_lock() { return !m_held.load(std::memory_order_relaxed) && !m_held.exchange(true, std::memory_order_acquire); }
    void unlock() { m_held.store(false, std::memory_order_release); }

private:
    std::atomic<bool> m_held{false};
};

class VARNICK25_API CPropInfoMap {
public:
    using Map = std::map<uint16, PropNumRecord>;
    using const_iterator = Map::const_iterator;

    CPropInfoMap() = default;
    ~CPropInfoMap() = default;
    CPropInfoMap(const CPropInfoMap& other);
    CPropInfoMap& operator=(const CPropInfoMap& other);

    // Empties the map and clears the time-prop flag. Most user records
    // never hold a prop: a map already as Init leaves it is seen inline,
    // without a call or the lock (an operation changing it meanwhile counts
    // as after).
    void Init() {
        if (!m_cleared.load(std::memory_order_acquire)) Empty();
    }
    // Sets count and expiry and clears the change counters (creating the
    // entry when absent): 1; 14 when count < 1.
    uint8 InitProp(uint16 id, int16 count, DATE expiry);

    // count < 1 -> 14; else the holding and its bought counter grow by count
    // and the expiry is extended: 1. 14 also when the holding would pass 32767.
    uint8 BuyProp(uint16 prop, int16 count, uint32 secondsPerUnit, double dbDiff);
    // Absent -> 10. Time props: 12 once expired, else 1, nothing consumed.
    // Others: count <= 0 or above the holding -> 10; else consumed: 1.
    uint8 UseProp(uint16 prop, int16 count, double dbDiff);
    // A change of an existing holding (negative gives away): 7 when it
    // would go below 0, 14 when above 32767; a new entry with a negative
    // change -> 14. The expiry moves by the change. 1 on success.
    uint8 PresentProp(uint16 prop, int16 change, uint32 secondsPerUnit, double dbDiff);
    // Prop 8 takes from prop 9 first, then from 8 itself (taken = the count
    // taken from 9); prop 5 from its own holding (taken = 0). 10 when the
    // holdings do not cover count, 14 for count < 1, 16 for other props.
    uint8 ExchangeProp(uint16 prop, int16 count, int16& taken);

    // Count held, 0 when absent.
    int16 GetPropNum(uint16 id) const;
    // The display count: for prop 9 the counts of 8 and 9 together.
    int32 GUIGetPropNum(uint16 id) const;
    bool GetPropNumStruct(uint16 id, PropNumRecord& out) const;

    // A walk in id order: false when there is no (further) record.
    bool GetFirstRec(uint16& id, PropNumRecord& out);
    bool GetNextRec(uint16& id, PropNumRecord& out);

    // Copies one record of another map (or of this one) into this map.
    void AddIt(uint16 id, const PropNumRecord& rec);
    // Replaces `out` with the records whose change counters are not all 0.
    void GetChangedSubMap(CPropInfoMap& out) const;
    // Clears the change counters of one record; false when absent.
    bool ClearPropChangeRecord(uint16 id);

    static bool IsExpireTimeProp(uint16 id) { return id == PROP_ID_TIME_A || id == PROP_ID_TIME_B; }
    bool hasExpireTimeProp() const;
    size_t Size() const;

    // secondsPerUnit 0 -> expiry 0. Else the expiry moves by
    // secondsPerUnit * count seconds, from "now + dbDiff" when that is later
    // than the old expiry, else from the old expiry.
    static void CalcExpireTime(uint32 secondsPerUnit, int16 count, double& expiry, double dbDiff);

private:
    // The lock of an operation that may change the map, which notes on its
    // way out whether the map is as Init leaves it.
    class Change {
    public:
        explicit Change(CPropInfoMap& map);
        ~Change();
        Change(const Change&) = delete;
        Change& operator=(const Change&) = delete;

    private:
        CPropInfoMap& m_map;
    };

    bool WalkFrom(bool first, uint16& id, PropNumRecord& out);
    // Init's work on a map that holds something.
    void Empty();
    // No holding and no walk (the lock held).
    bool IsCleared() const { return m_map.empty() && !m_hasExpireTimeProp && !m_walking; }

    mutable MapLock m_lock;
    // IsCleared as the last operation left the map: Init skips its lock
    // when nothing is held (read without the lock).
    std::atomic<bool> m_cleared{true};
    Map m_map;
    bool m_walking = false;
    uint16 m_lastId = 0;
    bool m_hasExpireTimeProp = false;
};

}  // namespace PropCore
