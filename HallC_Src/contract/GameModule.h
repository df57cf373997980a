// One loaded game module: the library and the three exports the lobby binds
// by ordinal (1 create, 2 version, 3 release), and the creator export 1
// returned. Exported: game modules see the same record type.
#pragma once

#include "HallApi.h"
#include "GameCreator.h"
#include "platform/Types.h"

// Export 3 tears the creator down with Release() and only then deletes it:
//   extern "C" void GameModule_ReleaseCreator(GameCreator* c) { if (c) { c->Release(); delete c; } }
// GameCreator's destructor runs Release too, but from a base destructor the
// virtual release operations reach only the base versions, so the module's
// own overrides (and what they free) would be skipped.
extern "C" {
using PFN_GameModule_CreateCreator = GameCreator* (*)(GameCreator::_Param*);
using PFN_GameModule_GetVersion = uint32_t (*)();
using PFN_GameModule_ReleaseCreator = void (*)(GameCreator*);
}

struct HALL_API GameModule {
    HMODULE hModule;
    GameCreator* pCreator;
    PFN_GameModule_CreateCreator pfnCreate;
    PFN_GameModule_ReleaseCreator pfnRelease;
    PFN_GameModule_GetVersion pfnVersion;

    // An empty record.
    GameModule();
    // Unloads the library when one is loaded and clears the record. The
    // creator must have gone through export 3 before.
    void Release();
};
