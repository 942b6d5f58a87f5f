// The local time, found as the C library's localtime_r finds it: the zone that TZ names (a file
// of the system's zone database, else a POSIX rule such as "CET-1CEST,M3.5.0,M10.5.0/3"), or
// /etc/localtime when TZ is unset; UTC when neither gives one. It is read here rather than by
// localtime_r because, in a static game, localtime_r brings the C library's whole time-zone
// reader with its scanf and floating-point parsers (some 130 KB, and a quarter of the game's
// start-up memory), for a time shown now and then. The zone is read when a time is first shown.
#include "platform/posix/Posix.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::int64_t secondsPerDay = std::int64_t{24} * 60 * 60;

// One of a POSIX rule's two changes a year: to daylight saving time (0) and back (1).
struct Change {
    char kind = 'D';         // 'J': day 1 to 365, never February 29; 'D': day 0 to 365; 'M': month.week.weekday
    int day = 0;             // J and D: the day; M: the weekday, 0 (Sunday) to 6
    int week = 0;            // M: 1 to 5, 5 the last
    int month = 0;           // M: 1 to 12
    std::int64_t offset = 0; // seconds east of Greenwich of the time this change ends
    std::int64_t time = 0;   // the local time of day of the change
};

struct Zone {
    // A zone file's transitions, each with its type's offset, and its leap seconds.
    std::vector<std::int64_t> transitions;
    std::vector<std::int64_t> offsetAfter;
    std::int64_t offsetBefore = 0;                            // before the first transition, or with none
    std::vector<std::pair<std::int64_t, std::int64_t>> leaps; // when, and the seconds inserted by then
    bool rulesAfter = false; // past the last transition, the rule below; else the last offset
    bool ruleOnly = false;   // no file: the rule alone, at every time
    std::array<Change, 2> rule{};
};

bool isLeapYear(std::int64_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

// The days from 1970-01-01 to a date of the proleptic Gregorian calendar, and back.
std::int64_t daysFromCivil(std::int64_t year, int month, int day)
{
    year -= month <= 2;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    return era * 146097 + yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear - 719468;
}

struct Civil {
    std::int64_t year;
    int month;
    int day;
};

Civil civilFromDays(std::int64_t days)
{
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t shifted = (5 * dayOfYear + 2) / 153;
    const int month = static_cast<int>(shifted < 10 ? shifted + 3 : shifted - 9);
    return {yearOfEra + era * 400 + (month <= 2), month, static_cast<int>(dayOfYear - (153 * shifted + 2) / 5 + 1)};
}

// A moment's date and time at an offset, when its year (less 1900) fits the C library's int.
std::optional<LocalTime> brokenDown(std::int64_t seconds, std::int64_t offset)
{
    const std::int64_t shifted = seconds + offset; // both far from the ends of 64 bits (below)
    std::int64_t days = shifted / secondsPerDay;
    std::int64_t rest = shifted % secondsPerDay;
    if (rest < 0) {
        rest += secondsPerDay;
        --days;
    }
    const Civil date = civilFromDays(days);
    if (date.year - 1900 < INT_MIN || date.year - 1900 > INT_MAX - 1900)
        return std::nullopt;
    return LocalTime{static_cast<int>(date.year), date.month, date.day, static_cast<int>(rest / 3600),
                     static_cast<int>(rest % 3600 / 60)};
}

// A number of up to five digits, as the C library's scanf("%hu") reads a rule's (none longer
// is meant); nothing when there is no digit.
std::optional<int> number(std::string_view& text)
{
    std::size_t digits = 0;
    long value = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
        value = std::min(value * 10 + (text[digits] - '0'), 99999L);
        ++digits;
    }
    if (digits == 0)
        return std::nullopt;
    text.remove_prefix(digits);
    return static_cast<int>(value);
}

