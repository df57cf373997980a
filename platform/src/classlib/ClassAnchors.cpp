// The out-of-line destructors of exported classes whose other members are
// all inline. A class's first non-inline virtual function decides where its
// virtual table and type information are emitted: with these, only this
// library holds them, and a program or game module that uses the class binds
// to that one copy instead of carrying (and exporting) its own.
#include "platform/classlib/CommonControls.h"
#include "platform/classlib/DC.h"
#include "platform/classlib/Menu.h"

CGdiObject::~CGdiObject() { DeleteObject(); }
CPen::~CPen() = default;
CBrush::~CBrush() = default;
CFont::~CFont() = default;
CBitmap::~CBitmap() = default;
CRgn::~CRgn() = default;

CMenu::~CMenu() { DestroyMenu(); }

CButton::~CButton() = default;
CEdit::~CEdit() = default;
CComboBox::~CComboBox() = default;
CIPAddressCtrl::~CIPAddressCtrl() = default;
CHeaderCtrl::~CHeaderCtrl() = default;
CListCtrl::~CListCtrl() = default;
CTreeCtrl::~CTreeCtrl() = default;
CSliderCtrl::~CSliderCtrl() = default;
CProgressCtrl::~CProgressCtrl() = default;
CToolTipCtrl::~CToolTipCtrl() = default;
