// The maze map that the showmap spell shows: fixed text, the same in every game.
#pragma once

// Uses up one showmap spell, shows the map and its legend, and waits for Enter.
// The caller makes sure that at least one showmap spell is held.
void showMap();
