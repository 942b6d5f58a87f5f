// What the page asks the program about its game, besides the hall of fame (Hall.cpp): how the
// game ended, and whether one is in progress.
#include "platform/web/Web.h"

#include <emscripten/emscripten.h>

#include "core/GameState.h"

// For the page, once the program has ended: 1 for Exit, 2 for a win, 3 for a death, 0 when the
// input ended (or nothing was played).
extern "C" EMSCRIPTEN_KEEPALIVE int ombrixEnding()
{
    if (game.runState == GameOver)
        return game.life <= 0 ? 3 : 2;
    return game.runState == ExitChosen ? 1 : 0;
}

// Whether a game is being played (past the first menu, not yet over): the page asks before it
// ends one to play a record.
extern "C" EMSCRIPTEN_KEEPALIVE int ombrixGameInProgress()
{
    return game.gameStarted == 1 && game.runState == Playing ? 1 : 0;
}
