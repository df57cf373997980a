// The loudspeaker dialog: composes one loudspeaker line, shown to every
// user of the room and on all its tables. The line is at most the
// protocol's PROP_SPEAKER_MAX_TEXT bytes in code page 936; typing stops
// there (a double-byte character that would pass it is refused), pasting
// and the context menu are off. The opener runs it modally and, when it
// ends with OK, sends GetBugleMessage with
// PropCore::CPropClient::SendLittleSpeakerData.
//
// The refusal of a line holding both '<' and '>' is a courtesy to the
// sender only: the chat page escapes every line it shows.
#pragma once

#include "RoomServiceDialog.h"

#include "Prop_ChatQueue.h"

#include "controls/CODBitmap.h"
#include "controls/CODButton.h"

#include <string>
#include <vector>

// The message box of the loudspeaker dialog: counts bytes as the user
// types, swallows Ctrl+V, pasting and the right mouse button.
class BugleEdit : public roomservice::ServiceEdit {
protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

class DlgPropBugle : public roomservice::RoomServiceDialog {
public:
    enum : UINT { kIdSend = 33, kIdMessage = 34 };
    static constexpr size_t kMaxBytes = PropCore::PROP_SPEAKER_MAX_TEXT;
    // "字数请控制在[1-<kMaxBytes>]字节内!" in code page 936.
    static std::string LengthRefusal();

    DlgPropBugle(uint32 owned, CWnd* parent, DWORD theme);
    ~DlgPropBugle() override;

    // The line to send (code page 936), set when the dialog ended with OK.
    const char* GetBugleMessage() const { return m_message.c_str(); }
    // Bytes of the typed text in code page 936.
    size_t GetTypedBytes() const;

    std::vector<roomservice::PaintedText> PaintedTexts() const;

protected:
    int CreateControls() override;
    BOOL InitStep() override;
    void Paint(CDC& dc) override;
    bool OnCommandId(UINT id, UINT code) override;

private:
    void OnSend();

    uint32 m_owned;
    std::string m_message;
    COD::CODBitmap m_picture;
    COD::CODNormalButton m_btnSend;
    BugleEdit m_box;
};
