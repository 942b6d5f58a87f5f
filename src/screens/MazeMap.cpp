#include "screens/MazeMap.h"

// Not built yet: the action does nothing.
void showMap() {}
