// SiteServerListService: the server-list service of a list or site server,
// with the three site lists. Its own assistants (the site lists, their
// requests and end messages, clear-list) are tried first; everything else
// goes to ServerListService. The lists are not owned.
#pragma once

#include "Varnick25Api.h"

#include "ServerListService.h"
#include "SiteLists.h"

namespace NetCore2 {

class VARNICK25_API SiteServerListService : public ServerListService {
public:
    SiteServerListService(ServerDataList* tree, HWND window, UINT messageNumber, CServerTypeDiyList* types,
                          CServerDiyList* servers, CGameUpdateInfoList* updates, PropInfoZList* props,
                          ListRole role = ListRole::ListServer);
    ~SiteServerListService() override;

    int32 HandleMessage(void* msg, int len, void* peer, void* kernel) override;

    void SendMsg_ServerTypeDiy(void* peer);
    void SendMsg_ServerDiy(void* peer);
    void SendMsg_GameUpdateInfo(void* peer);
    void SendMsg_GetServerTypeDiy();
    void SendMsg_GetServerDiy();
    void SendMsg_GetGameUpdateInfo();
    void SendMsg_ServerTypeDiyEnd(void* peer);
    void SendMsg_ServerDiyEnd(void* peer);
    void SendMsg_GameUpdateInfoEnd(void* peer);
    // The directories and the servers as `site` sees them.
    void SendMsg_SiteDirList(void* peer, uint16 site);
    void SendMsg_SiteServerList(void* peer, uint16 site);
    // To every leaf of that name id with a peer in its address slot: the
    // clear-list message for `kind`, then that list (nothing more for a
    // kind outside 1-5).
    void BroadCastMsgByNameId(DiyListType kind, uint16 nameId);

protected:
    void OnClearList(uint32 kind) override;

private:
    int32 OnTypeList(const void* msg, int size);
    int32 OnServerDiyList(const void* msg, int size);
    int32 OnUpdateList(const void* msg, int size);

    CServerTypeDiyList* m_types;
    CServerDiyList* m_servers;
    CGameUpdateInfoList* m_updates;
};

}  // namespace NetCore2