// hh[:mm[:ss]], the minutes and seconds at most 59 and, for an offset, the hours at most 24.
std::optional<std::int64_t> clockTime(std::string_view& text, int mostHours)
{
    const std::optional<int> hours = number(text);
    if (!hours)
        return std::nullopt;
    std::int64_t seconds = std::int64_t{std::min(*hours, mostHours)} * 3600;
    for (const std::int64_t unit : {60, 1}) {
        std::string_view rest = text.substr(text.empty() ? 0 : 1);
        if (text.empty() || text[0] != ':')
            break;
        const std::optional<int> part = number(rest);
        if (!part)
            break;
        text = rest;
        seconds += std::min(*part, mostHours == INT_MAX ? *part : 59) * unit;
    }
    return seconds;
}

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A zone's name: three letters or more, or <...> of letters, digits and signs.
bool skipName(std::string_view& text)
{
    const auto letters = static_cast<std::size_t>(std::ranges::find_if_not(text, isLetter) - text.begin());
    if (letters >= 3) {
        text.remove_prefix(letters);
        return true;
    }
    if (text.empty() || text[0] != '<')
        return false;
    std::size_t end = 1;
    while (end < text.size() &&
           (isLetter(text[end]) || (text[end] >= '0' && text[end] <= '9') || text[end] == '+' || text[end] == '-'))
        ++end;
    if (end >= text.size() || text[end] != '>' || end - 1 < 3)
        return false;
    text.remove_prefix(end + 1);
    return true;
}

// An offset as a rule writes it, west of Greenwich unless signed '-': seconds east.
std::optional<std::int64_t> offset(std::string_view& text)
{
    const bool east = !text.empty() && text[0] == '-';
    std::string_view rest = text.substr(!text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0);
    const std::optional<std::int64_t> seconds = clockTime(rest, 24);
    if (!seconds)
        return std::nullopt;
    text = rest;
    return east ? *seconds : -*seconds;
}

// One change's date and time: Jn, n or Mm.w.d, then /time (2:00 unless given); with nothing at
// all, the United States' rule (March's second Sunday, November's first).
bool parseChange(std::string_view& text, Change& change, bool first)
{
    if (!text.empty() && text[0] == ',')
        text.remove_prefix(1);
    if (text.empty()) {
        change.kind = 'M';
        change.month = first ? 3 : 11;
        change.week = first ? 2 : 1;
        change.day = 0;
    } else if (text[0] == 'J' || (text[0] >= '0' && text[0] <= '9')) {
        // What was read stays, as in the C library, when the rest is refused.
        change.kind = text[0] == 'J' ? 'J' : 'D';
        text.remove_prefix(change.kind == 'J');
        const std::optional<int> day = number(text);
        if (!day || *day > 365 || (change.kind == 'J' && *day == 0))
            return false;
        change.day = *day;
    } else if (text[0] == 'M') {
        change.kind = 'M';
        text.remove_prefix(1);
        std::array<int*, 3> fields{&change.month, &change.week, &change.day};
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (i > 0 && (text.empty() || text[0] != '.'))
                return false;
            text.remove_prefix(i > 0);
            const std::optional<int> value = number(text);
            if (!value)
                return false;
            *fields[i] = *value;
        }
        if (change.month < 1 || change.month > 12 || change.week < 1 || change.week > 5 || change.day > 6)
            return false;
    } else {
        return false;
    }
    if (!text.empty() && text[0] != '/' && text[0] != ',')
        return false;
    change.time = std::int64_t{2} * 3600;
    if (!text.empty() && text[0] == '/') {
        text.remove_prefix(1);
        if (text.empty())
            return false;
        const bool negative = text[0] == '-';
        text.remove_prefix(negative);
        const std::int64_t time = clockTime(text, INT_MAX).value_or(2 * 3600);
        change.time = negative ? -time : time;
    }
    return true;
}

