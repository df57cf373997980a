/*
 * Keeps one user's prop holdings in an id-ordered std::map guarded by the map's own MapLock. Every
 * changing operation takes the lock through a Change guard. On the way out, that guard records in
 * m_cleared whether the map is empty with no walk, so Init can skip the lock. Buy, present, use
 * and exchange adjust the count and the signed change counters, and buy and present extend the
 * expiry through CalcExpireTime. GetChangedSubMap and ClearPropChangeRecord then collect and reset
 * what changed for reporting.
 */
#include "PropInfoMap.h"

#include "platform/Clock.h"

#include <limits>

namespace PropCore {

namespace {

constexpr double kMsPerDay = 86400000.0;
// 1970-01-01 as an OLE automation date.
constexpr double kUnixEpochAsDate = 25569.0;

// A counter change that never wraps: clamped to the 16-bit range.
int16 SaturatedAdd(int16 a, int32 b) {
    // The sum is done in 32 bits before clamping: a = 32000 and b = 1000 give 33000, clamped to
    // 32767.
    int32 v = static_cast<int32>(a) + b;
    if (v > std::numeric_limits<int16>::max()) v = std::numeric_limits<int16>::max();
    if (v < std::numeric_limits<int16>::min()) v = std::numeric_limits<int16>::min();
    return static_cast<int16>(v);
}

// A count fits a holding only within 0..32767.
bool FitsCount(int32 v) { return v >= 0 && v <= std::numeric_limits<int16>::max(); }

}  // namespace

DATE LocalNowAsDate() {
    platform::Clock& clock = platform::CurrentClock();
    int64_t utc = clock.UtcMs();
    // The offset is taken for this instant, so a daylight-saving change applies to the moment
    // itself.
    int64_t local = utc + static_cast<int64_t>(clock.LocalOffsetSeconds(utc)) * 1000;
    // Local ms over ms per day, shifted by the epoch: utc 0 with offset 0 gives 25569.0.
    return static_cast<double>(local) / kMsPerDay + kUnixEpochAsDate;
}

CPropInfoMap::CPropInfoMap(const CPropInfoMap& other) {
    // Only the source is locked, since this map is not yet visible to other threads.
    std::lock_guard<MapLock> g(other.m_lock);
    m_map = other.m_map;
    m_hasExpireTimeProp = other.m_hasExpireTimeProp;
    // The flag is computed from the copied state; a walk in progress on the source is not copied,
    // because m_walking keeps its default.
    m_cleared.store(IsCleared(), std::memory_order_relaxed);
}

CPropInfoMap& CPropInfoMap::operator=(const CPropInfoMap& other) {
    if (this == &other) return *this;
    // Both locks, the lower address first: two maps assigned to each other
    // at once cannot wait on each other, and no try-and-back-off is needed.
    MapLock& first = this < &other ? m_lock : other.m_lock;
    MapLock& second = this < &other ? other.m_lock : m_lock;
    std::lock_guard<MapLock> g1(first);
    std::lock_guard<MapLock> g2(second);
    // Most user records hold no props: two empty maps need no copy.
    if (!m_map.empty() || !other.m_map.empty()) m_map = other.m_map;
    m_hasExpireTimeProp = other.m_hasExpireTimeProp;
    // An assignment ends any walk over the old contents; the next GetNextRec returns false.
    m_walking = false;
    m_cleared.store(IsCleared(), std::memory_order_relaxed);
    return *this;
}

void CPropInfoMap::Empty() {
    std::lock_guard<MapLock> g(m_lock);
    if (!m_map.empty()) m_map.clear();
    m_hasExpireTimeProp = false;
    m_walking = false;
    // Release pairs with Init's acquire load, so a thread that sees true also sees the emptied
    // map.
    m_cleared.store(true, std::memory_order_release);
}

CPropInfoMap::Change::Change(CPropInfoMap& map) : m_map(map) { map.m_lock.lock(); }

CPropInfoMap::Change::~Change() {
    // Updated before the unlock, so the flag never lags a change another thread can already see
    // under the lock.
    m_map.m_cleared.store(m_map.IsCleared(), std::memory_order_release);
    m_map.m_lock.unlock();
}

uint8 CPropInfoMap::InitProp(uint16 id, int16 count, DATE expiry) {
    // Refused before the lock is taken, so a bad count leaves the map and its flag untouched.
    if (count < 1) return PROP_RESULT_BADCOUNT;
    Change g(*this);
    // operator[] inserts a zeroed record when the id is absent.
    PropNumRecord& r = m_map[id];
    r.sNum = count;
    r.dtExpire = expiry;
    r.sBuy = r.sPresent = r.sUse = 0;
    return PROP_RESULT_OK;
}

void CPropInfoMap::CalcExpireTime(uint32 secondsPerUnit, int16 count, double& expiry, double dbDiff) {
    if (secondsPerUnit == 0) {
        expiry = 0;
        return;
    }
    double now = LocalNowAsDate() + dbDiff;
    // Example: 86400 seconds per unit and count 2 add 2.0 days. A negative count from PresentProp
    // shortens the expiry.
    double added = static_cast<double>(secondsPerUnit) * count / 86400.0;
    // An expired or zero expiry restarts from now: an old expiry of 0 becomes now + 2.0 days.
    expiry = (now > expiry ? now : expiry) + added;
}

uint8 CPropInfoMap::BuyProp(uint16 prop, int16 count, uint32 secondsPerUnit, double dbDiff) {
    if (count < 1) return PROP_RESULT_BADCOUNT;
    Change g(*this);
    auto it = m_map.find(prop);
    if (it != m_map.end()) {
        PropNumRecord& r = it->second;
        // The sum is checked in 32 bits before storing, so 32000 + 1000 is refused instead of
        // wrapping.
        if (!FitsCount(static_cast<int32>(r.sNum) + count)) return PROP_RESULT_BADCOUNT;
        r.sNum = static_cast<int16>(r.sNum + count);
        r.sBuy = SaturatedAdd(r.sBuy, count);
        CalcExpireTime(secondsPerUnit, count, r.dtExpire, dbDiff);
        return PROP_RESULT_OK;
    }
    PropNumRecord r;
    r.sNum = count;
    r.sBuy = count;
    CalcExpireTime(secondsPerUnit, count, r.dtExpire, dbDiff);
    m_map.emplace(prop, r);
    return PROP_RESULT_OK;
}

uint8 CPropInfoMap::UseProp(uint16 prop, int16 count, double dbDiff) {
    Change g(*this);
    auto it = m_map.find(prop);
    if (it == m_map.end()) return PROP_RESULT_NOTHELD;
    PropNumRecord& r = it->second;
    // A time prop is only checked against the clock; count is ignored and the holding is not
    // reduced.
    if (IsExpireTimeProp(prop))
        return LocalNowAsDate() + dbDiff > r.dtExpire ? PROP_RESULT_EXPIRED : PROP_RESULT_OK;
    if (count <= 0 || count > r.sNum) return PROP_RESULT_NOTHELD;
    r.sNum = static_cast<int16>(r.sNum - count);
    // Uses are counted as negative, so using 3 takes sUse from 0 to -3.
    r.sUse = SaturatedAdd(r.sUse, -count);
    return PROP_RESULT_OK;
}

uint8 CPropInfoMap::PresentProp(uint16 prop, int16 change, uint32 secondsPerUnit, double dbDiff) {
    Change g(*this);
    auto it = m_map.find(prop);
    if (it != m_map.end()) {
        PropNumRecord& r = it->second;
        int32 next = static_cast<int32>(r.sNum) + change;
        if (next < 0) return PROP_RESULT_PRESENT_SHORT;
        if (!FitsCount(next)) return PROP_RESULT_BADCOUNT;
        r.sNum = static_cast<int16>(next);
        r.sPresent = SaturatedAdd(r.sPresent, change);
        CalcExpireTime(secondsPerUnit, change, r.dtExpire, dbDiff);
        return PROP_RESULT_OK;
    }
    // A change of 0 still creates an entry holding 0.
    if (change < 0) return PROP_RESULT_BADCOUNT;
    PropNumRecord r;
    r.sNum = change;
    r.sPresent = change;
    CalcExpireTime(secondsPerUnit, change, r.dtExpire, dbDiff);
    m_map.emplace(prop, r);
    return PROP_RESULT_OK;
}

uint8 CPropInfoMap::ExchangeProp(uint16 prop, int16 count, int16& taken) {
    taken = 0;
    // Only props 5 and 8 can be exchanged; every other id is refused before the lock.
    if (prop != PROP_ID_EXCHANGE_A && prop != PROP_ID_EXCHANGE_B) return PROP_RESULT_NOTEXCHANGE;
    if (count < 1) return PROP_RESULT_BADCOUNT;
    Change g(*this);
    auto own = m_map.find(prop);
    // An absent prop counts as holding 0.
    int32 held = own == m_map.end() ? 0 : own->second.sNum;
    if (prop == PROP_ID_EXCHANGE_A) {
        // count is at least 1, so a pass here means the entry exists and own is valid.
        if (held < count) return PROP_RESULT_NOTHELD;
        own->second.sNum = static_cast<int16>(held - count);
        own->second.sUse = SaturatedAdd(own->second.sUse, -count);
        return PROP_RESULT_OK;
    }
    auto nine = m_map.find(PROP_ID_CHARM);
    int32 held9 = nine == m_map.end() ? 0 : nine->second.sNum;
    // Example: prop 8, count 5, with 3 of prop 9 and 4 of prop 8. Prop 9 cannot cover it alone. 3
    // + 4 covers it, so 9 drops to 0 (taken 3) and 8 loses the remaining 2, leaving 2.
    if (held9 >= count) {
        nine->second.sNum = static_cast<int16>(held9 - count);
        nine->second.sUse = SaturatedAdd(nine->second.sUse, -count);
        taken = count;
        return PROP_RESULT_OK;
    }
    if (held9 + held < count) return PROP_RESULT_NOTHELD;
    if (nine != m_map.end()) {
        // All of prop 9 goes: its used counter records exactly that.
        nine->second.sUse = static_cast<int16>(-held9);
        nine->second.sNum = 0;
    }
    taken = static_cast<int16>(held9);
    int32 rest = count - held9;
    own->second.sNum = static_cast<int16>(held - rest);
    own->second.sUse = SaturatedAdd(own->second.sUse, -rest);
    return PROP_RESULT_OK;
}

int16 CPropInfoMap::GetPropNum(uint16 id) const {
    std::lock_guard<MapLock> g(m_lock);
    auto it = m_map.find(id);
    return it == m_map.end() ? 0 : it->second.sNum;
}

int32 CPropInfoMap::GUIGetPropNum(uint16 id) const {
    if (id != PROP_ID_CHARM) return GetPropNum(id);
    // Each count is read under its own lock. The sum is taken in 32 bits, so two full holdings
    // cannot overflow.
    return static_cast<int32>(GetPropNum(PROP_ID_CHARM)) + GetPropNum(PROP_ID_EXCHANGE_B);
}

bool CPropInfoMap::GetPropNumStruct(uint16 id, PropNumRecord& out) const {
    std::lock_guard<MapLock> g(m_lock);
    auto it = m_map.find(id);
    if (it == m_map.end()) return false;
    out = it->second;
    return true;
}

bool CPropInfoMap::WalkFrom(bool first, uint16& id, PropNumRecord& out) {
    // Walking changes m_walking, which IsCleared depends on, so it needs the Change guard rather
    // than a plain lock.
    Change g(*this);
    Map::const_iterator it;
    if (first) {
        it = m_map.begin();
    } else {
        // GetNextRec before any GetFirstRec, or after a walk ended, returns false.
        if (!m_walking) return false;
        // upper_bound resumes at the first id above the last one returned, even if that record was
        // removed meanwhile.
        it = m_map.upper_bound(m_lastId);
    }
    if (it == m_map.end()) {
        m_walking = false;
        return false;
    }
    id = it->first;
    out = it->second;
    m_lastId = it->first;
    m_walking = true;
    return true;
}

bool CPropInfoMap::GetFirstRec(uint16& id, PropNumRecord& out) { return WalkFrom(true, id, out); }
bool CPropInfoMap::GetNextRec(uint16& id, PropNumRecord& out) { return WalkFrom(false, id, out); }

// An existing record of that id is overwritten, change counters included.
void CPropInfoMap::AddIt(uint16 id, const PropNumRecord& rec) {
    Change g(*this);
    m_map[id] = rec;
}

void CPropInfoMap::GetChangedSubMap(CPropInfoMap& out) const {
    // Copying into itself would lock the same map twice.
    if (&out == this) return;
    Map changed;
    {
        // The source is read under its own lock into a local map, and out is locked only
        // afterwards, so the two locks are never held together.
        std::lock_guard<MapLock> g(m_lock);
        for (const auto& kv : m_map)
            if (kv.second.sBuy || kv.second.sPresent || kv.second.sUse) changed.insert(kv);
    }
    Change g(out);
    // out's old records move into the local map and are freed when the function returns.
    out.m_map.swap(changed);
    out.m_walking = false;
}

bool CPropInfoMap::ClearPropChangeRecord(uint16 id) {
    Change g(*this);
    auto it = m_map.find(id);
    if (it == m_map.end()) return false;
    // The count and expiry stay; only what is reported as changed is reset.
    it->second.sBuy = it->second.sPresent = it->second.sUse = 0;
    return true;
}

bool CPropInfoMap::hasExpireTimeProp() const {
    std::lock_guard<MapLock> g(m_lock);
    return m_hasExpireTimeProp;
}

size_t CPropInfoMap::Size() const {
    std::lock_guard<MapLock> g(m_lock);
    return m_map.size();
}

}  // namespace PropCore
