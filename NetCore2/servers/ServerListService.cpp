/*
 * Carries the server-list conversation in both directions. HandleMessage checks the header and
 * main id, size-checks each assistant id, and dispatches to an On* handler. Each handler reads
 * entries with MsgReader and WalkEntries, applies them to the ServerDataList tree or the prop
 * list, and then posts events through Notify. Assistant ids it does not match go to
 * HandleListServerRequest, which answers only in the ListServer role. The senders use MsgBuilder
 * for single messages and ListPacker with the Encode* functions for entry lists. The tree's own
 * lock guards leaf records, m_propLock guards the prop list and m_propListComplete, and every send
 * goes through m_kernel.
 */
#include "ServerListService.h"

#include "Base/ZDebug.h"
#include "EntryList.h"
#include "ListPacker.h"
#include "MsgBuilder.h"
#include "MsgReader.h"
#include "ZNet2/NetKernel.h"
#include "ZNet2/ZNetMsg.h"

#include <cstring>
#include <vector>

namespace NetCore2 {

namespace {

// Upper bound for variable-length list messages; a larger one is a size error. It also bounds how
// many server entries one message can carry.
constexpr int kMaxMsg = ZNet2::MAX_MSG_SIZE;

// True for name id 2 and for 5 through 332 inclusive, so 4 and 333 fail while 5 and 332 pass. Only
// such leaves take user-count changes and not-exist answers.
bool IsGameServerNameId(uint16 nameId) { return nameId == 2 || (nameId >= 5 && nameId <= 332); }

}  // namespace

// Stores the three pointers without owning them; m_kernel stays null until SetNetKernel is called.
ServerListService::ServerListService(ServerDataList* tree, HWND window, UINT messageNumber,
                                     PropInfoZList* props, ListRole role)
    : ClientWorker(window, messageNumber), m_tree(tree), m_props(props), m_role(role) {}

ServerListService::~ServerListService() = default;

int ServerListService::SendMsg(void* peer, void* message, int size) {
    return m_kernel ? m_kernel->SendMsg(peer, message, size) : 0;
}

// Without a connection the code and text go to ZRet, so the failure is still logged and returned.
int32 ServerListService::Error(void* peer, int32 code, const char* text) {
    if (m_kernel) return m_kernel->Error(peer, code, text);
    return ZRet(code, "%s", text);
}

void* ServerListService::GetData(void* peer) { return m_kernel ? m_kernel->GetData(peer) : nullptr; }

void ServerListService::SetData(void* peer, void* data) {
    if (m_kernel) m_kernel->SetData(peer, data);
}

int ServerListService::GetNodeNums() { return m_tree ? m_tree->GetNodeNums() : 0; }

ServerData* ServerListService::GetDirById(uint16 id) { return m_tree ? m_tree->GetDirById(id) : nullptr; }

// The text is formatted into a 160-byte buffer and reported through Error with a null peer. The
// returned code is what HandleMessage passes back to the connection.
int32 ServerListService::SizeError(const char* cls, const char* name) {
    char text[160];
    _format_str(text, sizeof text, "%s::HandleMessage() invalid msg size (%s) !", cls, name);
    return Error(nullptr, ZFAIL, text);
}

// False when there is no tree; otherwise true at either cap, leaves full or no record left.
bool ServerListService::TreeRefuses() {
    return m_tree && (m_tree->LeavesFull() || m_tree->NoRecordLeft());
}

// NoRecordLeft is checked first to choose the log line. Either way the result is the size error of
// `name`.
int32 ServerListService::TreeFull(const char* name) {
    if (m_tree && m_tree->NoRecordLeft())
        Debug("ServerListService: more than %u server tree records kept (the tree cleared within the deletions' "
              "grace); the connection ends",
              static_cast<unsigned>(ServerDataList::MAX_RECORDS));
    else
        Debug("ServerListService: more than %d leaves in the server tree; the connection ends",
              ServerDataList::MAX_LEAVES);
    return SizeError("ServerListService", name);
}

int32 ServerListService::HandleMessage(void* msg, int len, void* peer, void* kernel) {
    MsgView v(msg, len);
    if (!v.IsValid()) return Error(peer, ZFAIL, "ServerListService::HandleMessage() invalid msg head!");
    if (v.MainID() != MAINID_SERVERLIST) return ZMSG_OTHERMAIN;
    // Fixed-size messages are compared exactly against a 4-byte head plus their fields: an end
    // message is 4, a delete is 6 (u16 id at 4), and an update is 10 (u16 id at 4, u32 count at
    // 6).
    const int size = v.GetSize();
    const char* cls = "ServerListService";
    switch (v.AssistantID()) {
    case SLS_MSG_SERVERLIST:
        if (size > kMaxMsg) return SizeError(cls, "SLS_MSG_SERVERLIST");
        return OnServerList(msg, size);
    case SLS_MSG_DIRLIST1:
        if (size > kMaxMsg) return SizeError(cls, "SLS_MSG_DIRLIST1");
        return OnDirList(msg, size);
    case SLS_MSG_DIRLIST_END:
        if (size != 4) return SizeError(cls, "SLS_MSG_DIRLIST_END");
        Notify(EV_SLS_DIRLIST_END, 0);
        return 0;
    case SLS_MSG_ADDSERVER:
        // An addition needs more than its 58 fixed bytes, so the name has at least one byte, and
        // at most 122 in all.
        if (size <= ADDSERVER_FIXED || size > ADDSERVER_MAX) return SizeError(cls, "SLS_MSG_ADDSERVER");
        return OnAddServer(msg, size);
    case SLS_MSG_DELSERVER:
        if (size != 6) return SizeError(cls, "SLS_MSG_DELSERVER");
        return OnDelServer(msg, size);
    case SLS_MSG_UPDATEUSERS:
        if (size != 10) return SizeError(cls, "SLS_MSG_UPDATEUSERS");
        return OnUpdateUsers(msg, size);
    case SLS_MSG_PROPINFOLIST:
        if (size > kMaxMsg) return SizeError("SiteServerListService", "SLS_MSG_PROPINFOLIST");
        return OnPropInfoList(msg, size);
    case SLS_MSG_PROPINFOLIST_END:
        if (size != 4) return SizeError("SiteServerListService", "SLS_MSG_PROPINFOLIST_END");
        {
            // The flag is set under the same lock OnPropInfoList takes, so the next catalogue sees
            // it and replaces the list.
            ZAutoLock hold(m_propLock);
            m_propListComplete = true;
        }
        Notify(EV_SLS_PROPINFOLIST_END, 0);
        return 0;
    // Assistant ids 4 to 6 are passed back as another main id instead of reaching
    // HandleListServerRequest, so they are never logged as undefined.
    case 4:
    case 5:
    case 6:
        return ZMSG_OTHERMAIN;
    default:
        return HandleListServerRequest(v.AssistantID(), msg, size, peer);
    }
}

int32 ServerListService::HandleListServerRequest(uint8 assistant, const void* msg, int size, void* peer) {
    const char* cls = "ServerListService";
    const bool server = m_role == ListRole::ListServer;
    // In the lobby role the switch runs on 0, which matches no case. Every request then falls to
    // the default and is reported as ZMSG_NOHANDLER.
    switch (server ? assistant : 0) {
    case SLS_MSG_GETLIST:
        if (size != 4) return SizeError(cls, "SLS_MSG_GETLIST");
        // Directories go out before servers, so the peer has the parent directories before their
        // leaves; no directory end message follows here.
        SendMsg_DirList1(peer);
        SendMsg_ServerList(peer);
        return 0;
    case SLS_MSG_CHGUSERS:
        if (size != 8) return SizeError(cls, "SLS_MSG_CHGUSERS");
        return OnChangeUsers(msg, size, peer);
    case SLS_MSG_GETDIRLIST:
        if (size != 4) return SizeError(cls, "SLS_MSG_GETDIRLIST");
        SendMsg_DirList1(peer);
        SendMsg_DirListEnd(peer);
        return 0;
    case SLS_MSG_GET_MAINSERVERLIST:
        if (size != 4) return SizeError(cls, "SLS_MSG_GET_MAINSERVERLIST");
        SendMsg_MainServerList(peer);
        return 0;
    case SLS_MSG_SERVERDATA_NOTEXIST:
        if (size != 6) return SizeError(cls, "SLS_MSG_SERVERDATA_NOTEXIST");
        OnServerDataNotExist(msg, size, peer);
        return 0;
    case SLS_MSG_GETPROPINFOLIST:
        if (size != 4) return SizeError(cls, "SLS_MSG_GETPROPINFOLIST");
        SendMsg_PropInfoList(peer);
        SendMsg_PropInfoListEnd(peer);
        return 0;
    case SLS_MSG_CLEARLIST: {
        if (size != 8) return SizeError(cls, "SLS_MSG_CLEARLIST");
        uint32 kind = 0;
        // The kind is the u32 after the 4-byte head; OnClearList compares only its low byte.
        MsgReader(msg, size).U32(4, kind);
        OnClearList(kind);
        return 0;
    }
    default:
        return Error(peer, ZMSG_NOHANDLER, "ServerListService::HandleMessage() undefine msg ID!");
    }
}

int32 ServerListService::OnServerList(const void* msg, int size) {
    MsgReader r(msg, size);
    // A message with only its 4-byte head is an empty list and posts no event.
    if (size == 4) return 0;
    // EntriesValid walks every entry before anything is applied, so a malformed list changes
    // nothing. The shortest entry is 60 bytes: 59 fixed plus the name.
    if (!EntriesValid(r, SERVER_ENTRY_FIXED + 1)) return SizeError("ServerListService", "SLS_MSG_SERVERLIST");
    // Entries are read into batches, and each batch goes into the tree
    // under one take of its lock, so the window thread waits for one batch
    // at most (a message holds fewer entries than a batch). Events are
    // posted after the batch, outside the lock, in entry order.
    constexpr size_t kBatch = (kMaxMsg - 4) / (SERVER_ENTRY_FIXED + 1);
    // A message holds at most kBatch entries of 60 bytes after its head, and the assert ties that
    // to what AddLeaves accepts in one call.
    static_assert(kBatch <= ServerDataList::LEAF_BATCH, "a message's entries are one batch");
    ServerData batch[kBatch];
    ServerData* stored[kBatch];
    size_t filled = 0;
    bool full = false;
    // Does nothing after a refusal or on an empty batch. AddLeaves returns false at a cap, and a
    // null stored[i] gets no event. filled is reset even without a tree.
    auto flush = [&] {
        if (full || filled == 0) return;
        if (m_tree) {
            full = !m_tree->AddLeaves(batch, filled, stored);
            for (size_t i = 0; i < filled; ++i)
                if (stored[i]) Notify(EV_SLS_SERVER_ADDED, reinterpret_cast<LPARAM>(stored[i]));
        }
        filled = 0;
    };
    WalkEntries(r, SERVER_ENTRY_FIXED + 1, [&](const MsgReader& e) {
        // After the tree refuses, the rest of the walk is skipped.
        if (full) return;
        // An entry holds its fixed fields (the walk checked its length);
        // the texts go from the message straight into the record.
        const auto text = [&e](int offset, int span) {
            // Yields a null pointer when the entry does not reach offset+span; the name span is
            // everything after the fixed part.
            return ServerData::TextSpan{e.Has(offset, span) ? reinterpret_cast<const char*>(e.Data() + offset) : nullptr,
                                        static_cast<size_t>(span)};
        };
        ServerData& d = batch[filled++];
        // Offsets mirror EncodeServerEntry: ip 1, port 5, name id 7, parent 9, server id 11, users
        // 13, max users 17, value 21, rule 25, byte 26, text 27, game type 43, flags 57, name 59.
        d.SetServer(e.Get32(1), e.Get16(5), static_cast<int32>(e.Get32(21)), e.Get8(25), e.Get16(57), text(27, 16),
                    text(43, 14), e.Get16(7), e.Get16(11), e.Get16(9), nullptr, e.Get32(17),
                    text(SERVER_ENTRY_FIXED, e.Size() - SERVER_ENTRY_FIXED));
        d.SetUsers(e.Get32(13));
        d.SetServerByte(e.Get8(26));
        if (filled == kBatch) flush();
    });
    // Stores the last, partly filled batch.
    flush();
    // A cap refusal ends the connection; the done event is posted only when the whole list was
    // accepted.
    if (full) return TreeFull("SLS_MSG_SERVERLIST");
    Notify(EV_SLS_SERVERLIST_DONE, 0);
    return 0;
}

int32 ServerListService::OnDirList(const void* msg, int size) {
    MsgReader r(msg, size);
    if (size == 4) return 0;
    if (!EntriesValid(r, DIR_ENTRY_FIXED + 1))
        return SizeError("ServerListService", "SLS_MSG_DIRLIST1");
    // Read in batches, each added under one take of the tree's lock.
    constexpr size_t kBatch = ServerDataList::LEAF_BATCH;
    ServerDataList::DirEntry batch[kBatch];
    // DirEntry keeps a pointer to its name, so each batch slot has its own buffer that lives until
    // the flush.
    char names[kBatch][ServerData::NAME_SIZE];
    size_t filled = 0;
    bool full = false;
    auto flush = [&] {
        if (!full && m_tree) full = !m_tree->AddDirectories(batch, filled);
        filled = 0;
    };
    WalkEntries(r, DIR_ENTRY_FIXED + 1, [&](const MsgReader& e) {
        if (full) return;
        char* name = names[filled];
        e.Text(DIR_ENTRY_FIXED, e.Size() - DIR_ENTRY_FIXED, name, ServerData::NAME_SIZE);
        // Offsets mirror EncodeDirEntry: id 1, parent 3, kind 5, name id 6, name 8.
        batch[filled++] = ServerDataList::DirEntry{e.Get16(3), e.Get16(1), e.Get8(5), e.Get16(6), name};
        if (filled == kBatch) flush();
    });
    flush();
    // Directory lists post no event; SLS_MSG_DIRLIST_END signals the end.
    if (full) return TreeFull("SLS_MSG_DIRLIST1");
    return 0;
}

int32 ServerListService::OnAddServer(const void* msg, int size) {
    MsgReader r(msg, size);
    uint32 ip = 0, maxUsers = 0;
    uint16 port = 0, nameId = 0, id = 0, parent = 0, flags = 0;
    int32 value = 0;
    uint8 rule = 0, byte = 0;
    char text1[ServerData::TEXT1_SIZE], type[ServerData::TYPETEXT_SIZE], name[ServerData::NAME_SIZE];
    // HandleMessage already checked the size, so every fixed read is in range. The layout is
    // SendMsg_AddServer's: ip 4, port 8, name id 10, id 12, parent 14, max users 16, value 20,
    // rule 24, byte 25, texts 26 and 42, flags 56, name 58.
    r.U32(4, ip);
    r.U16(8, port);
    r.U16(10, nameId);
    r.U16(12, id);
    r.U16(14, parent);
    r.U32(16, maxUsers);
    r.I32(20, value);
    r.U8(24, rule);
    r.U8(25, byte);
    r.Text(26, 16, text1, sizeof text1);
    r.Text(42, 14, type, sizeof type);
    r.U16(56, flags);
    r.Text(ADDSERVER_FIXED, size - ADDSERVER_FIXED, name, sizeof name);
    ServerData d;
    d.SetServer(ip, port, value, rule, flags, text1, type, nameId, id, parent, nullptr, maxUsers, name);
    d.SetServerByte(byte);
    // A null result ends the connection only when the tree is at a cap; any other refusal is
    // ignored and returns 0.
    ServerData* stored = m_tree ? m_tree->AddLeaf(d) : nullptr;
    if (stored)
        Notify(EV_SLS_SERVER_ADDED, reinterpret_cast<LPARAM>(stored));
    else if (TreeRefuses())
        return TreeFull("SLS_MSG_ADDSERVER");
    return 0;
}

int32 ServerListService::OnDelServer(const void* msg, int size) {
    uint16 id = 0;
    MsgReader(msg, size).U16(4, id);
    // An unknown id is only logged; the connection stays open.
    if (m_tree && m_tree->DelLeaf(id)) {
        Notify(EV_SLS_SERVER_DELETED, id);
    } else {
        Debug("ServerListService::OnDelServer() Find Error!");
    }
    return 0;
}

int32 ServerListService::OnUpdateUsers(const void* msg, int size) {
    MsgReader r(msg, size);
    uint16 id = 0;
    uint32 users = 0;
    r.U16(4, id);
    r.U32(6, users);
    bool found = false;
    if (m_tree) {
        // The lookup and the write happen under the tree's lock so other tree users never see a
        // half-applied update.
        m_tree->Lock();
        if (ServerData* leaf = m_tree->GetLeafById(id)) {
            leaf->SetUsers(users);
            found = true;
        }
        m_tree->Unlock();
    }
    if (!found) {
        Debug("ServerListService::OnUpdateUsers() get data fail!");
        // Sent after the unlock. It asks the list server to resend the record, which it answers
        // with SLS_MSG_ADDSERVER in OnServerDataNotExist.
        SendMsg_ServerDataNotExist(id);
    }
    return 0;
}

int32 ServerListService::OnPropInfoList(const void* msg, int size) {
    MsgReader r(msg, size);
    if (size == 4) return 0;
    if (!EntriesValid(r, PROP_ENTRY_FIXED + 1))
        return SizeError("SiteServerListService", "SLS_MSG_PROPINFOLIST");
    // The lock is held across the whole walk, so readers holding LockProps never see a half-read
    // catalogue.
    ZAutoLock hold(m_propLock);
    if (!m_props) return 0;
    if (m_propListComplete) {
        // A new catalogue (a second login on this connection) replaces the old.
        m_props->Clear();
        m_propListComplete = false;
    }
    bool full = false;
    WalkEntries(r, PROP_ENTRY_FIXED + 1, [this, &full](const MsgReader& e) {
        if (full) return;
        PropInfoRecord rec;
        // Zeroing leaves unused text tails and padding at 0 before the fields are copied in.
        std::memset(&rec, 0, sizeof rec);
        rec.wPropID = e.Get16(1);
        rec.wSecondID = e.Get16(3);
        e.Text(5, 32, rec.szName, sizeof rec.szName);
        // Four u32 values at 37, 41, 45 and 49; the description starts at 53.
        for (int i = 0; i < 4; ++i) rec.dwValue[i] = e.Get32(37 + 4 * i);
        e.Text(PROP_ENTRY_FIXED, e.Size() - PROP_ENTRY_FIXED, rec.szDesc, sizeof rec.szDesc);
        // Keyed by the prop id: a repeated id replaces its record.
        for (int i = 0; i < m_props->GetCount(); ++i) {
            if ((*m_props)[i].wPropID == rec.wPropID) {
                (*m_props)[i] = rec;
                return;
            }
        }
        // The cap applies only to new ids, so replacements still succeed at the cap. Entries
        // stored before the overflow stay in the list.
        if (m_props->GetCount() >= PROP_CATALOGUE_MAX) {
            full = true;
            return;
        }
        m_props->Add(rec);  // logs "ZList::Add() fail!" and drops the entry when memory runs out
    });
    if (full) {
        Debug("ServerListService: more than %d props in the catalogue; the connection ends", PROP_CATALOGUE_MAX);
        return SizeError("SiteServerListService", "SLS_MSG_PROPINFOLIST");
    }
    return 0;
}

int32 ServerListService::OnChangeUsers(const void* msg, int size, void* peer) {
    // The peer's data must have been set to a ServerData through SetData; without it the call
    // fails through ZRet and the connection is not sent an error.
    ServerData* d = static_cast<ServerData*>(GetData(peer));
    if (!d) return ZRet(E_FAIL, "ServerListService::OnChangeUsers() get data fail!");
    uint32 users = 0;
    MsgReader(msg, size).U32(4, users);
    // Directories and leaves whose name id fails IsGameServerNameId are ignored without a log.
    if (d->IsDirectory() || !IsGameServerNameId(d->GetNameID())) return 0;
    if (m_tree) m_tree->Lock();
    d->SetUsers(users);
    if (m_tree) m_tree->Unlock();
    Notify(EV_SLS_USERS_CHANGED, reinterpret_cast<LPARAM>(d));
    return 0;
}

void ServerListService::OnServerDataNotExist(const void* msg, int size, void* peer) {
    uint16 id = 0;
    MsgReader(msg, size).U16(4, id);
    if (!m_tree) return;
    // The lock is held across the send so the leaf cannot be removed or changed while it is
    // encoded.
    m_tree->Lock();
    ServerData* leaf = m_tree->GetLeafById(id);
    if (leaf && IsGameServerNameId(leaf->GetNameID())) SendMsg_AddServer(peer, leaf);
    m_tree->Unlock();
}

void ServerListService::OnClearList(uint32 kind) {
    // Only the low byte counts, so a kind of 0x104 clears directories. Other kinds are ignored
    // here; derived services can override this.
    switch (kind & 0xFF) {
    case DIYLIST_DIRECTORY:
        if (m_tree) m_tree->ClearDirectory();
        break;
    case DIYLIST_PROP: {
        ZAutoLock hold(m_propLock);
        if (m_props) m_props->Clear();
        break;
    }
    default:
        break;
    }
}

// ---- senders ----

void ServerListService::SendMsg_AddServer(void* peer, const ServerData* d) {
    if (!d) return;
    MsgBuilder m(MAINID_SERVERLIST, SLS_MSG_ADDSERVER);
    (void)(m.U32(d->GetIP()) && m.U16(d->GetPort()) && m.U16(d->GetNameID()) && m.U16(d->GetServerID()) &&
           m.U16(d->GetParent()) && m.U32(d->GetMaxUsers()) && m.U32(static_cast<uint32>(d->GetValue())) &&
           m.U8(d->GetRuleID()) && m.U8(d->GetServerByte()) && m.Field(d->GetText1(), 16) &&
           m.Field(d->GetGameType(), 14) && m.U16(d->GetGameFlags()) && m.TextZ(d->GetName()));
    m.SendTo(m_kernel, peer);
}

void ServerListService::SendMsg_DelServer(void* peer, uint16 nodeId) {
    MsgBuilder m(MAINID_SERVERLIST, SLS_MSG_DELSERVER);
    (void)m.U16(nodeId);
    m.SendTo(m_kernel, peer);
}

// The overload without a peer sends to the service's own server.
void ServerListService::SendMsg_GetList() { MsgBuilder(MAINID_SERVERLIST, SLS_MSG_GETLIST).SendTo(m_kernel); }

void ServerListService::SendMsg_ChangeUsers(uint32 users) {
    MsgBuilder m(MAINID_SERVERLIST, SLS_MSG_CHGUSERS);
    (void)m.U32(users);
    m.SendTo(m_kernel);
}

void ServerListService::SendMsg_GetDirList() { MsgBuilder(MAINID_SERVERLIST, SLS_MSG_GETDIRLIST).SendTo(m_kernel); }

void ServerListService::SendMsg_GetMainServerList() {
    MsgBuilder(MAINID_SERVERLIST, SLS_MSG_GET_MAINSERVERLIST).SendTo(m_kernel);
}

void ServerListService::SendMsg_ServerDataNotExist(uint16 nodeId) {
    MsgBuilder m(MAINID_SERVERLIST, SLS_MSG_SERVERDATA_NOTEXIST);
    (void)m.U16(nodeId);
    m.SendTo(m_kernel);
}

// Byte 0 is written as a placeholder and patched with the total length afterwards. The name is cut
// to NAME_SIZE-1 characters.
int ServerListService::EncodeServerEntry(const ServerData& d, const char* name, uint16 parent, uint8* out) {
    EntryWriter w(out);
    w.U8(0);
    w.U32(d.GetIP());
    w.U16(d.GetPort());
    w.U16(d.GetNameID());
    w.U16(parent);
    w.U16(d.GetServerID());
    w.U32(d.GetUsers());
    w.U32(d.GetMaxUsers());
    w.U32(static_cast<uint32>(d.GetValue()));
    w.U8(d.GetRuleID());
    w.U8(d.GetServerByte());
    w.Field(d.GetText1(), 16);
    w.Field(d.GetGameType(), 14);
    w.U16(d.GetGameFlags());
    w.TextZ(name, ServerData::NAME_SIZE - 1);
    out[0] = static_cast<uint8>(w.Size());
    return w.Size();
}

int ServerListService::EncodeDirEntry(uint16 id, uint16 parent, uint8 kind, uint16 nameId, const char* name,
                                      uint8* out) {
    EntryWriter w(out);
    w.U8(0);
    w.U16(id);
    w.U16(parent);
    w.U8(kind);
    w.U16(nameId);
    // Directory names are cut to 63 characters.
    w.TextZ(name, 63);
    out[0] = static_cast<uint8>(w.Size());
    return w.Size();
}

int ServerListService::EncodePropEntry(const PropInfoRecord& r, uint8* out) {
    EntryWriter w(out);
    w.U8(0);
    w.U16(r.wPropID);
    w.U16(r.wSecondID);
    w.Field(r.szName, 32);
    for (uint32 v : r.dwValue) w.U32(v);
    // Descriptions are cut to 127 characters.
    w.TextZ(r.szDesc, 127);
    out[0] = static_cast<uint8>(w.Size());
    return w.Size();
}

void ServerListService::SendLeaves(void* peer, bool mainServersOnly) {
    if (!m_tree) return;
    ListPacker packer(m_kernel, peer, MAINID_SERVERLIST, SLS_MSG_SERVERLIST);
    uint8 entry[256];
    m_tree->ForEachLeaf([&](ServerData& d) {
        // Leaves that cannot be used are never sent.
        if (!d.CanUse()) return;
        // With mainServersOnly only name id 2 passes; otherwise every name id except 4 passes.
        if (mainServersOnly ? d.GetNameID() != 2 : d.GetNameID() == 4) return;
        packer.Add(entry, EncodeServerEntry(d, d.GetName(), d.GetParent(), entry));
    });
    packer.Finish();
}

void ServerListService::SendMsg_ServerList(void* peer) { SendLeaves(peer, false); }

void ServerListService::SendMsg_MainServerList(void* peer) { SendLeaves(peer, true); }

void ServerListService::SendMsg_DirListEnd(void* peer) {
    MsgBuilder(MAINID_SERVERLIST, SLS_MSG_DIRLIST_END).SendTo(m_kernel, peer);
}

void ServerListService::SendMsg_DirList1(void* peer) {
    ListPacker packer(m_kernel, peer, MAINID_SERVERLIST, SLS_MSG_DIRLIST1);
    uint8 entry[256];
    // Without a tree the packer still finishes, giving an empty directory list.
    if (m_tree)
        m_tree->ForEachDir([&](ServerData& d) {
            packer.Add(entry, EncodeDirEntry(d.GetDirID(), d.GetParent(), d.GetKind(), d.GetNameID(), d.GetName(),
                                             entry));
        });
    packer.Finish();
}

void ServerListService::SendMsg_PropInfoList(void* peer) {
    ListPacker packer(m_kernel, peer, MAINID_SERVERLIST, SLS_MSG_PROPINFOLIST);
    uint8 entry[256];
    // The lock is taken before the count is read, so the list cannot change while it is packed.
    ZAutoLock hold(m_propLock);
    if (m_props)
        for (int i = 0; i < m_props->GetCount(); ++i) packer.Add(entry, EncodePropEntry((*m_props)[i], entry));
    packer.Finish();
}

void ServerListService::SendMsg_GetPropInfoList() {
    MsgBuilder(MAINID_SERVERLIST, SLS_MSG_GETPROPINFOLIST).SendTo(m_kernel);
}

void ServerListService::SendMsg_PropInfoListEnd(void* peer) {
    MsgBuilder(MAINID_SERVERLIST, SLS_MSG_PROPINFOLIST_END).SendTo(m_kernel, peer);
}

}  // namespace NetCore2
