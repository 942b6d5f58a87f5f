// A fight with the monster of the current room, in rounds of random strikes.
#pragma once

// The current room must hold a monster.
void fightMonster();
