#include "play/Combat.h"

// Not built yet: the action does nothing.
void fightMonster() {}
