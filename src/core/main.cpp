// Ombrix: a text adventure in a maze of 10 by 10 rooms.
#include "core/CommandLine.h"
#include "core/Console.h"
#include "core/Game.h"
#include "core/Random.h"
#include "platform/Platform.h"

int main(int argc, char* argv[])
{
    prepareStandardStreams();
    const CommandLine command = parseCommandLine(argc, argv);
    if (!command.usageError.empty()) {
        writeStandardError(command.usageError + "\n");
        return endProgram(2);
    }
    useStandardStreams(command.glyphs);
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
    return runGame(opening); // which ends through endProgram, as a stop signal would end it
}
