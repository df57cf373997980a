// Resolving page references and reading local addresses.
#include "browser/Url.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using platform::browser::FileUrlPath;
using platform::browser::PathInside;
using platform::browser::ResolveUrl;
using platform::browser::UrlScheme;

// The base's query is dropped. Going up with .. stops at the root: four levels up from /a/b/ gives
// /c.htm. A reference starting with // keeps only the base's scheme. A fragment alone keeps the
// whole base path. A base with no path gets "/". A reference that already has a scheme, in any
// case, is returned unchanged apart from trimming the spaces around it. For file: addresses, "."
// and ".." segments are collapsed as well.
TEST(BrowserUrl, ResolvesReferencesAgainstTheirPage) {
    struct Case {
        const char* base;
        const char* ref;
        const char* want;
    } cases[] = {
        {"http://h:81/a/b/page.htm?x=1", "img/p.gif", "http://h:81/a/b/img/p.gif"},
        {"http://h:81/a/b/page.htm", "../c.htm", "http://h:81/a/c.htm"},
        {"http://h:81/a/b/page.htm", "../../../../c.htm", "http://h:81/c.htm"},
        {"http://h:81/a/b/page.htm", "/root.htm?q=1#f", "http://h:81/root.htm?q=1#f"},
        {"http://h:81/a/b/page.htm", "//other/x.gif", "http://other/x.gif"},
        {"https://h/a/page.htm", "#top", "https://h/a/page.htm#top"},
        {"http://h", "p.htm", "http://h/p.htm"},
        {"http://h/a/", "HTTPS://x/y", "HTTPS://x/y"},
        {"http://h/a/", "  javascript:alert(1) ", "javascript:alert(1)"},
        {"file:///home/u/hall/chat/msg.htm", "images/bugle.gif", "file:///home/u/hall/chat/images/bugle.gif"},
        {"file:///home/u/hall/chat/msg.htm", "../images/gm.bmp", "file:///home/u/hall/images/gm.bmp"},
        {"file:///home/u/hall/chat/msg.htm", "./a/./b/../c.gif", "file:///home/u/hall/chat/a/c.gif"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.want, ResolveUrl(c.base, c.ref)) << c.base << " + " << c.ref;
}

TEST(BrowserUrl, SchemesAndLocalPaths) {
    // The scheme is returned in lower case. It must begin with a letter, so "1x:y" has none, and
    // an address with no colon has none either.
    EXPECT_EQ("http", UrlScheme("HTTP://x"));
    EXPECT_EQ("", UrlScheme("1x:y"));
    EXPECT_EQ("", UrlScheme("/abs/path"));
    struct Case {
        const char* url;
        const char* path;
    } cases[] = {
        {"file:///home/u/hall/chat/msg.htm", "/home/u/hall/chat/msg.htm"},
        {"file://localhost/home/u/a%20b.htm?x#y", "/home/u/a b.htm"},
        // The screenshot notice joins backslashes onto the address.
        {"file:///\\home/u/hall\\snap", "/home/u/hall/snap"},
        {"file://server/share/x", ""},
        {"file:///a%00b", ""},
        {"http://h/x", ""},
        {"file:relative", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(c.path, FileUrlPath(c.url)) << c.url;
}

// PathInside gives a non-empty result only for a path that exists and stays inside the folder
// after .. and links are resolved; the folder itself counts. "hallway" shows that a shared name
// prefix with "hall" is not enough.
TEST(BrowserUrl, PathsMustStayInsideTheFolder) {
    const std::filesystem::path root = std::filesystem::temp_directory_path() / "browser-url-inside";
    // Leftovers from an earlier run are removed so that create_symlink does not find its link
    // already there.
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "hall/chat");
    std::filesystem::create_directories(root / "other");
    std::filesystem::create_directories(root / "hallway");
    std::ofstream(root / "hall/chat/msg.htm") << "x";
    std::ofstream(root / "other/secret.txt") << "x";
    std::filesystem::create_symlink(root / "other", root / "hall/link");
    const std::string hall = (root / "hall").string();
    EXPECT_NE("", PathInside(hall + "/chat/msg.htm", hall));
    EXPECT_NE("", PathInside(hall, hall));
    EXPECT_EQ("", PathInside(hall + "/../other/secret.txt", hall));
    EXPECT_EQ("", PathInside(hall + "/link/secret.txt", hall));  // a link leading out
    EXPECT_EQ("", PathInside(hall + "/chat/missing.htm", hall));
    EXPECT_EQ("", PathInside((root / "hallway").string(), hall));
    std::filesystem::remove_all(root);
}

}  // namespace
