// The spells cast from the inventory screen, and the random destination of a teleport.
#pragma once

void castKillSpell();       // the current room must hold a monster
void castLifeSpell();       // asks first
void castLeadToGoldSpell(); // reports the lead held and asks first
void castTeleportSpell();   // closes the inventory screen
// A random room other than the exit, the teleporter and the start room, the player in its
// centre. Also used by the teleporter room.
void pickTeleportDestination();
