// What the player may do in a room, and carrying out the one choice typed.
#pragma once

void showRoomActions();
void doRoomAction();
