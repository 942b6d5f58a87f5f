// A game's record carried in a link, as the web page shares one: the record deflated (raw
// deflate, as the browser's CompressionStream('deflate-raw') writes it) and written in base64url
// after "#record=", the part of an address that no server receives.
#pragma once

#include <cstddef>
#include <string_view>

#include "core/Replay.h"

// As the page holds a record: a link's record is refused past it, before and after inflating.
inline constexpr std::size_t largestLinkedRecord = std::size_t{64} * 1024;

// Whether an argument that names no file is to be read as a link: it holds "#record=", or is
// that part alone, starting with "record=".
bool looksLikeShareLink(std::string_view argument);

// The record a link holds, read and checked as a record file is; or why the link is refused, in
// one line. Pure, for tests.
RecordReading readShareLink(std::string_view link);
