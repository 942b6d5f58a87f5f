// The POSIX port's own reading of the local time, held against the C library's localtime_r
// (which the game no longer calls) on the same TZ settings: zone files of the system's
// database (with daylight saving time either side of the equator, half hours, leap seconds and
// the rule at the end of a file), POSIX rules of every form, broken ones, and files of the
// test's own, in a TZDIR.
#include "platform/posix/Posix.h"

#include <array>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "Support.h"

namespace fs = std::filesystem;

namespace {

// What localtime_r gives in the zone TZ names (nullptr: unset), as LocalTime.
std::optional<LocalTime> libraryTime(const char* zone, std::int64_t seconds)
{
    if (zone == nullptr)
        unsetenv("TZ");
    else
        setenv("TZ", zone, 1);
    tzset();
    const auto moment = static_cast<time_t>(seconds);
    struct tm local {};
    if (localtime_r(&moment, &local) == nullptr || local.tm_year > INT_MAX - 1900)
        return std::nullopt;
    return LocalTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min};
}

std::string shown(const std::optional<LocalTime>& time)
{
    if (!time)
        return "none";
    return std::to_string(time->year) + "-" + std::to_string(time->month) + "-" + std::to_string(time->day) + " " +
           std::to_string(time->hour) + ":" + std::to_string(time->minute);
}

// Moments around the changes of the zones below (a second either side), before 1970, past the
// last transition of a file (where its closing rule takes over), and at the calendar's ends.
// clang-format off
constexpr std::array<std::int64_t, 33> moments{
    0, -1, 1700000000, 1711846799, 1711846800, 1729990799, 1729990800, // Paris, 2024
    1710054000 - 1, 1710054000, 1730613600 - 1, 1730613600,             // New York, 2024
    1712419200, 1727971200, 1712413800, 1727967600,                     // Lord Howe, 2024
    1709182800, 1709269199, 1709269200,                                 // J60 at 2:00 three hours west, 2024
    -1000000000, -2208988800, 536457599, 536457600,                     // 1938, 1900, a leap second
    2000000000, 4000000000, 4102444800, 10000000000, 100000000000,      // past 2037
    253402300799, 253402300800, 67768036191676799, 67768036191676800, INT64_MAX, INT64_MIN};
// clang-format on

void expectSameAsLibrary(const char* zone)
{
    SCOPED_TRACE(zone == nullptr ? "TZ unset" : zone);
    for (const std::int64_t moment : moments)
        EXPECT_EQ(shown(posix::localTimeIn(zone, moment)), shown(libraryTime(zone, moment))) << "at " << moment;
}

class LocalTimeTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        unsetenv("TZ");
        unsetenv("TZDIR");
        tzset();
        if (!folder.empty())
            fs::remove_all(folder);
    }
    fs::path folder;
};

TEST_F(LocalTimeTest, ZoneFilesOfTheSystemAsTheLibraryReadsThem)
{
    for (const char* zone : {static_cast<const char*>(nullptr), "", ":", "Europe/Paris", ":Europe/Paris",
                             "America/New_York", "Australia/Lord_Howe", "Pacific/Chatham", "Asia/Kolkata",
                             "America/Sao_Paulo", "Africa/Casablanca", "Antarctica/Troll", "right/UTC",
                             "right/Europe/London", "EST5EDT", "UTC", "/usr/share/zoneinfo/Asia/Tokyo", "No/Such_Zone"})
        expectSameAsLibrary(zone);
}

TEST_F(LocalTimeTest, PosixRulesAsTheLibraryReadsThem)
{
    // clang-format off
    for (const char* zone : {
             "UTC0", "XXX-14", "ABC+3:30", "ABC-5:45:30", "ABC25", "ABC+9:99",                  // offsets alone
             "CET-1CEST,M3.5.0,M10.5.0/3", "NZST-12NZDT,M9.5.0,M4.1.0/3",                      // north, south
             "EST5EDT,M3.2.0/2:00:00,M11.1.0/2:00:00", "<+0330>-3:30<+0430>,79/24,263/24",     // quoted names
             "AAA3BBB,J60/2,J300/-1", "AAA3BBB2,0,365", "AAA3BBB,M3.5.6/-20,M10.1.0/167",      // days, long times
             "AAA3BBB-1,M2.5.0,M12.5.0", "AAA0BBB,J1/0,J365/24",                              // months' ends
             "WART4WARST,J1/0,J365/25", "AB3", "ABC", "<AB>3", "<ABC3", "ABC3DEF,M3.6.0,M11.1.0",  // broken
             "ABC3DEF,M3.0.0,M11.1.0", "ABC3DEF,J0,J100", "ABC3DEF,M3.2.0,", "ABC3DEF,M3.2.0x,M11.1.0",
             "ABC3DEF,M3.2.0/x,M11.1.0/-", "ABC3DEF+,M3.2.0,M11.1.0", "ABC3DEF,M3.2.0", "3ABC"})
        // clang-format on
        expectSameAsLibrary(zone);
}

