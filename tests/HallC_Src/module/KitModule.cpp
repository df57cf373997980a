// A game module built on every class the lobby exports for modules: it
// derives its creator, table window, in-game frame, right frame, user list,
// room, dialog and button from the lobby's classes (message maps and
// run-time classes included), and uses the kit's bitmaps, fonts, INI files,
// the level table and the module record. The lobby's loader binds every
// symbol of a library when it loads it, so this module loads only when the
// program exports all of that; KitModule_TypeOf hands the module's view of
// each exported class's type information to the tests.
#include "ModuleInterface.h"

#include <cstdio>
#include <cstring>
#include <typeinfo>

using COD::CODDialog;

namespace {

class KitTable : public CWndGame {
public:
    using CWndGame::CWndGame;
    void Draw(RECT* rect) override { (void)rect; }
};

class KitFrame : public WndGameFrame {
public:
    using WndGameFrame::WndGameFrame;
    void ConfigGame() override { ++configured; }
    int configured = 0;
};

class KitRightFrame : public WndGameRightFrame {
public:
    using WndGameRightFrame::WndGameRightFrame;
};

class KitList : public ListGameUserForGameWnd {
public:
    using ListGameUserForGameWnd::ListGameUserForGameWnd;
    const char* GetLevelName(int32 value) const override { return value < 0 ? "-" : ListGameUser::GetLevelName(value); }
};

class KitRoom : public WndGameHall {
public:
    using WndGameHall::WndGameHall;
};

// A module's own skinned dialog, with a message map and a run-time class.
class KitDialog : public CODDialog {
    DECLARE_DYNAMIC(KitDialog)
public:
    explicit KitDialog(DWORD theme) : CODDialog("common\\default.ini", "kit", theme) {}

protected:
    void OnOK() override { EndDialog(IDOK); }
    DECLARE_MESSAGE_MAP()
};

IMPLEMENT_DYNAMIC(KitDialog, CODDialog)
BEGIN_MESSAGE_MAP(KitDialog, CODDialog)
END_MESSAGE_MAP()

class KitButton : public COD::CODNormalButton {};

class KitCreator : public GameCreator {
public:
    using GameCreator::GameCreator;
    WndGameFrame* CreateWndGameFrame() override {
        m_pWndGameFrame = new KitFrame("hall\\gameframe\\gameframe.ini", this);
        return m_pWndGameFrame;
    }
    CWndGame* CreateWndGame() override {
        if (!m_pWndGame) m_pWndGame = new KitTable(this);
        return m_pWndGame;
    }
    WndGameRightFrame* CreateWndGRFrame() override {
        if (!m_pWndGRFrame) m_pWndGRFrame = new KitRightFrame(this);
        return m_pWndGRFrame;
    }
    WndGameHall* CreateWndHall() override {
        if (!m_pWndHall) m_pWndHall = new KitRoom(this);
        return m_pWndHall;
    }
};

}  // namespace

extern "C" {

__attribute__((visibility("default"))) GameCreator* GameModule_CreateCreator(GameCreator::_Param* param) {
    return param ? new KitCreator(*param) : nullptr;
}

__attribute__((visibility("default"))) uint32_t GameModule_GetVersion() { return 1; }

__attribute__((visibility("default"))) void GameModule_ReleaseCreator(GameCreator* creator) {
    if (!creator) return;
    creator->Release();
    delete creator;
}

// The module's type information of exported class `name`, null for a name
// it does not know.
__attribute__((visibility("default"))) const std::type_info* KitModule_TypeOf(const char* name) {
#define KIT_TYPE_OF(type) \
    if (std::strcmp(name, #type) == 0) return &typeid(type);
    HALL_MODULE_CLASSES(KIT_TYPE_OF)
#undef KIT_TYPE_OF
    return nullptr;
}

// Builds the module's objects over the creator of `param` without giving
// them windows, uses the kit's plain classes, and writes what they answered:
// "<frame's creator is ours> <table kept> <right frame kept> <level name>
// <levels> <ini missing> <bitmap loaded> <dialog is a CODDialog> <module
// record cleared>". 0 when `out` is too small.
__attribute__((visibility("default"))) int KitModule_Use(GameCreator::_Param* param, char* out, int size) {
    KitCreator creator(*param);
    WndGameFrame* frame = creator.CreateWndGameFrame();
    const bool frameOurs = frame->GetCreator() == &creator;
    const bool tableKept = creator.CreateWndGame() == creator.CreateWndGame();
    const bool rightKept = creator.CreateWndGRFrame() == creator.CreateWndGRFrame();

    UserLevel levels;
    levels.SetLevels({"novice", "expert"});
    UserLevel copy(levels);
    KitList list(&creator);

    COD::CODINIScript ini;
    COD::CODThemeBitmap bitmap;
    KitDialog dialog(0x336699);
    KitButton button;
    GameModule record;
    record.Release();

    const int written = std::snprintf(out, size_t(size), "%d %d %d %s %u %d %d %d %d", frameOurs, tableKept, rightKept,
                                      copy.GetLevelName(2), levels.GetLevelNums(), ini.InitINIFile("kit\\missing.ini"),
                                      bitmap.IsValidate(), dialog.IsKindOf(RUNTIME_CLASS(CODDialog)) ? 1 : 0,
                                      record.hModule == nullptr && record.pCreator == nullptr);
    creator.Release();
    return written > 0 && written < size;
}

// The functions modules call, as the module binds them.
__attribute__((visibility("default"))) const void* KitModule_Function(const char* name) {
#define KIT_FUNCTION(function) \
    if (std::strcmp(name, #function) == 0) return reinterpret_cast<const void*>(&function);
    HALL_MODULE_FUNCTIONS(KIT_FUNCTION)
#undef KIT_FUNCTION
    return nullptr;
}

}  // extern "C"
