/*
 * Keeps the prop catalogue, a map from prop id to record guarded by m_lock, and applies the buy,
 * use, present and exchange rules to a user's CPropInfoMap. Each operation first copies the record
 * out under the lock through GetGamePropInfoRecord, then works on that copy without the lock while
 * it calls into the user's map. Time props are counted from the map's expiry date and the record's
 * seconds per unit. The buy, use and present calls also pass the database-minus-server time
 * difference from GetDbTimeMinusGSTime.
 */
#include "PropManager.h"

#include "Base/ZDebug.h"

#include <cstring>

namespace PropCore {

uint8 CPropManager::InitGamePropInfo(uint16 id, uint16 kind, int32 price, int32 memberPrice,
                                     uint32 secondsPerUnit, float rate) {
    if (price == 0) return PROP_RESULT_RECORD_REFUSED;
    // Value-initialized, so the name and description start all zero and read as empty strings.
    GamePropInfoRecord r{};
    r.wKind = kind;
    r.nPrice = price;
    r.nMemberPrice = memberPrice;
    r.nSecondsPerUnit = static_cast<int32>(secondsPerUnit);
    r.fRate = rate;
    ZAutoLock g(m_lock);
    // operator[] creates the entry for a new id or overwrites an existing one whole.
    m_info[id] = r;
    return PROP_RESULT_OK;
}

bool CPropManager::SetGamePropInfo(uint16 id, const GamePropInfoRecord& rec) {
    // Checked before the lock: a field with no zero inside it is refused, and that also keeps the
    // strlen calls below within each field.
    if (strnlen(rec.szName, sizeof rec.szName) >= sizeof rec.szName ||
        strnlen(rec.szDescription, sizeof rec.szDescription) >= sizeof rec.szDescription) {
        Debug("strPropName or strDescption Too Long!");
        return false;
    }
    ZAutoLock g(m_lock);
    auto it = m_info.find(id);
    if (it == m_info.end()) return false;
    GamePropInfoRecord& r = it->second;
    r = rec;
    // Everything after the terminators stays zero.
    size_t n = std::strlen(r.szName);
    std::memset(r.szName + n, 0, sizeof r.szName - n);
    n = std::strlen(r.szDescription);
    std::memset(r.szDescription + n, 0, sizeof r.szDescription - n);
    return true;
}

bool CPropManager::GetGamePropInfoRecord(uint16 id, GamePropInfoRecord& out) {
    ZAutoLock g(m_lock);
    auto it = m_info.find(id);
    if (it == m_info.end()) return false;
    out = it->second;
    return true;
}

void CPropManager::ResetGamePropInfo(uint16 id) {
    ZAutoLock g(m_lock);
    // A zeroed record has price 0, so UserBuyProp reports it as not for sale, and IsTimeProp
    // reports it as not timed.
    m_info[id] = GamePropInfoRecord{};
}

bool CPropManager::IsTimeProp(uint16 id) {
    ZAutoLock g(m_lock);
    auto it = m_info.find(id);
    // An unknown id counts as not a time prop.
    return it != m_info.end() && it->second.nSecondsPerUnit != 0;
}

int32 CPropManager::GetTimePropNum(const CPropInfoMap* map, uint16 id) {
    GamePropInfoRecord rec;
    PropNumRecord held;
    // A negative seconds-per-unit returns 0 just as zero does, so the division below never divides
    // by zero or flips sign.
    if (!map || !GetGamePropInfoRecord(id, rec) || rec.nSecondsPerUnit <= 0) return 0;
    if (!map->GetPropNumStruct(id, held)) return 0;
    // Days left times seconds per day, divided by seconds per unit: an expiry 1.5 days ahead with
    // 3600 seconds per unit gives 1.5 × 86400 / 3600 = 36 units.
    double left = (held.dtExpire - LocalNowAsDate()) * 86400.0 / rec.nSecondsPerUnit;
    if (left < 1) return 0;
    // Clamped before the cast, so a very distant expiry gives INT32_MAX. The cast drops the
    // fraction, so 36.9 gives 36.
    return left > 2147483647.0 ? 2147483647 : static_cast<int32>(left);
}

uint8 CPropManager::UserBuyProp(int64& cost, CPropInfoMap* map, int memberLevel, int64 money, uint16 prop,
                                int16 count) {
    GamePropInfoRecord rec;
    if (!GetGamePropInfoRecord(prop, rec)) return PROP_RESULT_NORECORD;
    if (rec.nPrice == 0) {
        cost = 0;
        return PROP_RESULT_NOTFORSALE;
    }
    if (count < 1) return PROP_RESULT_BADCOUNT;
    // Widened before the multiply, so 32767 times any int32 price fits. A member level of 0 or
    // below pays nPrice, e.g. 3 × 100 = 300.
    cost = static_cast<int64>(count) * (memberLevel < 1 ? rec.nPrice : rec.nMemberPrice);
    if (money < cost) return PROP_RESULT_NOMONEY;
    if (!map) return PROP_RESULT_NOMAP;
    return map->BuyProp(prop, count, static_cast<uint32>(rec.nSecondsPerUnit), GetDbTimeMinusGSTime());
}

uint8 CPropManager::UserUseProp(CPropInfoMap* map, uint16 prop, int16 count) {
    if (!map) return PROP_RESULT_BADCOUNT;
    return map->UseProp(prop, count, GetDbTimeMinusGSTime());
}

uint8 CPropManager::UserPresentPropTo(CPropInfoMap* from, CPropInfoMap* to, uint16 prop, int16& count) {
    if (!from || !to) return PROP_RESULT_NOMAP;
    GamePropInfoRecord rec;
    if (!GetGamePropInfoRecord(prop, rec)) return PROP_RESULT_NORECORD;
    if (CPropInfoMap::IsExpireTimeProp(prop)) {
        int32 units = GetTimePropNum(from, prop);
        if (units < 1) return PROP_RESULT_PRESENT_SHORT;
        // Shrinks the caller's count to the units left, clamped to the int16 range: asking for 10
        // with 5 left sends 5.
        if (count > units) count = static_cast<int16>(units > 32767 ? 32767 : units);
    }
    if (count < 1) return PROP_RESULT_BADCOUNT;
    const uint32 secs = static_cast<uint32>(rec.nSecondsPerUnit);
    const double diff = GetDbTimeMinusGSTime();
    // Taken from the giver first with a negative count, so a failure here leaves the receiver
    // untouched.
    uint8 r = from->PresentProp(prop, static_cast<int16>(-count), secs, diff);
    if (r != PROP_RESULT_OK) return r;
    // The receiver is credited PROP_ID_CHARM in place of PROP_ID_EXCHANGE_B, while the giver is
    // debited and refunded the original id.
    const uint16 arrives = prop == PROP_ID_EXCHANGE_B ? static_cast<uint16>(PROP_ID_CHARM) : prop;
    r = to->PresentProp(arrives, count, secs, diff);
    if (r != PROP_RESULT_OK) from->PresentProp(prop, count, secs, diff);  // give it back
    return r;
}

uint8 CPropManager::UserExchangeProp(CPropInfoMap* map, uint16 prop, int16 count, int16& taken, int64& money) {
    taken = 0;
    if (!IsExchangeProp(prop)) return PROP_RESULT_NOTEXCHANGE;
    GamePropInfoRecord rec;
    if (!GetGamePropInfoRecord(prop, rec)) return PROP_RESULT_EXCHANGE_NORECORD;
    if (!(rec.fRate > 0.0f && rec.fRate < 1.0f)) return PROP_RESULT_EXCHANGE_RATE;
    if (count <= 0) return PROP_RESULT_BADCOUNT;
    if (prop == PROP_ID_EXCHANGE_B && count < 10) return PROP_RESULT_EXCHANGE_FEW;
    money = 0;
    if (!map) return PROP_RESULT_BADCOUNT;
    uint8 r = map->ExchangeProp(prop, count, taken);
    if (r == PROP_RESULT_OK)
        money = static_cast<int64>(static_cast<double>(rec.nPrice) * count * rec.fRate);
    return r;
}

}  // namespace PropCore
