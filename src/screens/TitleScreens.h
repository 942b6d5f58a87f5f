// The title with its three banners, the welcome with the name entry, and the farewell.
#pragma once

void showLetterBanner();
void showAlphabetBanner();
void showStencilBanner();
void showTitle();    // a banner chosen at random, then the credits
void showWelcome();  // the title, the name entry into game.playerName, the welcome
void showFarewell(); // the title and the goodbye
