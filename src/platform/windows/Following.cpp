// Windows: a record followed as another game writes it (--watch) is not offered; the recording
// game holds its file without sharing its writing, and nothing here tells its end from a pause.
#include "platform/windows/Windows.h"

using namespace win;

FileOutcome openFollowedFile(const std::string& /*name*/, std::intptr_t& /*handle*/)
{
    return failure(errorOf(std::errc::not_supported));
}
FileOutcome readMoreOfFile(std::intptr_t /*handle*/, std::size_t /*limit*/, std::string& /*bytes*/)
{
    return failure(errorOf(std::errc::not_supported));
}
bool fileStillRecorded(std::intptr_t /*handle*/) { return false; }
