# Outside libraries the engine library is built on.

# Image codecs (LibSrc/image/): PNG over libpng 1.6, JPEG over libjpeg-turbo
# with the 6b interface, and zlib underneath libpng.
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(ZLIB REQUIRED)
target_link_libraries(Ostrel PRIVATE PNG::PNG JPEG::JPEG ZLIB::ZLIB)

# JP2 and JPEG-2000 code streams (LibSrc/image/ImageOpenJpeg.cpp) over
# OpenJPEG 2.5; PGX, PNM and Sun raster are read and written by our own code.
pkg_check_modules(OPENJP2 REQUIRED IMPORTED_TARGET libopenjp2)
target_link_libraries(Ostrel PRIVATE PkgConfig::OPENJP2)

# TIFF (LibSrc/image/ZImageTif.cpp) over libtiff 4.5, through client
# procedures on the image streams.
find_package(TIFF REQUIRED)
target_link_libraries(Ostrel PRIVATE TIFF::TIFF)
