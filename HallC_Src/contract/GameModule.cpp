/*
 * Module record: Release unloads the library, then resets every field to empty.
 */
#include "GameModule.h"

#include "platform/Module.h"

GameModule::GameModule()
    : hModule(nullptr), pCreator(nullptr), pfnCreate(nullptr), pfnRelease(nullptr), pfnVersion(nullptr) {}

void GameModule::Release() {
    if (hModule) FreeLibrary(hModule);
    *this = GameModule();
}
