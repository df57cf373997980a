// Menus: handles with items (text, id, flags, cascaded pop-ups), templates
// registered per module in code (LoadMenu), and TrackPopupMenu, which shows
// a menu window that draws itself (separators, grey items, cascades), takes
// arrows, Enter, Esc and clicks in a nested modal loop, and posts WM_COMMAND
// to its owner once closed (or answers the id with TPM_RETURNCMD).
#pragma once

#include "platform/PlatformApi.h"

#include "platform/Types.h"
#include "platform/classlib/Object.h"
#include "platform/classlib/String.h"

#include <string>
#include <vector>

#ifndef MF_STRING
#define MF_INSERT 0x0000
#define MF_CHANGE 0x0080
#define MF_APPEND 0x0100
#define MF_DELETE 0x0200
#define MF_REMOVE 0x1000
#define MF_BYCOMMAND 0x0000
#define MF_BYPOSITION 0x0400
#define MF_SEPARATOR 0x0800
#define MF_ENABLED 0x0000
#define MF_GRAYED 0x0001
#define MF_DISABLED 0x0002
#define MF_UNCHECKED 0x0000
#define MF_CHECKED 0x0008
#define MF_STRING 0x0000
#define MF_POPUP 0x0010
#define MF_OWNERDRAW 0x0100
#endif
#ifndef TPM_LEFTALIGN
#define TPM_LEFTBUTTON 0x0000
#define TPM_RIGHTBUTTON 0x0002
#define TPM_LEFTALIGN 0x0000
#define TPM_CENTERALIGN 0x0004
#define TPM_RIGHTALIGN 0x0008
#define TPM_TOPALIGN 0x0000
#define TPM_VCENTERALIGN 0x0010
#define TPM_BOTTOMALIGN 0x0020
#define TPM_NONOTIFY 0x0080
#define TPM_RETURNCMD 0x0100
#endif

PLATFORM_API HMENU CreateMenu();
PLATFORM_API HMENU CreatePopupMenu();
// Destroys the menu and its pop-ups.
PLATFORM_API BOOL DestroyMenu(HMENU menu);
PLATFORM_API BOOL IsMenu(HMENU menu);
PLATFORM_API BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR idOrPopup, LPCWSTR text);
PLATFORM_API BOOL InsertMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR idOrPopup, LPCWSTR text);
PLATFORM_API BOOL ModifyMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR idOrPopup, LPCWSTR text);
// DeleteMenu destroys a pop-up it removes; RemoveMenu hands it back alive.
PLATFORM_API BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);
PLATFORM_API BOOL RemoveMenu(HMENU menu, UINT position, UINT flags);
PLATFORM_API int GetMenuItemCount(HMENU menu);
PLATFORM_API UINT GetMenuItemID(HMENU menu, int position);
PLATFORM_API HMENU GetSubMenu(HMENU menu, int position);
PLATFORM_API UINT GetMenuState(HMENU menu, UINT item, UINT flags);
PLATFORM_API int GetMenuStringW(HMENU menu, UINT item, LPWSTR buffer, int size, UINT flags);
PLATFORM_API UINT EnableMenuItem(HMENU menu, UINT item, UINT enable);
PLATFORM_API DWORD CheckMenuItem(HMENU menu, UINT item, UINT check);
PLATFORM_API HMENU LoadMenuW(HINSTANCE module, UINT id);
PLATFORM_API BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* rect);

namespace platform::classlib {

// A menu template item: a command, a separator (empty text, id 0, MF_SEPARATOR)
// or a pop-up with its own items.
struct MenuItem {
    std::u16string text;
    UINT id = 0;
    UINT flags = 0;
    std::vector<MenuItem> popup;
};
PLATFORM_API void RegisterMenu(HINSTANCE module, UINT id, std::vector<MenuItem> items);

}  // namespace platform::classlib

namespace platform {

// Answers for TrackPopupMenu, taken one per call instead of showing the
// menu (0 = dismissed), as MessageBox takes the answers queued for it.
PLATFORM_API void SetTrackPopupMenuAnswers(const std::vector<UINT>& answers);
// The menu windows open now, outermost first (for tests and snapshots).
PLATFORM_API std::vector<HWND> OpenMenuWindows();

}  // namespace platform

class PLATFORM_API CMenu : public CObject {
public:
    HMENU m_hMenu = nullptr;

    CMenu() = default;
    // Defined in the library: its virtual table and type information live
    // there once instead of in every program and module that uses the class.
    ~CMenu() override;
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;

    operator HMENU() const { return m_hMenu; }
    HMENU GetSafeHmenu() const { return m_hMenu; }
    static CMenu* FromHandle(HMENU menu);
    BOOL Attach(HMENU menu);
    HMENU Detach();

    BOOL CreateMenu() { return Attach(::CreateMenu()); }
    BOOL CreatePopupMenu() { return Attach(::CreatePopupMenu()); }
    BOOL LoadMenu(UINT id);
    BOOL DestroyMenu();

    BOOL AppendMenu(UINT flags, UINT_PTR id = 0, LPCWSTR text = nullptr) { return ::AppendMenuW(m_hMenu, flags, id, text); }
    BOOL InsertMenu(UINT position, UINT flags, UINT_PTR id = 0, LPCWSTR text = nullptr) {
        return ::InsertMenuW(m_hMenu, position, flags, id, text);
    }
    BOOL ModifyMenu(UINT position, UINT flags, UINT_PTR id = 0, LPCWSTR text = nullptr) {
        return ::ModifyMenuW(m_hMenu, position, flags, id, text);
    }
    BOOL DeleteMenu(UINT position, UINT flags) { return ::DeleteMenu(m_hMenu, position, flags); }
    BOOL RemoveMenu(UINT position, UINT flags) { return ::RemoveMenu(m_hMenu, position, flags); }
    UINT GetMenuItemCount() const { return static_cast<UINT>(::GetMenuItemCount(m_hMenu)); }
    UINT GetMenuItemID(int position) const { return ::GetMenuItemID(m_hMenu, position); }
    UINT GetMenuState(UINT item, UINT flags) const { return ::GetMenuState(m_hMenu, item, flags); }
    int GetMenuString(UINT item, CString& text, UINT flags) const;
    CMenu* GetSubMenu(int position) const { return FromHandle(::GetSubMenu(m_hMenu, position)); }
    UINT EnableMenuItem(UINT item, UINT enable) { return ::EnableMenuItem(m_hMenu, item, enable); }
    UINT CheckMenuItem(UINT item, UINT check) { return static_cast<UINT>(::CheckMenuItem(m_hMenu, item, check)); }
    BOOL TrackPopupMenu(UINT flags, int x, int y, class CWnd* owner, LPCRECT rect = nullptr);

private:
    bool m_temporary = false;
};

// Frees the calling thread's temporary CMenu wrappers.
PLATFORM_API void AfxDeleteTempMenuMap();