// The offset east of Greenwich that localtime_r gives in the zone TZ names now.
long libraryOffset(std::int64_t seconds)
{
    const auto moment = static_cast<time_t>(seconds);
    struct tm local {};
    localtime_r(&moment, &local);
    return local.tm_gmtoff;
}

// Each change of the offset in the years, as the C library makes them (found an hour at a
// time, then to the second), must fall on the same second here: the local time a second
// before it and at it are the library's, and so is the time twice a day between. The changes found.
std::size_t expectEveryChangeAsTheLibrary(const char* zone)
{
    SCOPED_TRACE(zone);
    constexpr std::array<int, 8> years{1970, 1999, 2000, 2023, 2024, 2038, 2100, 2400};
    constexpr std::int64_t hour = 3600;
    std::size_t changes = 0;
    std::vector<std::string> differences; // the first few
    const auto compare = [zone, &differences](std::int64_t moment, const std::string& where) {
        const std::string ours = shown(posix::localTimeIn(zone, moment));
        const std::string library = shown(libraryTime(zone, moment));
        if (ours != library && differences.size() < 4)
            differences.push_back("at " + std::to_string(moment) + where + ": " + ours + ", the library " + library);
    };
    setenv("TZ", zone, 1);
    tzset();
    for (const int year : years) {
        // From a day before the year to two after, where a rule's change late or early falls.
        struct tm newYear {};
        newYear.tm_year = year - 1900;
        newYear.tm_mday = 1;
        const std::int64_t first = timegm(&newYear) - 24 * hour;
        const std::int64_t last = first + 368 * 24 * hour;
        long offset = libraryOffset(first);
        for (std::int64_t at = first; at < last; at += hour) {
            const long next = libraryOffset(at + hour);
            if (next == offset)
                continue;
            std::int64_t before = at; // the change is after this second, and by at + hour
            std::int64_t after = at + hour;
            while (after - before > 1) {
                const std::int64_t middle = before + (after - before) / 2;
                (libraryOffset(middle) == offset ? before : after) = middle;
            }
            offset = next;
            ++changes;
            for (const std::int64_t moment : {before, after})
                compare(moment, ", by a change at " + std::to_string(after));
        }
        for (std::int64_t at = first; at < last; at += 12 * hour)
            compare(at, "");
    }
    EXPECT_EQ(differences, std::vector<std::string>{});
    return changes;
}

// Every change of a rule in the years above, as the library makes it: the rules' dates of
// every form (Jn, which never counts February 29, n, which does, and the month's first to
// fifth weekday) in leap years, common ones and the centuries', with their times (late,
// negative, past 24 hours, minutes past 59), both sides of the equator, and zone files past
// their last transition (2038 on), where the file's own rule takes over. With no dates at all,
// the United States' rule, where the system has no posixrules file to take them from instead.
TEST_F(LocalTimeTest, EveryChangeOfAYearFallsOnTheLibrarysSecond)
{
    // clang-format off
    for (const char* zone : {
             "CET-1CEST,M3.5.0,M10.5.0/3", "NZST-12NZDT,M9.5.0,M4.1.0/3", "EST5EDT,M3.2.0/2:00:00,M11.1.0/2:00:00",
             "<+0330>-3:30<+0430>,79/24,263/24", "AAA3BBB,J60/2,J300/-1", "AAA3BBB,J59/23:59:59,J61/0:00:01",
             "AAA3BBB,58/1,59/3", "AAA3BBB2,0,365", "AAA3BBB,M3.5.6/-20,M10.1.0/167", "AAA3BBB-1,M2.5.0,M12.5.0",
             "AAA3BBB,M2.4.4/1:30,M2.5.4", "AAA3BBB,M5.5.1/-1:30:30,M8.5.3/25:15", "AAA3BBB,M1.5.0/1:90,M12.5.6/0:0:4000",
             "ABC-10:30DEF-11,M10.1.0,M4.1.0/3", "AAA-2BBB,M12.5.0/24,M1.1.1/-24",
             "Europe/Paris", "Australia/Lord_Howe", "America/Sao_Paulo", "Pacific/Chatham", "Africa/Casablanca"})
        // clang-format on
        EXPECT_GT(expectEveryChangeAsTheLibrary(zone), 0U) << zone << ": the library changes its offset";
    folder = makeTemporaryFolder("ombrix-no-posixrules");
    setenv("TZDIR", folder.string().c_str(), 1);
    for (const char* zone : {"AAA3BBB", "AAA-3BBB-1", "AAA3BBB,", "AAA3BBB,M4.1.0"})
        EXPECT_GT(expectEveryChangeAsTheLibrary(zone), 0U) << zone << ": the library changes its offset";
}

