/*
 * Builds the lobby's pop-up menus of menu 139 as item trees and registers them, together with the
 * kit's resources, with the class library once per process.
 */
#include "HallResources.h"

#include "controls/KitResources.h"
#include "platform/classlib/ClassLib.h"

#include <mutex>

namespace {

using platform::classlib::MenuItem;

// Each helper fills a MenuItem as text, command id, flags and children; only a pop-up carries
// children, and a separator has neither text nor id.
MenuItem Item(const char16_t* text, UINT id) { return MenuItem{text, id, MF_STRING, {}}; }
MenuItem Separator() { return MenuItem{u"", 0, MF_SEPARATOR, {}}; }
MenuItem Popup(const char16_t* name, std::vector<MenuItem> items) { return MenuItem{name, 0, MF_POPUP, std::move(items)}; }

// Menu 139: eight pop-ups in this order; other windows of the lobby open
// the ones they own by position.
std::vector<MenuItem> LobbyMenus() {
    // Other windows open these by position, so inserting or reordering a pop-up shifts every later
    // one; the last two stay empty.
    return {
        Popup(u"WndGameHallView", {Item(u"单击复制用户名", 32776), Item(u"发送私聊消息", 32782), Separator(),
                                   Item(u"邀请用户", 32777), Item(u"旁观用户", 32778), Separator(),
                                   Item(u"添加至好友", 32779), Item(u"添加至黑名单", 32780)}),
        Popup(u"WndGameHallViewGM", {Item(u"踢出房间", 32787), Item(u"踢出服务器", 32788), Item(u"禁言", 32789),
                                     Item(u"强制结束游戏", 32790), Item(u"封号", 32862)}),
        Popup(u"WebChatView", {Item(u"清空", 32794), Item(u"自动滚屏", 32795), Separator(), Item(u"复制文本", 32852)}),
        Popup(u"WebChatWndBox", {Item(u"设置颜色", 32799), Item(u"常用短语", 32800)}),
        Popup(u"TreeMain", {Item(u"下载安装最新版本", 32808), Item(u"进入房间", 32806), Item(u"收缩列表", 32807)}),
        Popup(u"HallTrayMenu", {Item(u"显示游戏大厅", 32813), Item(u"设置老板键", 32814), Item(u"关于", 32855),
                                Separator(), Item(u"退出", 32816)}),
        Popup(u"ListUserHall", {}),
        Popup(u"ListUserGame", {}),
    };
}

}  // namespace

void RegisterHallResources() {
    static std::once_flag once;
    // call_once runs the registration on one thread only; any other caller waits until it is done.
    std::call_once(once, [] {
        COD::RegisterKitResources();
        // The same tree goes under the null module and the resource handle, so a lookup of menu
        // 139 by either finds it.
        for (HINSTANCE module : {static_cast<HINSTANCE>(nullptr), AfxGetResourceHandle()})
            platform::classlib::RegisterMenu(module, 139, LobbyMenus());
    });
}
