# Outside libraries the platform layer is built on.

# HTTP and FTP client behind the Internet library calls (src/inet/).
find_package(CURL REQUIRED)
target_link_libraries(platform PRIVATE CURL::libcurl)
