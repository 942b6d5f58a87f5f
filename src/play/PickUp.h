// Taking the item of the current room: treasures and spells within the load limit, keys,
// food, and the mystery treasure that turns into a random item.
#pragma once

void pickUp();
