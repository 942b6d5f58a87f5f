// The showmap spell's screen: the maze as a picture, drawn from the layout table so that the
// two can never disagree. It shows nothing of the running game (no position, item or monster).
// In plain text the picture gives way to the way out in words, from the player's room.
#include "screens/MazeMap.h"

#include <array>
#include <string>
#include <string_view>

#include "core/Console.h"
#include "core/GameState.h"
#include "world/Maze.h"

namespace {

constexpr std::size_t mapWidth = 23;
constexpr std::size_t edge = mazeSize; // rooms along each edge
constexpr std::size_t mapHeight = 2 * edge;
using MapText = std::array<std::array<char, mapWidth>, mapHeight>;

// The column of room x's mark: every other column from the fifth.
constexpr std::size_t markColumn(std::size_t x) { return 4 + 2 * x; }

// North at the top: line 0 shows the door that leads off the grid, then each row of rooms
// with the passages to the south under it. "S" marks the start, "E" the exit.
constexpr MapText MapScreen = [] {
    MapText map{};
    for (auto& line : map)
        line.fill(' ');
    for (std::size_t x = 0; x < mazeSize; ++x)
        if (mazeLayout[x][mazeSize - 1].north == 1)
            map[0][markColumn(x)] = '|';
    for (std::size_t row = 0; row < mazeSize; ++row) {
        const std::size_t y = mazeSize - 1 - row;
        auto& rooms = map[1 + 2 * row];
        for (std::size_t x = 0; x < mazeSize; ++x) {
            const Room& room = mazeLayout[x][y];
            const bool start = x == startX && y == startY;
            const bool exit = x == exitX && y == exitY;
            rooms[markColumn(x)] = start ? 'S' : exit ? 'E' : 'X';
            if (room.east == 1)
                rooms[markColumn(x) + 1] = '-';
            if (room.south == 1 && row + 1 < mazeSize)
                map[2 + 2 * row][markColumn(x)] = '|';
        }
    }
    return map;
}();
constexpr std::string_view mapLegend = "S=Start, E=End, X=Rooms, -|=Passages";

static_assert(markColumn(mazeSize - 1) + 1 == mapWidth, "the last mark ends every line of rooms");
static_assert(MapScreen[0][markColumn(exitX)] == '|' && MapScreen[1][markColumn(exitX)] == 'E');
static_assert(mapLegend.size() == 36);

struct Step {
    std::int32_t dx, dy;
    std::string_view name;
};
constexpr std::array<Step, 4> compass{{{0, 1, "north"}, {1, 0, "east"}, {0, -1, "south"}, {-1, 0, "west"}}};

bool opens(const Room& room, std::size_t way)
{
    const std::array<std::int32_t, 4> doors{room.north, room.east, room.south, room.west};
    return doors[way] == 1;
}

bool inMaze(std::int32_t x, std::int32_t y) { return x >= 0 && x < mazeSize && y >= 0 && y < mazeSize; }

struct Way {
    std::string words; // "north, east 3, south"; empty when there is no way
    std::int32_t moves = 0;
};

// The shortest way through the running maze from the player's room to the exit room, as
// compass steps; none when the exit is cut off (only an edited saved game does that).
Way wayToExit()
{
    constexpr std::size_t none = 4;
    std::array<std::array<std::size_t, mazeSize>, mazeSize> cameBy{}; // the step that led here
    for (auto& column : cameBy)
        column.fill(none + 1);
    std::array<std::pair<std::int32_t, std::int32_t>, edge * edge> queue{};
    std::size_t head = 0;
    std::size_t tail = 0;
    queue[tail++] = {exitX, exitY}; // searched backwards, so the way reads from the player on
    cameBy[exitX][exitY] = none;
    while (head < tail) {
        const auto [x, y] = queue[head++];
        for (std::size_t way = 0; way < compass.size(); ++way) {
            const std::int32_t nx = x + compass[way].dx;
            const std::int32_t ny = y + compass[way].dy;
            // From the neighbour, the step back here is the opposite way.
            const std::size_t back = (way + 2) % 4;
            // The teleporter room is no way through: it throws the player elsewhere.
            const bool teleporter = nx == teleporterX && ny == teleporterY;
            if (!inMaze(nx, ny) || teleporter ||
                cameBy[static_cast<std::size_t>(nx)][static_cast<std::size_t>(ny)] <= none ||
                !opens(game.maze[static_cast<std::size_t>(nx)][static_cast<std::size_t>(ny)], back))
                continue;
            cameBy[static_cast<std::size_t>(nx)][static_cast<std::size_t>(ny)] = back;
            queue[tail++] = {nx, ny};
        }
    }
    if (!inMaze(game.x, game.y) || cameBy[static_cast<std::size_t>(game.x)][static_cast<std::size_t>(game.y)] > none)
        return {};
    // Runs of one direction are said once with their count: "east 3".
    Way found;
    std::int32_t x = game.x;
    std::int32_t y = game.y;
    while (cameBy[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)] != none) {
        const std::size_t way = cameBy[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)];
        int run = 0;
        while (cameBy[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)] == way) {
            x += compass[way].dx;
            y += compass[way].dy;
            ++run;
        }
        if (!found.words.empty())
            found.words += ", ";
        found.words += compass[way].name;
        if (run > 1) {
            found.words += ' ';
            found.words += std::to_string(run);
        }
        found.moves += run;
    }
    return found;
}

void sayWayToExit()
{
    if (game.x == exitX && game.y == exitY) {
        writeLine("Map: you are in the exit room.");
        return;
    }
    const Way way = wayToExit();
    if (way.words.empty()) {
        writeLine("Map: there is no way from this room to the exit.");
        return;
    }
    write("Map: the way from this room to the exit: ");
    write(way.words);
    writeLine(".");
    write("That is ");
    writeNumber(way.moves);
    writeLine(way.moves == 1 ? " move." : " moves.");
}

} // namespace

void showMap()
{
    game.inventory[ShowmapSpell] = saturatingAdd(game.inventory[ShowmapSpell], -1);
    clearScreen();
    if (plainText()) {
        sayWayToExit();
    } else {
        beginPicture();
        for (const auto& line : MapScreen)
            writeLine(std::string_view(line.data(), line.size()));
        endPicture();
        endLine();
        writeLine(mapLegend);
    }
    endLine();
    pressEnter();
}
