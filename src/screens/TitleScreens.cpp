#include "screens/TitleScreens.h"

// Not built yet.
void showLetterBanner() {}
void showAlphabetBanner() {}
void showStencilBanner() {}
void showTitle() {}
void showWelcome() {}
void showFarewell() {}
