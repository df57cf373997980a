/*
 * Adds the site-list side of the server-list protocol to ServerListService. Incoming list messages
 * are parsed entry by entry into the three lists, and their end messages become window events. On
 * a list server, each request is answered with the whole list followed by its end message. The
 * per-site directory and server lists run every tree node through FilterDir or FilterServer: a
 * hidden node is not sent, and a doubled node is sent twice.
 */
#include "SiteServerListService.h"

#include "EntryList.h"
#include "ListPacker.h"
#include "MsgBuilder.h"
#include "MsgReader.h"
#include "ZNet2/ZNetMsg.h"

#include <cstring>
#include <vector>

namespace NetCore2 {

namespace {

const char kCls[] = "SiteServerListService";

}  // namespace

SiteServerListService::SiteServerListService(ServerDataList* tree, HWND window, UINT messageNumber,
                                             CServerTypeDiyList* types, CServerDiyList* servers,
                                             CGameUpdateInfoList* updates, PropInfoZList* props, ListRole role)
    : ServerListService(tree, window, messageNumber, props, role), m_types(types), m_servers(servers),
      m_updates(updates) {}

SiteServerListService::~SiteServerListService() = default;

int32 SiteServerListService::HandleMessage(void* msg, int len, void* peer, void* kernel) {
    MsgView v(msg, len);
    // An invalid head or another main id goes straight to the base service.
    if (!v.IsValid() || v.MainID() != MAINID_SERVERLIST)
        return ServerListService::HandleMessage(msg, len, peer, kernel);
    const int size = v.GetSize();
    // Only a list server answers the three requests. On any other role they fall to the base
    // handler, as unknown assistants do.
    const bool server = m_role == ListRole::ListServer;
    switch (v.AssistantID()) {
    case SLS_MSG_SERVERTYPEDIYLIST:
        // A list message may have any size up to the transport's limit. End and request messages
        // must be exactly 4 bytes, a head with nothing after it.
        if (size > ZNet2::MAX_MSG_SIZE) return SizeError(kCls, "SLS_MSG_SERVERTYPEDIYLIST");
        return OnTypeList(msg, size);
    case SLS_MSG_SERVERDIYLIST:
        if (size > ZNet2::MAX_MSG_SIZE) return SizeError(kCls, "SLS_MSG_SERVERDIYLIST");
        return OnServerDiyList(msg, size);
    case SLS_MSG_GAMEUPDATEINFOLIST:
        if (size > ZNet2::MAX_MSG_SIZE) return SizeError(kCls, "SLS_MSG_GAMEUPDATEINFOLIST");
        return OnUpdateList(msg, size);
    case SLS_MSG_SERVERTYPEDIYLIST_END:
        if (size != 4) return SizeError(kCls, "SLS_MSG_SERVERTYPEDIYLIST_END");
        Notify(EV_SLS_SERVERTYPEDIY_END, 0);
        return 0;
    case SLS_MSG_SERVERDIYLIST_END:
        if (size != 4) return SizeError(kCls, "SLS_MSG_SERVERDIYLIST_END");
        Notify(EV_SLS_SERVERDIY_END, 0);
        return 0;
    case SLS_MSG_GAMEUPDATEINFO_END:
        if (size != 4) return SizeError(kCls, "SLS_MSG_GAMEUPDATEINFO_END");
        Notify(EV_SLS_GAMEUPDATEINFO_END, 0);
        return 0;
    case SLS_MSG_GETSERVERTYPEDIY:
        if (!server) break;
        if (size != 4) return SizeError(kCls, "SLS_MSG_GETSERVERTYPEDIY");
        // The list goes out before its end message, so the peer's end event follows all of the
        // list's entries.
        SendMsg_ServerTypeDiy(peer);
        SendMsg_ServerTypeDiyEnd(peer);
        return 0;
    case SLS_MSG_GETSERVERDIY:
        if (!server) break;
        if (size != 4) return SizeError(kCls, "SLS_MSG_GETSERVERDIY");
        SendMsg_ServerDiy(peer);
        SendMsg_ServerDiyEnd(peer);
        return 0;
    case SLS_MSG_GETGAMEUPDATEINFO:
        if (!server) break;
        if (size != 4) return SizeError(kCls, "SLS_MSG_GETGAMEUPDATEINFO");
        SendMsg_GameUpdateInfo(peer);
        SendMsg_GameUpdateInfoEnd(peer);
        return 0;
    default:
        break;
    }
    return ServerListService::HandleMessage(msg, len, peer, kernel);
}

int32 SiteServerListService::OnTypeList(const void* msg, int size) {
    MsgReader r(msg, size);
    // A 4-byte message has no entries and adds nothing. Entries are appended to what the list
    // already holds; the list is emptied only by OnClearList.
    if (size == 4) return 0;
    bool ok = ForEachEntry(r, 9, [this](const MsgReader& e) {
        uint16 site = 0, dir = 0, parent2 = 0;
        uint8 rule = 0;
        char name[32];
        // Offsets follow the layout SendMsg_ServerTypeDiy writes: length byte at 0, site at 1, dir
        // at 3, rule at 5, second parent at 6, then the name from 8 to the entry's end.
        e.U16(1, site);
        e.U16(3, dir);
        e.U8(5, rule);
        e.U16(6, parent2);
        e.Text(8, e.Size() - 8, name, sizeof name);
        // Without a list, the entry is parsed and dropped.
        if (m_types) m_types->Add(site, dir, rule, parent2, name);
    });
    return ok ? 0 : SizeError(kCls, "SLS_MSG_SERVERTYPEDIYLIST");
}

int32 SiteServerListService::OnServerDiyList(const void* msg, int size) {
    MsgReader r(msg, size);
    if (size == 4) return 0;
    bool ok = ForEachEntry(r, 7, [this](const MsgReader& e) {
        uint16 site = 0, node = 0;
        uint8 rule = 0;
        char name[33];
        e.U16(1, site);
        e.U16(3, node);
        e.U8(5, rule);
        // The name takes the entry's size minus 6 bytes, so a 10-byte entry carries 4 name bytes.
        e.Text(6, e.Size() - 6, name, sizeof name);
        if (m_servers) m_servers->Add(site, node, rule, name);
    });
    return ok ? 0 : SizeError(kCls, "SLS_MSG_SERVERDIYLIST");
}

int32 SiteServerListService::OnUpdateList(const void* msg, int size) {
    MsgReader r(msg, size);
    if (size == 4) return 0;
    bool ok = ForEachEntry(r, 15, [this](const MsgReader& e) {
        GameUpdateInfoRecord rec{};
        e.U16(1, rec.wFirstID);
        e.U16(3, rec.wSecondID);
        e.U32(5, rec.dwFirst);
        e.U32(9, rec.dwSecond);
        e.U8(13, rec.byFlag);
        // The fixed fields fill bytes 1 to 13; the text is whatever follows from byte 14.
        e.Text(14, e.Size() - 14, rec.szText, sizeof rec.szText);
        if (m_updates) m_updates->Add(rec);
    });
    return ok ? 0 : SizeError(kCls, "SLS_MSG_GAMEUPDATEINFOLIST");
}

void SiteServerListService::OnClearList(uint32 kind) {
    // Only the low byte picks the list. Every other kind, the directory and prop lists included,
    // goes to the base service.
    switch (kind & 0xFF) {
    case DIYLIST_SERVERTYPE:
        if (m_types) m_types->Clear();
        break;
    case DIYLIST_SERVER:
        if (m_servers) m_servers->Clear();
        break;
    case DIYLIST_GAMEUPDATE:
        if (m_updates) m_updates->Clear();
        break;
    default:
        ServerListService::OnClearList(kind);
        break;
    }
}

void SiteServerListService::SendMsg_ServerTypeDiy(void* peer) {
    ListPacker packer(m_kernel, peer, MAINID_SERVERLIST, SLS_MSG_SERVERTYPEDIYLIST);
    if (m_types)
        m_types->ForEach([&](const ServerTypeDiyRecord& r) {
            uint8 entry[64];
            EntryWriter w(entry);
            w.U8(0);
            w.U16(r.wSiteID);
            w.U16(r.wDirID);
            w.U8(r.byRule);
            w.U16(r.wParent2);
            w.TextZ(r.szName, 31);
            // The length byte is filled in last, once the writer knows the entry's size.
            entry[0] = static_cast<uint8>(w.Size());
            packer.Add(entry, w.Size());
        });
    // Finish runs even when there is no list or no record.
    packer.Finish();
}

void SiteServerListService::SendMsg_ServerDiy(void* peer) {
    ListPacker packer(m_kernel, peer, MAINID_SERVERLIST, SLS_MSG_SERVERDIYLIST);
    if (m_servers)
        m_servers->ForEach([&](const ServerDiyRecord& r) {
            uint8 entry[64];
            EntryWriter w(entry);
            w.U8(0);
            w.U16(r.wSiteID);
            w.U16(r.wNodeID);
            w.U8(r.byRule);
            w.TextZ(r.szName, 32);
            entry[0] = static_cast<uint8>(w.Size());
            packer.Add(entry, w.Size());
        });
    packer.Finish();
}

void SiteServerListService::SendMsg_GameUpdateInfo(void* peer) {
    ListPacker packer(m_kernel, peer, MAINID_SERVERLIST, SLS_MSG_GAMEUPDATEINFOLIST);
    if (m_updates)
        m_updates->ForEach([&](const GameUpdateInfoRecord& r) {
            uint8 entry[64];
            EntryWriter w(entry);
            w.U8(0);
            w.U16(r.wFirstID);
            w.U16(r.wSecondID);
            w.U32(r.dwFirst);
            w.U32(r.dwSecond);
            w.U8(r.byFlag);
            w.TextZ(r.szText, 26);
            entry[0] = static_cast<uint8>(w.Size());
            packer.Add(entry, w.Size());
        });
    packer.Finish();
}

void SiteServerListService::SendMsg_GetServerTypeDiy() {
    // A request is only a head, sent over the kernel's own connection with no peer.
    MsgBuilder(MAINID_SERVERLIST, SLS_MSG_GETSERVERTYPEDIY).SendTo(m_kernel);
}
void SiteServerListService::SendMsg_GetServerDiy() {
    MsgBuilder(MAINID_SERVERLIST, SLS_MSG_GETSERVERDIY).SendTo(m_kernel);
}
void SiteServerListService::SendMsg_GetGameUpdateInfo() {
    MsgBuilder(MAINID_SERVERLIST, SLS_MSG_GETGAMEUPDATEINFO).SendTo(m_kernel);
}
void SiteServerListService::SendMsg_ServerTypeDiyEnd(void* peer) {
    MsgBuilder(MAINID_SERVERLIST, SLS_MSG_SERVERTYPEDIYLIST_END).SendTo(m_kernel, peer);
}
void SiteServerListService::SendMsg_ServerDiyEnd(void* peer) {
    MsgBuilder(MAINID_SERVERLIST, SLS_MSG_SERVERDIYLIST_END).SendTo(m_kernel, peer);
}
void SiteServerListService::SendMsg_GameUpdateInfoEnd(void* peer) {
    MsgBuilder(MAINID_SERVERLIST, SLS_MSG_GAMEUPDATEINFO_END).SendTo(m_kernel, peer);
}

void SiteServerListService::SendMsg_SiteDirList(void* peer, uint16 site) {
    ListPacker packer(m_kernel, peer, MAINID_SERVERLIST, SLS_MSG_DIRLIST1);
    // Each directory starts with its own name, which FilterDir may replace. Without a type list,
    // every directory is shown under its own name.
    if (m_tree)
        m_tree->ForEachDir([&](ServerData& d) {
            char name[64];
            CopyField(name, sizeof name, d.GetName());
            uint16 parent2 = 0;
            int result = m_types ? m_types->FilterDir(site, d.GetDirID(), name, sizeof name, &parent2)
                                 : 1;
            if (result == 0) return;
            uint8 entry[256];
            packer.Add(entry, EncodeDirEntry(d.GetDirID(), d.GetParent(), d.GetKind(), d.GetNameID(), name, entry));
            // Result 2 adds a copy with id dirId + ALL_SITES under the record's second parent. The
            // same entry buffer is encoded again for it.
            if (result == 2)
                packer.Add(entry, EncodeDirEntry(static_cast<uint16>(d.GetDirID() + ALL_SITES), parent2, d.GetKind(),
                                                 d.GetNameID(), name, entry));
        });
    packer.Finish();
}

void SiteServerListService::SendMsg_SiteServerList(void* peer, uint16 site) {
    ListPacker packer(m_kernel, peer, MAINID_SERVERLIST, SLS_MSG_SERVERLIST);
    if (m_tree)
        m_tree->ForEachLeaf([&](ServerData& d) {
            char name[ServerData::NAME_SIZE];
            CopyField(name, sizeof name, d.GetName());
            // Starts as the leaf's own parent, so the second entry keeps it unless FilterServer
            // writes parentOut.
            uint16 parent2 = d.GetParent();
            int result = m_servers ? m_servers->FilterServer(m_types, site, d.GetNameID(), d.GetServerID(),
                                                             d.GetParent(), name, sizeof name, &parent2)
                                   : ((d.GetNameID() >= 1 && d.GetNameID() <= 5) ? 0 : 1);
            if (result == 0) return;
            uint8 entry[256];
            packer.Add(entry, EncodeServerEntry(d, name, d.GetParent(), entry));
            // The second entry differs only in its parent, which is the leaf's parent plus 30000
            // as FilterServer wrote it.
            if (result == 2) packer.Add(entry, EncodeServerEntry(d, name, parent2, entry));
        });
    packer.Finish();
}

void SiteServerListService::BroadCastMsgByNameId(DiyListType kind, uint16 nameId) {
    if (!m_tree) return;
    // Peers first, under the tree's lock; each list is sent with the tree's
    // lock held (lock order: tree, then a site list or the prop list).
    m_tree->ForEachLeaf([&](ServerData& d) {
        void* peer = d.GetAddr();
        // Skips leaves of other name ids and leaves with no peer in their address slot.
        if (d.GetNameID() != nameId || !peer) return;
        MsgBuilder clear(MAINID_SERVERLIST, SLS_MSG_CLEARLIST);
        (void)clear.U32(kind);
        clear.SendTo(m_kernel, peer);
        // Unlike the answers to requests, no end message follows the list.
        switch (kind & 0xFF) {
        case DIYLIST_SERVERTYPE:
            SendMsg_ServerTypeDiy(peer);
            break;
        case DIYLIST_SERVER:
            SendMsg_ServerDiy(peer);
            break;
        case DIYLIST_GAMEUPDATE:
            SendMsg_GameUpdateInfo(peer);
            break;
        case DIYLIST_DIRECTORY:
            SendMsg_DirList1(peer);
            break;
        case DIYLIST_PROP:
            SendMsg_PropInfoList(peer);
            break;
        // Any other kind gets only the clear message.
        default:
            break;
        }
    });
}

}  // namespace NetCore2
