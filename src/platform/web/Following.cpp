// A page plays its own game only: --watch is not offered there.
#include "platform/web/Web.h"

using namespace web;

FileOutcome openFollowedFile(const std::string& /*name*/, std::intptr_t& /*handle*/)
{
    return failure(std::errc::not_supported);
}
FileOutcome readMoreOfFile(std::intptr_t /*handle*/, std::size_t /*limit*/, std::string& /*bytes*/)
{
    return failure(std::errc::not_supported);
}
bool fileStillRecorded(std::intptr_t /*handle*/) { return false; }
