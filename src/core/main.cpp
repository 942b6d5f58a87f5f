// Ombrix: a text adventure in a maze of 10 by 10 rooms.
#include "core/CommandLine.h"
#include "core/Console.h"
#include "core/Game.h"
#include "core/Random.h"
#include "core/Replay.h"
#include "core/Watch.h"
#include "menu/HallOfFame.h"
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
    if (command.scores)
        return endProgram(showHallOfFame());
    catchStopSignals();
    if (!command.watchFile.empty())
        return watchGame(command.watchFile, command.startedAs);
    if (!command.replayFile.empty()) {
        if (const std::string refused = startReplay(command.replayFile, command.speed); !refused.empty()) {
            writeStandardError("ombrix: cannot replay " + visibleText(command.replayFile) + ": " +
                               visibleText(refused) + "\n");
            return endProgram(2);
        }
        return runGame(replayResumes() ? Opening::ResumeKeptGame : Opening::Welcome, command.startedAs);
    }
    const std::uint64_t seed = command.seed ? *command.seed : seedRandomFromClock();
    seedRandom(seed);
    if (!command.recordFile.empty()) {
        if (const std::string why = startRecording(command.recordFile, seed); !why.empty()) {
            writeStandardError("ombrix: cannot record to " + visibleText(command.recordFile) + ": " + visibleText(why) +
                               "\n");
            return endProgram(1);
        }
    }
    // Kept games are offered to a player at a terminal only: a piped session's bytes never change.
    // A record holds no offer: what it offers depends on files that a replay never reads.
    const bool offer = standardInputIsTerminal() && standardOutputIsTerminal() && command.recordFile.empty();
    const Opening opening = command.resume ? Opening::ResumeKeptGame
                            : offer        ? Opening::OfferKeptGames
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
