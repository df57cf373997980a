/*
 * Maps strong-box result codes to fixed code page 936 message texts and fills the caller's box
 * name into them. GetStrongBoxResultText picks the template, and FormatStrongBoxResult walks it
 * byte by byte and puts the name in place of each "%s", so no template ever reaches printf.
 */
#include "StrongBoxText.h"

#include "HallText.h"

#include <string>

const char* GetStrongBoxResultText(int code) {
    switch (code) {
    case 2: return HallGbk("取款失败,%s中财富不够完成取款操作！");
    case 3: return HallGbk("取款失败,练习或比赛房间中不能取款！");
    case 4: return HallGbk("取款失败,%s密码错误！");
    case 6: return HallGbk("存款失败,您的手中现金不够！");
    case 7: return HallGbk("存款失败,练习或比赛房间中不能存款！");
    case 8: return HallGbk("存款失败,现在游戏状态中不能存款");
    case 11: return HallGbk("修改密码失败,练习或比赛房间中不能修改%s密码！");
    case 12: return HallGbk("修改密码失败,%s密码错误！");
    case 13: return HallGbk("修改密码失败,请输入至少6位新密码！");
    case 15: return HallGbk("取款失败,现在游戏状态中不能取款");
    // Every code not listed, such as 1, 5, 9, 10 or 14, lands here.
    default: return HallGbk("%s操作失败！请联系客服！");
    }
}

std::string FormatStrongBoxResult(int code, const char* storeName) {
    const std::string text = GetStrongBoxResultText(code);
    // A null name becomes empty, so each "%s" simply disappears.
    const std::string name = storeName ? storeName : "";
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // GBK: a lead byte and its trail byte stay together, so a trail byte
        // that happens to be '%' is never taken for a conversion.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x81 && i + 1 < text.size()) {
            out += text.substr(i, 2);
            ++i;
        } else if (c == '%' && i + 1 < text.size() && text[i + 1] == 's') {
            out += name;
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}
