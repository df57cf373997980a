// The room window's handlers of the prop, bank and e-pay client's results
// (rows in ClientEventTable.h), and the texts of a refused prop operation.
// A prop text goes to the room's chat and, as a system text, to the
// in-game frame before the event itself.
#include "WndGameHall.h"

#include "GameCreator.h"
#include "GameServerClient.h"
#include "HallText.h"
#include "StrongBoxText.h"
#include "UserTableLock.h"
#include "WndGameHallText.h"

#include "platform/Clock.h"

#include <cstring>

using namespace NetCore2;

std::string WndGameHall::GetErrPropMessage(int code, uint16 flags, const char* moneyName) {
    switch (code) {
    case 2: return RoomText("您的%s不够了,不能购买道具！", {moneyName ? moneyName : ""});
    case 3: return HallGbk("正在游戏时,不能购买道具");
    case 4:
        return HallGbk((flags & GameServerInfo::FLAG_WALLET) ? "游戏币房间不能购买或兑换道具！"
                                                             : "练习或比赛房间中不能做道具相关的操作！");
    case 5: return HallGbk("道具ID无效，无法购买！请联系客服！");
    case 6: return HallGbk("服务器端道具价格不对！请联系客服！");
    case 7: return HallGbk("您的道具数量不够了,不能赠送道具");
    case 8: return HallGbk("道具ID无效，无法赠送！请联系客服！");
    case 9: return HallGbk("无法赠送有截止时间的道具！");
    case 10: return HallGbk("道具数量不够了,不能使用道具！");
    case 11: return HallGbk("道具ID无效，无法使用！请联系客服！");
    case 12: return HallGbk("道具已超出有效期！");
    case 16: return HallGbk("道具不可兑换！");
    case 17: return HallGbk("道具ID无效！");
    case 18: return HallGbk("道具兑换率错误！");
    case 19: return HallGbk("道具兑换数量不是10的倍数！");
    default: return HallGbk("道具操作失败！请联系客服！");
    }
}

// ---- helpers ----

bool WndGameHall::PlainMoneyRoom() {
    GameServerClient* client = GetClient();
    if (!client) return false;
    GameServerInfo info;
    client->CopyGameServerInfo(info);
    return info.IsMoneyGame() && !info.IsMatchRoom() && !info.IsPracticeRoom();
}

void WndGameHall::PostBankState() {
    GameServerClient* client = GetClient();
    if (!client) return;
    int32 bank;
    {
        UserTableLock lock(client);
        bank = client->GetMyData().nBankMoney;
    }
    PostStateMsg(bank > 0 ? ROOM_STATE_STRONGBOX : ROOM_STATE_BANK, 0);
}

void WndGameHall::PropText(const std::string& text) {
    if (text.empty()) return;
    ChatLine(text.c_str(), 255, 0, 0);
    PostTextToGameFrame(ROOM_GAME_SYSTEXT, text.c_str());
}

std::string WndGameHall::PropName(uint16 prop) {
    GameServerClient* client = GetClient();
    PropCore::CPropManager* manager = client ? client->GetPropManagerLP() : nullptr;
    PropCore::GamePropInfoRecord rec;
    if (!manager || !manager->GetGamePropInfoRecord(prop, rec)) return std::string();
    return std::string(rec.szName, strnlen(rec.szName, sizeof rec.szName));
}

// A refused prop operation: its text; true when `result` is not success.
bool WndGameHall::PropRefused(int result) {
    if (result == 1) return false;
    GameServerInfo info;
    GetClient()->CopyGameServerInfo(info);
    PropText(GetErrPropMessage(result, info.wServerFlags, m_pCreator->GetParam().szMoneyName));
    return true;
}

// ---- props ----

Onward WndGameHall::OnPropInfo(WPARAM, LPARAM) {
    // Without a client, or its prop catalogue, there is nothing to fill and
    // the event goes no further.
    GameServerClient* client = GetClient();
    if (!client || !client->GetPropManagerLP()) return Onward::kStops;
    m_parts->CopyPropNames(*client->GetPropManagerLP());
    if (CWnd* right = m_parts->GetRightFrameWnd()) right->PostMessage(WM_ROOM_PROPINFOMSG, 0, 0);
    return Onward::kGoesOn;
}

Onward WndGameHall::OnUserPropInfo(WPARAM, LPARAM) {
    if (CWnd* right = m_parts->GetRightFrameWnd()) right->PostMessage(WM_ROOM_PROPINFOMSG, 1, 0);
    return Onward::kGoesOn;
}

