// The spells cast from the inventory screen, and the random destination of a teleport.
#pragma once

void castKillSpell();       // the current room must hold a monster
void castLifeSpell();
void castLeadToGoldSpell();
void castTeleportSpell();   // closes the inventory screen
void pickTeleportDestination();
