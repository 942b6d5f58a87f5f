// The page's local time, as Emscripten's C library gives it.
#include "platform/web/Web.h"

#include <ctime>
#include <limits>

std::optional<LocalTime> localTime(std::int64_t seconds)
{
    const auto moment = static_cast<time_t>(seconds);
    struct tm local {};
    if (localtime_r(&moment, &local) == nullptr || local.tm_year > std::numeric_limits<int>::max() - 1900)
        return std::nullopt;
    return LocalTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min};
}