Onward WndGameHall::OnPropBought(WPARAM, LPARAM value) {
    GameServerClient* client = GetClient();
    const uint16 prop = static_cast<uint16>(static_cast<uint32>(value) >> 16);
    const int result = static_cast<int>(value & 0xFFFF);
    const std::string name = PropName(prop);
    if (prop < 2 || prop > 8 || name.empty()) return Onward::kGoesOn;
    if (result == 1) {
        PropCore::CPropManager* manager = client->GetPropManagerLP();
        std::string text;
        if (manager && manager->IsTimeProp(prop)) {
            PropCore::PropNumRecord rec{};
            bool held;
            {
                UserTableLock lock(client);
                held = PropCore::CPropManager::GetUserPropNumRecord(&client->GetMyData().props, prop, rec);
            }
            // A held record without a date (0) shows zeros, as one the
            // calendar cannot place.
            SYSTEMTIME date{};
            if (held && rec.dtExpire > 0) VariantTimeToSystemTime(rec.dtExpire, &date);
            text = RoomText("购买道具成功, 您购买了【%s】截止日期【%04d年%02d月%02d日】",
                            {name, std::to_string(date.wYear), std::to_string(date.wMonth), std::to_string(date.wDay)});
        } else {
            int count;
            {
                UserTableLock lock(client);
                count = PropCore::CPropManager::GetUserPropNum(&client->GetMyData().props, prop);
            }
            text = RoomText("购买道具成功, 您购买了【%s】现存数量【%d】个", {name, std::to_string(count)});
        }
        PropText(text);
        m_parts->RefreshPropBtn();
    } else {
        PropRefused(result);
        if (result == 2) {
            int32 bank;
            {
                UserTableLock lock(client);
                bank = client->GetMyData().nBankMoney;
            }
            PostStateMsg(bank > 0 ? ROOM_STATE_STRONGBOX : ROOM_STATE_RECHARGE, 0);
        }
    }
    return Onward::kGoesOn;
}

Onward WndGameHall::OnPresentGiven(WPARAM, LPARAM value) {
    const auto* rec = reinterpret_cast<const PropCore::_Prop_Present_Result*>(value);
    if (!rec) return Onward::kStops;
    const std::string name = PropName(rec->wPropID);
    if (name.empty()) return Onward::kStops;
    if (PropRefused(rec->byResult)) return Onward::kGoesOn;
    PropText(RoomText("道具【%s】已赠送！", {name}));
    m_parts->RefreshPropBtn();
    return Onward::kGoesOn;
}

Onward WndGameHall::OnPropUsed(WPARAM, LPARAM value) {
    if (PropRefused(static_cast<int>(value & 0xFFFF))) m_parts->RefreshPropBtn();
    return Onward::kGoesOn;
}

Onward WndGameHall::OnPresentArrived(WPARAM, LPARAM value) {
    GameServerClient* client = GetClient();
    const auto* rec = reinterpret_cast<const PropCore::_Prop_Present_Result*>(value);
    if (!rec) return Onward::kStops;
    const std::string name = PropName(rec->wPropID);
    if (name.empty()) return Onward::kStops;
    if (PropRefused(rec->byResult)) return Onward::kGoesOn;
    if (rec->wPropID == 5) {
        client->GetPropClientLP()->UseProp(5, rec->sCount);
        return Onward::kStops;
    }
    if (rec->wPropID == 9) {
        {
            UserTableLock lock(client);
            FillLevelRecord(client->GetMyData());
        }
        m_level.dwMoney = 0;
        PostToMainFrame(ROOM_TO_FRAME_LEVEL, reinterpret_cast<LPARAM>(&m_level));
    }
    GS_UserData* sender;
    std::string from;
    {
        UserTableLock lock(client);
        sender = client->FindUser(rec->dwUserID);
        from = sender ? sender->szNickName : "";
    }
    if (sender) {
        PropText(RoomText("%s赠送你 %d 个【%s】！", {from, std::to_string(rec->sCount), name}));
    }
    m_parts->RefreshPropBtn();
    return Onward::kGoesOn;
}

