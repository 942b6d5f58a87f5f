// Ombrix: a text adventure in a maze of 10 by 10 rooms.
#include "core/Console.h"
#include "core/Game.h"
#include "core/Platform.h"
#include "core/Random.h"

int main()
{
    prepareStandardStreams();
    useStandardStreams();
    seedRandomFromClock();
    return runGame();
}
