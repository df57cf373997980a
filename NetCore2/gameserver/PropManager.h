// CPropManager: the prop catalogue of one game server and the rules of the
// prop operations (buy, use, present, exchange) applied to users' maps.
//
// The catalogue is guarded by its critical section, which the lobby may
// take (GetGamePropInfoLockLP) while it walks GetGamePropInfoMapLP. The
// database time difference is read and written atomically.
#pragma once

#include "Varnick25Api.h"

#include "Base/ZLock.h"
#include "Base/ZType.h"
#include "PropInfoMap.h"

#include <atomic>
#include <map>

namespace PropCore {

// One catalogue record (180 bytes), keyed by prop id.
struct VARNICK25_API GamePropInfoRecord {
    uint16 wKind;
    int32 nPrice;
    int32 nMemberPrice;
    int32 nSecondsPerUnit;  // non-zero for props that expire by time
    float fRate;            // exchange rate, strictly between 0 and 1
    char szName[32];
    char szDescription[128];
};
static_assert(sizeof(GamePropInfoRecord) == 180, "a catalogue record is 180 bytes");

class VARNICK25_API CPropManager {
public:
    using InfoMap = std::map<uint16, GamePropInfoRecord>;

    CPropManager() = default;
    ~CPropManager() = default;
    CPropManager(const CPropManager&) = delete;
    CPropManager& operator=(const CPropManager&) = delete;

    // 15 when the price is 0 (nothing stored); else creates or overwrites
    // the record with empty name and description: 1.
    uint8 InitGamePropInfo(uint16 id, uint16 kind, int32 price, int32 memberPrice, uint32 secondsPerUnit,
                           float rate);
    // Only for an id already present. False, with the log text, when the
    // name does not end within 31 bytes or the description within 127.
    bool SetGamePropInfo(uint16 id, const GamePropInfoRecord& rec);
    bool GetGamePropInfoRecord(uint16 id, GamePropInfoRecord& out);
    // Creates or zeroes the record of an id (the catalogue message).
    void ResetGamePropInfo(uint16 id);
    // Hold GetGamePropInfoLockLP while reading the map.
    const InfoMap* GetGamePropInfoMapLP() const { return &m_info; }
    ZCriticalSection* GetGamePropInfoLockLP() { return &m_lock; }

    bool IsTimeProp(uint16 id);
    static bool IsExchangeProp(uint16 id) { return id == PROP_ID_EXCHANGE_A || id == PROP_ID_EXCHANGE_B; }

    static int16 GetUserPropNum(const CPropInfoMap* map, uint16 id) { return map ? map->GetPropNum(id) : 0; }
    static bool GetUserPropNumRecord(const CPropInfoMap* map, uint16 id, PropNumRecord& out) {
        return map && map->GetPropNumStruct(id, out);
    }
    // Whole units of a time prop left, 0 when expired, absent or not a
    // time prop.
    int32 GetTimePropNum(const CPropInfoMap* map, uint16 id);

    // Buying: 8 no record, 6 not for sale (cost 0), 14 count < 1, 2 money
    // below the cost (member price for member level >= 1), 13 no map; else
    // the map's BuyProp. The cost is computed in 64 bits.
    uint8 UserBuyProp(int64& cost, CPropInfoMap* map, int memberLevel, int64 money, uint16 prop, int16 count);
    uint8 UserUseProp(CPropInfoMap* map, uint16 prop, int16 count);
    // 13 without either map (neither is changed), 8 no record; a time prop
    // presents at most its whole units left (7 when none). The receiver gets
    // prop 9 for prop 8.
    uint8 UserPresentPropTo(CPropInfoMap* from, CPropInfoMap* to, uint16 prop, int16& count);
    // 16 not exchangeable, 17 no record, 18 rate outside (0, 1), 14 count
    // < 1 or no map, 19 fewer than 10 of prop 8; on 1 money = price x count
    // x rate.
    uint8 UserExchangeProp(CPropInfoMap* map, uint16 prop, int16 count, int16& taken, int64& money);

    void SetDbTimeMinusGSTime(double days) { m_dbDiff.store(days); }
    double GetDbTimeMinusGSTime() const { return m_dbDiff.load(); }

private:
    ZCriticalSection m_lock;
    InfoMap m_info;
    std::atomic<double> m_dbDiff{0.0};
};

}  // namespace PropCore