// Zone files of the test's own, read from TZDIR: a version 1 file, a version 2 file whose rule
// takes over past its last transition, one whose types are all daylight saving time, and
// broken ones, which are not zones at all (their names are then read as rules).
TEST_F(LocalTimeTest, ZoneFilesOfAFolderNamedByTzdir)
{
    folder = makeTemporaryFolder("ombrix-zones");
    setenv("TZDIR", folder.string().c_str(), 1);
    const auto be = [](std::int64_t value, int width) {
        std::string bytes;
        for (int i = width - 1; i >= 0; --i)
            bytes += static_cast<char>((static_cast<std::uint64_t>(value) >> (8 * i)) & 0xFF);
        return bytes;
    };
    // Transitions at 1e9 (to type 1) and 2e9 (to type 0); types: +1:00 daylight, +3:00, +2:00.
    const auto body = [&be](int width, std::size_t typeOfFirst, char version = '\0') {
        std::string header = "TZif";
        header += version;
        header += std::string(15, '\0');
        for (const std::int64_t count : {0, 0, 0, 2, 3, 4}) // isut, isstd, leap, time, type, characters
            header += be(count, 4);
        std::string data = be(1000000000, width) + be(2000000000, width);
        data += static_cast<char>(typeOfFirst);
        data += '\0';
        data += be(3600, 4) + std::string("\1\0", 2) + be(10800, 4) + std::string("\0\0", 2) + be(7200, 4) +
                std::string("\0\0", 2);
        data += std::string("ABC", 4);
        return header + data;
    };
    writeFile(folder / "Version1", body(4, 1));
    writeFile(folder / "Version2", body(4, 1, '2') + body(8, 1, '2') + "\nAAA-2BBB,M3.5.0,M10.5.0/3\n");
    writeFile(folder / "Version2NoRule", body(4, 1, '2') + body(8, 1, '2') + "\n\n");
    std::string allDaylight = body(4, 1); // before the first transition: then the first type
    allDaylight[54 + 6 + 4] = allDaylight[54 + 12 + 4] = '\1';
    writeFile(folder / "AllDaylight", allDaylight);
    writeFile(folder / "BadType", body(4, 7));
    std::string badDaylight = body(4, 1);
    badDaylight[54 + 4] = '\2';
    writeFile(folder / "BadDaylight", badDaylight);
    std::string badName = body(4, 1);
    badName[54 + 5] = '\5';
    writeFile(folder / "BadName", badName);
    writeFile(folder / "Short", body(4, 1).substr(0, 50));
    writeFile(folder / "NotAZone", "TZjf" + body(4, 1).substr(4));
    for (const char* zone : {"Version1", "Version2", "Version2NoRule", "AllDaylight", "BadType", "BadDaylight",
                             "BadName", "Short", "NotAZone", ":Version2"})
        expectSameAsLibrary(zone);
    // The folder's files are the ones read: past the last transition, Version2's own rule (daylight
    // saving time, three hours east), and Version2NoRule's last type (an hour east).
    EXPECT_EQ(shown(posix::localTimeIn("Version2", 4000000000)), "2096-10-2 10:6");
    EXPECT_EQ(shown(posix::localTimeIn("Version2NoRule", 4000000000)), "2096-10-2 8:6");
}

} // namespace
