// "DVL.log": the library's log in the current directory, opened for each
// entry so nothing is lost when a game module ends abruptly.
#pragma once

namespace dravel {

// printf-style; UTF-8 text is written as code page 936, as the rest of the system's logs.
void DvlLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace dravel
