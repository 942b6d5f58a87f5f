#include "menu/SavedGameFile.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <limits>

#include "core/Console.h"

namespace {

struct Limits {
    std::int32_t lowest;
    std::int32_t highest;
};
constexpr Limits anyNumber{std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()};
constexpr Limits doorFlag{0, 1};
constexpr Limits coordinate{0, mazeSize - 1};

// The saved numbers in the order of the file: these seven, the 21 inventory counters (ItemKind
// 0 first), then the rooms x-major, each with the six room fields below. Saving and loading
// both walk this one list (forEachSavedNumber), so they cannot disagree on the order. The
// limits are what the rest of the game relies on; negative counts do no harm and come back.
struct PlayerField {
    std::int32_t GameState::*value;
    std::string_view name; // as a refusal names it to the player
    Limits limits;
};
constexpr std::array<PlayerField, 7> playerFields{{
    {&GameState::side, "the side", {AtNorthDoor, InCentre}},
    {&GameState::y, "the row", coordinate}, // y before x
    {&GameState::x, "the column", coordinate},
    {&GameState::keys, "the keys", anyNumber},
    {&GameState::life, "the life", anyNumber},
    {&GameState::playerPower, "the power", anyNumber},
    {&GameState::spare, "the spare value", anyNumber},
}};

struct RoomField {
    std::int32_t Room::*value;
    std::string_view name;
    Limits limits;
};
constexpr std::array<RoomField, 6> roomFields{{
    {&Room::north, "a door flag", doorFlag},
    {&Room::east, "a door flag", doorFlag},
    {&Room::south, "a door flag", doorFlag},
    {&Room::west, "a door flag", doorFlag},
    {&Room::item, "a room's item", {0, itemKindCount - 1}},
    {&Room::monster, "a room's monster", {0, 9}},
}};

static_assert(sizeof(Room) == roomFields.size() * sizeof(std::int32_t), "every field of a room is saved");

constexpr std::size_t roomCount = std::size_t{mazeSize} * mazeSize;
constexpr std::size_t savedNumbers = playerFields.size() + itemKindCount + roomCount * roomFields.size();
static_assert(1 + savedNumbers == savedGameLines, "the name line and one line for each saved number");

// Visits every saved number of the state in the order of the file, with its name and limits,
// and stops at the first visit that answers false.
template <typename State, typename Visit>
bool forEachSavedNumber(State& state, Visit visit)
{
    for (const PlayerField& field : playerFields)
        if (!visit(state.*field.value, field.name, field.limits))
            return false;
    for (auto& count : state.inventory)
        if (!visit(count, "an inventory count", anyNumber))
            return false;
    for (auto& column : state.maze)
        for (auto& room : column)
            for (const RoomField& field : roomFields)
                if (!visit(room.*field.value, field.name, field.limits))
                    return false;
    return true;
}

constexpr std::string_view blanks = " \t\r\v\f";

// The text not yet read, and the first fault met in it.
struct SavedTextReader {
    std::string_view rest;
    std::int64_t lineNumber = 0; // of the line taken last
    std::size_t numbersRead = 0;
    std::string refusal;
};

// The next line without its LF or CR LF; a last line without a line end still counts.
std::optional<std::string_view> takeLine(SavedTextReader& reader)
{
    if (reader.rest.empty())
        return std::nullopt;
    const std::size_t end = reader.rest.find('\n');
    std::string_view line = reader.rest.substr(0, end);
    reader.rest.remove_prefix(end == std::string_view::npos ? reader.rest.size() : end + 1);
    ++reader.lineNumber;
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}

std::nullopt_t refuse(SavedTextReader& reader, std::string_view why)
{
    reader.refusal = "line " + std::to_string(reader.lineNumber) + std::string(why);
    return std::nullopt;
}

// The decimal integer at the start of a line, after blanks; the rest of the line is dropped.
std::optional<std::int32_t> parseNumber(SavedTextReader& reader, std::string_view line)
{
    line.remove_prefix(line.find_first_not_of(blanks));
    std::int32_t value = 0;
    const std::from_chars_result result = std::from_chars(line.data(), line.data() + line.size(), value);
    if (result.ec == std::errc::result_out_of_range)
        return refuse(reader, " holds a number out of range");
    if (result.ec != std::errc{})
        return refuse(reader, " holds no number");
    ++reader.numbersRead;
    return value;
}

// Blank and empty lines before a number are skipped.
std::optional<std::int32_t> readNumber(SavedTextReader& reader)
{
    std::optional<std::string_view> line = takeLine(reader);
    while (line && line->find_first_not_of(blanks) == std::string_view::npos)
        line = takeLine(reader);
    if (line)
        return parseNumber(reader, *line);
    reader.refusal =
        "it ends after " + std::to_string(reader.numbersRead) + " of its " + std::to_string(savedNumbers) + " numbers";
    return std::nullopt;
}

std::string describe(Limits limits)
{
    const char* between = limits.highest == limits.lowest + 1 ? " or " : " to ";
    return std::to_string(limits.lowest) + between + std::to_string(limits.highest);
}

bool readAllNumbers(SavedTextReader& reader, GameState& state)
{
    return forEachSavedNumber(state, [&reader](std::int32_t& value, std::string_view name, Limits limits) {
        const std::optional<std::int32_t> number = readNumber(reader);
        if (!number)
            return false;
        if (*number < limits.lowest || *number > limits.highest) {
            refuse(reader,
                   " holds " + std::to_string(*number) + ", but " + std::string(name) + " is " + describe(limits));
            return false;
        }
        value = *number;
        return true;
    });
}

// The one door that may lead out of the grid is the exit room's north door, and moving through
// it is refused in play; any other open door on the edge would take the player off the maze.
const char* doorOffTheGrid(const Room& room, std::int32_t x, std::int32_t y)
{
    constexpr std::int32_t last = mazeSize - 1;
    if (room.north == 1 && y == last && !(x == exitX && y == exitY))
        return "north";
    if (room.east == 1 && x == last)
        return "east";
    if (room.south == 1 && y == 0)
        return "south";
    if (room.west == 1 && x == 0)
        return "west";
    return nullptr;
}

std::string doorOutOfTheMaze(const Maze& maze)
{
    for (std::int32_t x = 0; x < mazeSize; ++x)
        for (std::int32_t y = 0; y < mazeSize; ++y) {
            const char* door = doorOffTheGrid(maze[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)], x, y);
            if (door != nullptr)
                return "room (" + std::to_string(x) + "," + std::to_string(y) + ") has an open door " + door +
                       " out of the maze";
        }
    return {};
}

} // namespace

std::string savedGameText(const GameState& state)
{
    std::string text = state.playerName + "\r\n";
    forEachSavedNumber(state, [&text](std::int32_t value, std::string_view, Limits) {
        text += std::to_string(value);
        text += "\r\n";
        return true;
    });
    return text;
}

SavedGameReading readSavedGame(std::string_view text, GameState into)
{
    SavedTextReader reader{.rest = text, .lineNumber = 0, .numbersRead = 0, .refusal = {}};
    const std::optional<std::string_view> name = takeLine(reader);
    if (!name)
        return {std::nullopt, "the file is empty"};
    // Bound as a typed name is, so that every file the game writes loads back.
    into.playerName = std::string(name->substr(0, longestLine));
    if (readAllNumbers(reader, into))
        reader.refusal = doorOutOfTheMaze(into.maze);
    if (!reader.refusal.empty())
        return {std::nullopt, reader.refusal};
    return {std::move(into), {}};
}
