// Holds a game-server client's user-table lock for a scope (nothing without
// a client). The receive thread writes user records under that lock, so
// windows read record fields inside one.
#pragma once

#include "GameServerClient.h"

class UserTableLock {
public:
    explicit UserTableLock(NetCore2::GameServerClient* client) : m_client(client) {
        if (m_client) m_client->LockUserList();
    }
    ~UserTableLock() {
        if (m_client) m_client->UnlockUserList();
    }
    UserTableLock(const UserTableLock&) = delete;
    UserTableLock& operator=(const UserTableLock&) = delete;

private:
    NetCore2::GameServerClient* m_client;
};
