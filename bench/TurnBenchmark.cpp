// The cost of one turn in-process: draw the room, list the actions, read a move.
#include <benchmark/benchmark.h>

#include <string>

#include "core/Console.h"
#include "core/Game.h"
#include "core/GameState.h"
#include "core/Random.h"
#include "play/RoomActions.h"
#include "screens/RoomView.h"

namespace {

// Back and forth between the start room and the room north of it.
std::string moves()
{
    std::string script;
    for (int i = 0; i < 100000; ++i)
        script += "n\ns\n";
    return script;
}

void feedMoves()
{
    useScript(moves());
    discardOutput();
}

void oneTurn(benchmark::State& state)
{
    game = GameState{};
    scriptRandomDraws({2, 5});
    startUp();
    game.playerName = "Bench";
    game.gameStarted = 1;
    feedMoves();
    for (auto _ : state) {
        try {
            clearScreen();
            const Room& room = currentRoom();
            drawRoom(room.north, room.east, room.south, room.west, game.side);
            showRoomActions();
            doRoomAction();
        } catch (const InputEnded&) {
            state.PauseTiming();
            feedMoves();
            state.ResumeTiming();
        }
    }
    benchmark::DoNotOptimize(game.y);
}
BENCHMARK(oneTurn);

} // namespace