// A POSIX rule: std offset [dst [offset] [,start[/time],end[/time]]]. What cannot be read is
// left as it stands: no name or offset, UTC; a broken change, the changes read before it.
std::array<Change, 2> parseRule(std::string_view text)
{
    std::array<Change, 2> rule{};
    if (!skipName(text))
        return rule;
    const std::optional<std::int64_t> standard = offset(text);
    if (!standard)
        return rule;
    rule[0].offset = rule[1].offset = *standard;
    if (text.empty())
        return rule;
    rule[1].offset = 0;
    if (skipName(text)) {
        const std::optional<std::int64_t> daylight = offset(text);
        if (!daylight && !text.empty() && (text[0] == '+' || text[0] == '-'))
            text.remove_prefix(1); // a sign without a number: an hour ahead, the sign passed over
        rule[1].offset = daylight.value_or(*standard + 3600);
    }
    if (parseChange(text, rule[0], true))
        parseChange(text, rule[1], false);
    return rule;
}

// The moment a change happens in a year (none before 1970 counts, as the C library does it).
std::int64_t changeIn(const Change& change, std::int64_t year)
{
    std::int64_t day = year > 1970 ? daysFromCivil(year, 1, 1) : 0;
    if (change.kind == 'J') {
        day += change.day - 1 + (change.day >= 60 && isLeapYear(year));
    } else if (change.kind == 'D') {
        day += change.day;
    } else {
        const std::int64_t first = daysFromCivil(year, change.month, 1);
        day += first - daysFromCivil(year, 1, 1);
        const int weekday = static_cast<int>(((first + 4) % 7 + 7) % 7); // 1970-01-01 was a Thursday
        const std::int64_t length = daysFromCivil(year + (change.month == 12), change.month % 12 + 1, 1) - first;
        int date = (change.day - weekday + 7) % 7;
        for (int week = 1; week < change.week && date + 7 < length; ++week)
            date += 7;
        day += date;
    }
    return day * secondsPerDay - change.offset + change.time;
}

std::int64_t ruleOffset(const std::array<Change, 2>& rule, std::int64_t seconds)
{
    const std::optional<LocalTime> universal = brokenDown(seconds, 0);
    const std::int64_t year = universal ? universal->year : 1970;
    const std::int64_t start = changeIn(rule[0], year);
    const std::int64_t end = changeIn(rule[1], year);
    const bool daylight = start > end ? seconds < end || seconds >= start : seconds >= start && seconds < end;
    return rule[daylight ? 1 : 0].offset;
}

std::int64_t bigEndian(std::string_view bytes, std::size_t at, std::size_t width)
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    if (width == 4)
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    return static_cast<std::int64_t>(value);
}

