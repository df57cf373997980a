// The room window's texts: a code page 936 message with its values filled
// in order. The message is the lobby's own; the values (names, server
// texts, numbers) are never read as formats.
#pragma once

#include <string>
#include <vector>

// `utf8Message` converted to code page 936 with each "%s", "%d" or "%0Nd"
// replaced by the next of `values` (a "%0Nd" value is padded with zeros
// to N); "%%" gives "%"; a spec without a value is dropped.
std::string RoomText(const char* utf8Message, const std::vector<std::string>& values);
