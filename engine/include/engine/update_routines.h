// Small routines of the update engine's file list, texts and fetching steps.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/control_file.h"

namespace lf {

struct TMemoryStream;

// Whether the stream holds rich text: its first five bytes read "{\rtf" in any case.
// The stream is left at its start either way.
bool IsRTFStream(TMemoryStream& stream);

// The size of a file in bytes; -1 when it cannot be opened. Wider than the control
// file's 32-bit sizes so that a file of 4 GiB or more never passes for a small one.
std::int64_t GetLocalFileSize(const std::string& path);

// The position (from 1) of needle in haystack, ignoring the case of ASCII letters;
// 0 when it does not occur or needle is empty.
int PosNoCase(std::string_view needle, std::string_view haystack);

// Every backslash-n pair of a control-file text becomes one carriage return.
inline std::string ExpandLineBreaks(std::string_view text) { return ExpandMessage(text); }

}  // namespace lf