// A zone file (RFC 8536), version 1 or its 64-bit second part and closing rule.
bool readZoneFile(std::string_view bytes, Zone& zone)
{
    constexpr std::size_t header = 44;
    if (bytes.size() < header || bytes.substr(0, 4) != "TZif")
        return false;
    const auto counts = [&bytes](std::size_t at) {
        std::array<std::size_t, 6> count{}; // isutc, isstd, leap, time, type, characters
        for (std::size_t i = 0; i < count.size(); ++i)
            count[i] = static_cast<std::uint32_t>(bigEndian(bytes, at + 20 + 4 * i, 4));
        return count;
    };
    std::size_t at = 0;
    std::size_t width = 4;
    std::array<std::size_t, 6> count = counts(0);
    const auto dataSize = [&count](std::size_t w) {
        return count[3] * (w + 1) + count[4] * 6 + count[5] + count[2] * (w + 4) + count[1] + count[0];
    };
    if (bytes[4] >= '2') {
        at = header + dataSize(4);
        if (bytes.size() < at + header || bytes.substr(at, 4) != "TZif")
            return false;
        width = 8;
        count = counts(at);
    }
    at += header;
    if (count[4] == 0 || bytes.size() < at + dataSize(width))
        return false;
    const std::size_t times = at;
    const std::size_t indices = times + count[3] * width;
    const std::size_t types = indices + count[3];
    const std::size_t leaps = types + count[4] * 6 + count[5];
    if (count[0] > count[4] || count[1] > count[4])
        return false;
    for (std::size_t type = 0; type < count[4]; ++type)
        if (static_cast<unsigned char>(bytes[types + 6 * type + 4]) > 1 ||
            static_cast<unsigned char>(bytes[types + 6 * type + 5]) > count[5])
            return false;
    const auto typeOffset = [&](std::size_t type) { return bigEndian(bytes, types + 6 * type, 4); };
    for (std::size_t i = 0; i < count[3]; ++i) {
        const auto type = static_cast<unsigned char>(bytes[indices + i]);
        if (type >= count[4])
            return false;
        zone.transitions.push_back(bigEndian(bytes, times + i * width, width));
        zone.offsetAfter.push_back(typeOffset(type));
    }
    // Before the first transition: the first type that is not daylight saving time.
    std::size_t first = 0;
    while (first < count[4] && bytes[types + 6 * first + 4] != 0)
        ++first;
    zone.offsetBefore = typeOffset(first == count[4] ? 0 : first);
    for (std::size_t i = 0; i < count[2]; ++i)
        zone.leaps.emplace_back(bigEndian(bytes, leaps + i * (width + 4), width),
                                bigEndian(bytes, leaps + i * (width + 4) + width, 4));
    if (width == 8) {
        const std::size_t footer = at + dataSize(8);
        const std::size_t end = bytes.find('\n', footer + 1);
        if (footer < bytes.size() && bytes[footer] == '\n' && end != std::string_view::npos && end > footer + 1) {
            zone.rulesAfter = true;
            zone.rule = parseRule(bytes.substr(footer + 1, end - footer - 1));
        }
    }
    return true;
}

bool readZone(std::string name, Zone& zone)
{
    if (!name.starts_with('/')) {
        const char* folder = std::getenv("TZDIR");
        name = std::string(folder != nullptr && *folder != '\0' ? folder : "/usr/share/zoneinfo") + "/" + name;
    }
    std::string bytes;
    return !readRegularFile(name, 1 << 20, bytes).failed() && readZoneFile(bytes, zone);
}

Zone zoneOf(const char* setting)
{
    std::string name = setting == nullptr ? "/etc/localtime" : *setting == '\0' ? "Universal" : setting;
    if (name.starts_with(':'))
        name.erase(0, 1);
    Zone zone;
    if (readZone(name, zone))
        return zone;
    zone = Zone{};
    if (setting != nullptr && !name.empty() && name != "/etc/localtime")
        zone.rule = parseRule(name);
    zone.ruleOnly = true;
    return zone;
}

std::optional<LocalTime> timeIn(const Zone& zone, std::int64_t seconds)
{
    // Far past any calendar's years; keeps the sums below from overflowing.
    constexpr std::int64_t limit = std::int64_t{1} << 60;
    if (seconds > limit || seconds < -limit)
        return std::nullopt;
    std::int64_t offset = zone.offsetBefore;
    const auto after = std::ranges::upper_bound(zone.transitions, seconds);
    if (after != zone.transitions.begin())
        offset = zone.offsetAfter[static_cast<std::size_t>(after - zone.transitions.begin() - 1)];
    if (zone.ruleOnly || (zone.rulesAfter && !zone.transitions.empty() && after == zone.transitions.end()))
        offset = ruleOffset(zone.rule, seconds);
    const auto leap = std::ranges::upper_bound(zone.leaps, seconds, {}, &std::pair<std::int64_t, std::int64_t>::first);
    if (leap != zone.leaps.begin())
        offset -= std::prev(leap)->second;
    return brokenDown(seconds, offset);
}

} // namespace

namespace posix {

std::optional<LocalTime> localTimeIn(const char* zoneSetting, std::int64_t seconds)
{
    return timeIn(zoneOf(zoneSetting), seconds);
}

} // namespace posix

std::optional<LocalTime> localTime(std::int64_t seconds)
{
    static const Zone zone = zoneOf(std::getenv("TZ"));
    return timeIn(zone, seconds);
}
