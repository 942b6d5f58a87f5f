// Prints a seeded walk through the whole maze, one move a line (n, e, s or w), for the
// benchmarks: depth-first tours from the start room, each with its own random order of doors,
// one after another until the walk is as long as asked. Each tour goes through every room it can
// reach and back to the start, so that no room's view stays warm for long. The exit room and the
// teleporter room are never entered: they stop the walk with questions of their own.
//
// usage: ombrix_maze_walk MOVES [SEED]
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <utility>

#include "world/Maze.h"

namespace {

struct Step {
    char letter;
    char back;
    std::int32_t dx, dy;
};
constexpr std::array<Step, 4> steps{{{'n', 's', 0, 1}, {'e', 'w', 1, 0}, {'s', 'n', 0, -1}, {'w', 'e', -1, 0}}};

bool doorOpen(const Room& room, std::size_t step)
{
    const std::array<std::int32_t, 4> doors{room.north, room.east, room.south, room.west};
    return doors[step] == 1;
}

bool enterable(std::int32_t x, std::int32_t y)
{
    return x >= 0 && x < mazeSize && y >= 0 && y < mazeSize && !(x == exitX && y == exitY) &&
           !(x == teleporterX && y == teleporterY);
}

struct Tour {
    std::mt19937& random;
    std::array<std::array<bool, mazeSize>, mazeSize> seen{};
    std::string moves;

    void from(std::int32_t x, std::int32_t y)
    {
        seen[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)] = true;
        std::array<std::size_t, 4> order{0, 1, 2, 3};
        for (std::size_t i = 3; i > 0; --i) // the same order on every system, unlike std::shuffle
            std::swap(order[i], order[random() % (i + 1)]);
        for (const std::size_t step : order) {
            const std::int32_t nx = x + steps[step].dx;
            const std::int32_t ny = y + steps[step].dy;
            if (!doorOpen(mazeLayout[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)], step) ||
                !enterable(nx, ny) || seen[static_cast<std::size_t>(nx)][static_cast<std::size_t>(ny)])
                continue;
            moves += steps[step].letter;
            from(nx, ny);
            moves += steps[step].back;
        }
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fputs("usage: ombrix_maze_walk MOVES [SEED]\n", stderr);
        return 2;
    }
    const long wanted = std::strtol(argv[1], nullptr, 10);
    std::mt19937 random(argc > 2 ? static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10)) : 1U);
    std::string walk;
    while (static_cast<long>(walk.size()) < wanted) {
        Tour tour{random, {}, {}};
        tour.from(startX, startY);
        walk += tour.moves;
    }
    walk.resize(static_cast<std::size_t>(std::max(wanted, 0L)));
    for (const char move : walk)
        std::printf("%c\n", move);
    return 0;
}
