// CDialog: modal and modeless dialogs built from code templates (see
// Resource.h), data exchange (DDX_Text, UpdateData) and the dialog keys:
// Enter gives the default id (DM_GETDEFID, else IDOK), Esc IDCANCEL, Tab
// and Shift+Tab walk the WS_TABSTOP children.
//
// Modal loops (DoModal here, TrackPopupMenu, the colour dialog) run the
// window system's loop (platform/ModalLoop.h), nested on the caller's
// queue: the owner is disabled, messages of every window keep running with
// the PreTranslateMessage chain, the owner is re-enabled before the dialog
// goes, and WM_QUIT ends the loop and is posted again.
#pragma once

#include "platform/PlatformApi.h"

#include "platform/ModalLoop.h"
#include "platform/classlib/Resource.h"
#include "platform/classlib/String.h"
#include "platform/classlib/Wnd.h"

#ifndef DM_GETDEFID
#define DM_GETDEFID (WM_USER + 0)
#define DM_SETDEFID (WM_USER + 1)
#define DC_HASDEFID 0x534B
#endif

// The child of `dialog` with control id `id`; null when none.
PLATFORM_API HWND GetDlgItem(HWND dialog, int id);
PLATFORM_API int GetDlgCtrlID(HWND control);

class PLATFORM_API CDataExchange {
public:
    CDataExchange(CWnd* dialog, BOOL saveAndValidate) : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dialog) {}
    BOOL m_bSaveAndValidate;
    CWnd* m_pDlgWnd;
    // Makes a failed validation end UpdateData with FALSE.
    void Fail() { m_failed = true; }
    bool m_failed = false;
};

PLATFORM_API void DDX_Text(CDataExchange* dx, int id, CString& value);
PLATFORM_API void DDX_Text(CDataExchange* dx, int id, int& value);
PLATFORM_API void DDX_Text(CDataExchange* dx, int id, UINT& value);
// Attaches a control of the dialog to `control` (once).
PLATFORM_API void DDX_Control(CDataExchange* dx, int id, CWnd& control);

class PLATFORM_API CDialog : public CWnd {
    DECLARE_DYNAMIC(CDialog)
public:
    CDialog() = default;
    explicit CDialog(UINT templateId, CWnd* parent = nullptr) : m_nIDHelp(templateId), m_pParentWnd(parent) {}
    ~CDialog() override;

    // Modal: answers the id given to EndDialog, or -1 when the template is
    // missing or the dialog cannot be created.
    virtual INT_PTR DoModal();
    // Modeless.
    virtual BOOL Create(UINT templateId, CWnd* parent = nullptr);
    using CWnd::Create;
    void EndDialog(int result);

    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    BOOL UpdateData(BOOL saveAndValidate = TRUE);
    virtual void DoDataExchange(CDataExchange*) {}

    // The default button's id: the one set, else the first push button
    // created as BS_DEFPUSHBUTTON.
    DWORD GetDefID() const;
    // Makes `id` the default: the old default button draws as a plain one,
    // the new one with the default frame (owner-drawn ones get ODS_DEFAULT).
    void SetDefID(UINT id);
    void NextDlgCtrl() const;
    void PrevDlgCtrl() const;
    void GotoDlgCtrl(CWnd* control);
    // Dialog units to pixels, from this dialog's font.
    void MapDialogRect(LPRECT rect) const;

    BOOL PreTranslateMessage(MSG* msg) override;

    UINT m_nIDHelp = 0;
    CWnd* m_pParentWnd = nullptr;

protected:
    LRESULT OnInitDialogMessage(WPARAM, LPARAM);
    LRESULT OnGetDefId(WPARAM, LPARAM);
    LRESULT OnSetDefId(WPARAM, LPARAM);
    void OnClose();
    DECLARE_MESSAGE_MAP()

private:
    BOOL CreateFromTemplate(UINT templateId, HWND owner);
    bool HandleDialogKey(MSG* msg);

    UINT m_defId = 0;
    int m_baseX = 6, m_baseY = 13;  // dialog base units of the template font
    HFONT m_font = nullptr;
    bool m_modal = false;
    bool m_ended = false;
    INT_PTR m_nModalResult = -1;
};