Onward WndGameHall::OnLittleSpeaker(WPARAM event, LPARAM value) {
    // The right frames show every line the client queued, not one line per
    // event: an event a full queue refused left its line behind, and the
    // next event, or the mark the client posts for the last line of a burst,
    // must show it too. One line at a time in every open pane: the room's
    // pane shows the head, the in-game frame is handed it at once (sent, so
    // it sees the same head), and then the room takes it off the queue. Only
    // the room takes lines off, so a frame that leaves one there (a module
    // that handles the frame's message itself) cannot keep the room showing
    // it again and again.
    RoomParts& parts = *m_parts;
    PropCore::CPropClient* props = GetClient()->GetPropClientLP();
    PropCore::_Prop_Use_LittleSpeaker line;
    while (props->ReadLittleSpeaker(line) == ZOK) {
        parts.UpdateBugleMsg();
        if (HWND frame = parts.GetGameFrameWindow()) ::SendMessageW(frame, WM_GAME_CLIENTMSG, event, value);
        props->DelHeadLittleSpeaker();
    }
    parts.RefreshPropBtn();
    return Onward::kStops;
}

Onward WndGameHall::OnPropExchanged(WPARAM, LPARAM value) {
    GameServerClient* client = GetClient();
    const auto* rec = reinterpret_cast<const PropCore::_Prop_Exchange_Result*>(value);
    if (!rec) return Onward::kStops;
    const std::string name = PropName(rec->wPropID);
    if (name.empty()) return Onward::kStops;
    if (PropRefused(rec->byResult)) return Onward::kGoesOn;
    const std::string money = m_pCreator->GetParam().szMoneyName;
    std::string text;
    if (rec->wPropID == 5) {
        GS_UserData* giver;
        std::string from;
        {
            UserTableLock lock(client);
            giver = client->FindUser(client->GetPropClientLP()->GetLastPresentUserID());
            from = giver ? giver->szNickName : "";
        }
        if (!giver) return Onward::kStops;
        text = RoomText("%s赠送您%d个【%s】 系统为您兑换得%d%s",
                        {from, std::to_string(rec->sCount), name, std::to_string(rec->dwValue), money});
    } else {
        text = RoomText("道具【%s】×%d兑换成功！您获得%d%s",
                        {name, std::to_string(rec->sCount), std::to_string(rec->dwValue), money});
        m_parts->RefreshPropBtn();
    }
    PropText(text);
    return Onward::kGoesOn;
}

// ---- bank and e-pay ----

Onward WndGameHall::OnBankResult(WPARAM, LPARAM value) {
    GameServerClient* client = GetClient();
    GameServerInfo info;
    client->CopyGameServerInfo(info);
    const int code = static_cast<int>(value);
    std::string text = code == 1   ? HallGbk("取款成功！")
                       : code == 5 ? HallGbk("存款成功！")
                       : code == 10
                           ? HallGbk("您的密码已经重置，请务必牢记！")
                           : FormatStrongBoxResult(code, HallGbk(info.IsWalletRoom() ? "钱包" : "保险箱"));
    ChatLine(text.c_str(), 255, 0, 0);
    bool noPassword;
    {
        UserTableLock lock(client);
        noPassword = client->GetMyData().szStatusText[0] == 0;
    }
    m_parts->BankDialogsToPage(info.IsWalletRoom(), !info.IsWalletRoom() && noPassword);
    return Onward::kGoesOn;
}

Onward WndGameHall::OnCardChecked(WPARAM, LPARAM value) {
    if (value == 1) {
        m_parts->ReChargeChecked(1);
    } else if (value == 2) {
        PropCore::_Prop_Epay_CheckCard_Result rec;
        GetClient()->GetPropClientLP()->GetLastEpayCheckCardResult(rec);
        rec.szText[sizeof rec.szText - 1] = 0;
        ChatLine(rec.szText, 255, 0, 0);
        m_parts->ReChargeChecked(2);
    }
    return Onward::kGoesOn;
}

Onward WndGameHall::OnPaid(WPARAM, LPARAM) {
    PropCore::_Prop_Epay_DoPay_Result rec;
    GetClient()->GetPropClientLP()->GetLastEpayDoPayResult(rec);
    rec.szText[sizeof rec.szText - 1] = 0;
    ChatLine(rec.szText, 255, 0, 0);
    return Onward::kGoesOn;
}

Onward WndGameHall::OnBankPasswordSet(WPARAM, LPARAM) {
    m_parts->ShowBox(HallGbk("您的保险箱密码设置成功，为了您的帐号安全请进行密码保护！"), HallGbk("提示"), 0, false);
    return Onward::kGoesOn;
}
