/*
 * Checks the strong-box result message chosen for each code, with the box name inserted into it.
 * The GBK result is converted back to UTF-8 for comparison.
 */
#include "StrongBoxText.h"
#include "platform/CodePage.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(StrongBoxTextTest, TextsByCodeWithTheBoxName) {
    struct Case {
        int code;
        const char* text;
    } cases[] = {
        {1, "保险箱操作失败！请联系客服！"},
        {2, "取款失败,保险箱中财富不够完成取款操作！"},
        {3, "取款失败,练习或比赛房间中不能取款！"},
        {4, "取款失败,保险箱密码错误！"},
        {5, "保险箱操作失败！请联系客服！"},
        {6, "存款失败,您的手中现金不够！"},
        {7, "存款失败,练习或比赛房间中不能存款！"},
        {8, "存款失败,现在游戏状态中不能存款"},
        {11, "修改密码失败,练习或比赛房间中不能修改保险箱密码！"},
        {12, "修改密码失败,保险箱密码错误！"},
        {13, "修改密码失败,请输入至少6位新密码！"},
        {15, "取款失败,现在游戏状态中不能取款"},
        {99, "保险箱操作失败！请联系客服！"},
    };
    const std::string box = platform::Utf8ToGbk("保险箱");
    // Codes 1, 5 and 99 share the generic failure text, so codes without a message of their own
    // fall back to it.
    for (const Case& c : cases) EXPECT_EQ(platform::GbkToUtf8(FormatStrongBoxResult(c.code, box.c_str()).c_str()), c.text) << c.code;
    // A name is text: its own "%s" or "%n" stays as it is.
    EXPECT_EQ(FormatStrongBoxResult(4, "%s%n"), platform::Utf8ToGbk("取款失败,%s%n密码错误！"));
}

}  // namespace
