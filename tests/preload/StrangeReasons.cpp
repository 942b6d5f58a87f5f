// Loaded into the built program (LD_PRELOAD) by the test of the system's words for a failure:
// the words for every error hold escape sequences (a window's title, a colour), as words from
// a library or a translation of its own could, so that the test sees whether they are shown
// made visible. <string.h> is left out: its declarations would not match these.
#include <cstddef>

namespace {

char strange[] = "\x1b]0;title\x07\x1b[31mno way";

} // namespace

extern "C" char* strerror(int /*error*/) { return strange; }
// The GNU form, which the C++ library calls.
extern "C" char* strerror_r(int /*error*/, char* /*buffer*/, std::size_t /*size*/) { return strange; }
