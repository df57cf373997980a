// The room preferences dialog: limits on the players the user sits with
// (run-away and disconnect rates, score and score difference), the IP rule,
// private chat and invitations, and the table password set when the user
// sits down first.
#pragma once

#include "HallApi.h"
#include "Base/ZType.h"

#include "controls/CODButton.h"
#include "controls/CODComboBox.h"
#include "controls/CODDialog.h"
#include "controls/CODEditBox.h"

class HALL_API DlgConfig : public COD::CODDialog {
public:
    // Fifteen 32-bit fields, in this order.
    struct _PARAM_CONFIG {
        uint32 dwRunAway;            // 0: refuse a run-away rate above this percentage (0 = off)
        uint32 dwCutRate;            // 1: refuse a disconnect rate above this percentage (0 = off)
        uint32 dwMinScore;           // 2: refuse a score below this (0 = off)
        uint32 dwMaxScoreDif;        // 3: refuse a score differing by more than this (0 = off)
        uint32 dwReserved4;          // 4
        uint32 dwIpLimit;            // 5: refuse players whose IP begins like mine
        uint32 dwIpPrefix;           // 6: 0 three parts, 1 four parts
        uint32 dwRefusePrivateChat;  // 7
        uint32 dwHideEnemyChat;      // 8: hide private chat of black-listed players
        uint32 dwRefuseInvite;       // 9
        char szPassword[16];         // 10-13: at most 15 bytes and the zero
        uint32 dwReserved14;         // 14
    };
    static_assert(sizeof(_PARAM_CONFIG) == 60, "fifteen 32-bit fields");
    static constexpr uint32 MAX_PERCENT = 100;
    static constexpr uint32 MAX_SCORE = 0x7FFFFFFF;
    static constexpr size_t PASSWORD_MAX = 15;

    enum : UINT {
        kIdOk = 80,
        kIdCancel = 81,
        kIdChkRunAway = 82,
        kIdRunAway = 83,
        kIdChkCutRate = 84,
        kIdCutRate = 85,
        kIdChkScoreLimit = 86,
        kIdScoreLimit = 87,
        kIdChkDifScore = 88,
        kIdDifScore = 89,
        kIdChkIpLimit = 96,
        kIdIpPrefix = 97,
        kIdPassword = 98,
        kIdChkPrivateChat = 99,
        kIdChkEnemyChat = 100,
        kIdChkInvite = 101,
    };

    DlgConfig(CWnd* parent, DWORD theme);
    ~DlgConfig() override;
    void SetParam(const _PARAM_CONFIG& param) { m_param = param; }
    _PARAM_CONFIG GetParam() const { return m_param; }
    // The preferences the top view starts with.
    static _PARAM_CONFIG Defaults();

    void OnCancel() override { CDialog::OnCancel(); }
    void OnOK() override {}

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    int CreateControls();
    void InitControls();
    void OnBtnConfig();
    // Enables the edit box (or list) of a check box after a click.
    void OnCheck(UINT check);

    _PARAM_CONFIG m_param;
    COD::CODFont m_font;
    COD::CODCheckButton m_checks[8];
    COD::CODEditBox m_edits[4];
    COD::CODEditBox m_password;
    COD::CODComboBox m_prefix;
    COD::CODNormalButton m_ok, m_cancel;
};
