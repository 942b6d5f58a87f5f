// A fight with the monster of the current room. Each round both sides strike with a random
// force from 7 up to their maximum; the higher strike wins the round, a lost round costs one
// life point, and the first round the player wins kills the monster.
#include "play/Combat.h"

#include <algorithm>

#include "core/Console.h"
#include "core/GameState.h"
#include "core/Random.h"

namespace {

constexpr std::int32_t weakestStrike = 7;

// 7 to maxStrike. A maximum below 7 comes only from an edited saved game; such a side
// always strikes 7 rather than draw from an empty range.
std::int32_t drawStrike(std::int32_t maxStrike)
{
    return weakestStrike + drawRandom(std::max(maxStrike, weakestStrike) - weakestStrike + 1);
}

void writeStrikes(std::int32_t playerStrike, std::int32_t monsterStrike)
{
    write("You strike with ");
    writeNumber(playerStrike);
    write(" force. The moster strikes with ");
    writeNumber(monsterStrike);
    writeLine(" force.");
}

// True when the fight ends: the player died or chose to flee.
bool loseRound()
{
    game.life = saturatingAdd(game.life, -1);
    if (game.life <= 0)
        return true; // the main loop reports the death
    return ask("The monster won, fight again? y/n : ", yesOrNo) == 'N';
}

void killMonster()
{
    writeLine("You won, the monster is dead!");
    pressEnter();
    currentRoom().monster = 0;
}

// One round; true when the fight is over.
bool fightRound(std::int32_t monsterPower)
{
    const std::int32_t monsterStrike = drawStrike(monsterPower);
    const std::int32_t playerStrike = drawStrike(game.playerPower);
    writeStrikes(playerStrike, monsterStrike);
    if (monsterStrike > playerStrike)
        return loseRound();
    if (playerStrike > monsterStrike) {
        killMonster();
        return true;
    }
    return ask("You drew, fight again? y/n : ", yesOrNo) == 'N';
}

} // namespace

void fightMonster()
{
    clearScreen();
    const std::int32_t monsterPower = weakestStrike + drawRandom(8); // 7 to 14, anew each fight
    write("The moster has maximum power ");
    writeNumber(monsterPower);
    write(". You have maximum power ");
    writeNumber(game.playerPower);
    writeLine(".");
    if (ask("Really fight it? y/n : ", yesOrNo) != 'Y')
        return;
    bool fightOver = false;
    while (!fightOver)
        fightOver = fightRound(monsterPower);
}
