// Writes the fuzzer's seed corpus with the game's own saver: a few real games, saved through
// the save dialogue. Run once; the files are kept with the sources.
//   saved_game_seeds FOLDER
#include <cstdio>
#include <limits>
#include <string>

#include "core/Console.h"
#include "core/Game.h"
#include "core/GameState.h"
#include "core/Random.h"
#include "menu/GameMenu.h"
#include "menu/SavedGame.h"

namespace {

void saveAs(const std::string& folder, const std::string& name)
{
    useScript(folder + "/" + name + "\n\n");
    saveGame();
    std::fputs(takeOutput().find("Saved") == std::string::npos ? "not saved: " : "saved: ", stdout);
    std::puts(name.c_str());
}

void freshGame(std::string name)
{
    game = GameState{};
    scriptRandomDraws({4, 7}); // the life spell in room (4,7)
    startUp();
    game.gameStarted = 1;
    game.playerName = std::move(name);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: saved_game_seeds FOLDER\n", stderr);
        return 2;
    }
    const std::string folder = argv[1];

    freshGame("Ada");
    saveAs(folder, "start-up");

    freshGame("");
    startNewGame();
    saveAs(folder, "new-game-no-name");

    freshGame("Sir Robin of Camelot");
    game.x = 4;
    game.y = 6;
    game.side = AtSouthDoor;
    game.keys = 5;
    game.life = 7;
    game.inventory[Diamond] = 2;
    game.inventory[LeadBlock] = 1;
    game.inventory[KillSpell] = 1;
    game.inventory[ShowmapSpell] = 1;
    game.maze[0][0] = Room{1, 1, 0, 0, NoItem, 0}; // its key taken and its monster beaten
    game.maze[1][0].item = NoItem;
    saveAs(folder, "mid-game");

    freshGame("Zo\xEB\tat the door"); // a byte above 127 and a tab in the name
    game.x = exitX;
    game.y = exitY;
    game.side = AtSouthDoor;
    game.keys = keysToWin - 1;
    saveAs(folder, "exit-room-nine-keys");

    freshGame("  Edge  ");
    game.keys = -3;
    game.life = std::numeric_limits<std::int32_t>::min();
    game.playerPower = std::numeric_limits<std::int32_t>::max();
    game.spare = -1;
    game.inventory[Treasure] = -7;
    game.inventory[Food] = 2000000000;
    saveAs(folder, "extreme-numbers");
    return 0;
}
