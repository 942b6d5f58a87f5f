#include "play/PickUp.h"

// Not built yet: the action does nothing.
void pickUp() {}
