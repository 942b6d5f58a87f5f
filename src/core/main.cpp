// Ombrix: a text adventure in a maze of 10 by 10 rooms.
#include "core/CommandLine.h"
#include "core/Console.h"
#include "core/Game.h"
#include "core/Random.h"
#include "platform/Platform.h"

#include <new>

namespace {

int play(int argc, char* argv[])
{
    const CommandLine command = parseCommandLine(argc, argv);
    if (!command.usageError.empty()) {
        writeStandardError(command.usageError + "\n");
        return endProgram(2);
    }
    useStandardStreams(command.glyphs);
    if (command.plain)
        usePlainText();
    if (command.help || command.version)
        return endProgram(showHelpOrVersion(command));
    if (command.seed)
        seedRandom(*command.seed);
    else
        seedRandomFromClock();
    catchStopSignals();
    // Kept games are offered to a player at a terminal only: a piped session's bytes never change.
    const Opening opening = command.resume                                            ? Opening::ResumeKeptGame
                            : standardInputIsTerminal() && standardOutputIsTerminal() ? Opening::OfferKeptGames
                                                                                      : Opening::Welcome;
    return runGame(opening, command.startedAs); // which ends through endProgram, as a stop signal would end it
}

} // namespace

int main(int argc, char* argv[])
{
    prepareStandardStreams();
    try {
        return play(argc, argv);
    } catch (const std::bad_alloc&) { // before the game (a game in progress is kept by runGame)
        writeStandardError("ombrix: out of memory\n");
        return endProgram(1);
    }
}
