# Outside libraries the platform layer is built on.

# HTTP and FTP client behind the Internet library calls (src/inet/).
find_package(CURL REQUIRED)
target_link_libraries(platform PRIVATE CURL::libcurl)

# Drawing (src/gdi/): FreeType faces found through fontconfig for text, and
# libpng for snapshots of windows and bitmaps.
find_package(Freetype REQUIRED)
find_package(PNG REQUIRED)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
target_link_libraries(platform PRIVATE Freetype::Freetype PkgConfig::FONTCONFIG PNG::PNG)

# The embedded browser's page layout (src/browser/litehtml/): litehtml with
# its HTML parser gumbo, built with UTF-8 texts.
find_package(litehtml REQUIRED)
target_link_libraries(platform PRIVATE litehtml)
target_include_directories(platform PRIVATE /usr/include/litehtml)
target_compile_definitions(platform PRIVATE LITEHTML_UTF8)

# Signatures of downloaded packages (src/signature/): Ed25519 through
# OpenSSL's libcrypto.
find_package(OpenSSL REQUIRED)
target_link_libraries(platform PRIVATE OpenSSL::Crypto)

# The desktop presenter (src/present/sdl/): SDL2 for windows, input, input
# methods, cursors and the work area on X11 and Wayland, and libX11 with
# libXext for the little SDL leaves out (window types, shapes, the bell).
# The tray, hot keys and clipboard (src/desktopshell/x11/) keep an X
# connection of their own on a thread of their own.
# SDL opens the display only when a program shows its windows: a headless
# program never touches it.
find_package(SDL2 REQUIRED)
find_package(X11 REQUIRED)
target_link_libraries(platform_layer_present PRIVATE SDL2::SDL2 X11::X11 X11::Xext)
target_link_libraries(platform_layer_desktopshell PRIVATE X11::X11)
target_link_libraries(platform PRIVATE SDL2::SDL2 X11::X11 X11::Xext)
