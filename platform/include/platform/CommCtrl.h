// The standard controls: styles, messages, notifications and records of the
// window classes the layer registers when it starts ("Button", "Static",
// "Edit", "ComboBox", "ComboLBox", "SysIPAddress32", the list, tree,
// slider, progress and tooltip classes). Each control is a plain window
// procedure; create it with CreateWindowEx under its class name. One
// section per control family.
#pragma once

#include "platform/User.h"
#include "platform/WindowRecords.h"

// ---- Common --------------------------------------------------------------------
struct INITCOMMONCONTROLSEX {
    DWORD dwSize;
    DWORD dwICC;
};
using LPINITCOMMONCONTROLSEX = INITCOMMONCONTROLSEX*;
#define ICC_WIN95_CLASSES 0x000000FF
#define ICC_STANDARD_CLASSES 0x00004000
#define ICC_INTERNET_CLASSES 0x00000800

// The classes are registered already; these only succeed.
void InitCommonControls();
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init);

#ifndef WM_CUT
#define WM_CUT 0x0300
#define WM_COPY 0x0301
#define WM_PASTE 0x0302
#endif
#ifndef WM_UNDO
#define WM_UNDO 0x0304
#endif

// ---- Edit ------------------------------------------------------------------------
// Single-line or multi-line (ES_MULTILINE: word wrap unless ES_AUTOHSCROLL,
// lines ended by "\r\n"). An edit created through CreateWindowExA keeps
// code page 936 bytes and counts positions and its limit in bytes; one made
// through CreateWindowExW counts UTF-16 units. No position ever falls inside
// a character: EM_SETSEL inside one snaps to its start, and a character (or
// an invalid byte) that would not fit the limit is refused whole. ES_PASSWORD
// shows '*' per character and refuses WM_COPY and WM_CUT. Ctrl+C, Ctrl+X,
// Ctrl+V, Ctrl+Z and Ctrl+A arrive as WM_CHAR 3, 24, 22, 26 and 1.
#define WC_EDITA "Edit"
#define WC_EDITW u"Edit"

#define ES_LEFT 0x0000L
#define ES_CENTER 0x0001L
#define ES_RIGHT 0x0002L
#define ES_MULTILINE 0x0004L
#define ES_UPPERCASE 0x0008L
#define ES_LOWERCASE 0x0010L
#define ES_PASSWORD 0x0020L
#define ES_AUTOVSCROLL 0x0040L
#define ES_AUTOHSCROLL 0x0080L
#define ES_NOHIDESEL 0x0100L
#define ES_READONLY 0x0800L
#define ES_WANTRETURN 0x1000L
#define ES_NUMBER 0x2000L

#define EM_GETSEL 0x00B0
#define EM_SETSEL 0x00B1
#define EM_GETRECT 0x00B2
#define EM_SCROLLCARET 0x00B7
#define EM_GETMODIFY 0x00B8
#define EM_SETMODIFY 0x00B9
#define EM_GETLINECOUNT 0x00BA
#define EM_LINEINDEX 0x00BB
#define EM_LINELENGTH 0x00C1
#define EM_REPLACESEL 0x00C2
#define EM_GETLINE 0x00C4
#define EM_LIMITTEXT 0x00C5
#define EM_SETLIMITTEXT EM_LIMITTEXT
#define EM_CANUNDO 0x00C6
#define EM_UNDO 0x00C7
#define EM_LINEFROMCHAR 0x00C9
#define EM_EMPTYUNDOBUFFER 0x00CD
#define EM_SETPASSWORDCHAR 0x00CC
#define EM_GETFIRSTVISIBLELINE 0x00CE
#define EM_SETREADONLY 0x00CF
#define EM_GETPASSWORDCHAR 0x00D2
#define EM_GETLIMITTEXT 0x00D5
#define EM_POSFROMCHAR 0x00D6
#define EM_CHARFROMPOS 0x00D7

#ifndef EN_UPDATE
#define EN_UPDATE 0x0400
#endif
#define EN_ERRSPACE 0x0500
#define EN_MAXTEXT 0x0501
