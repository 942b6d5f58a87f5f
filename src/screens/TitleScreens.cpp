// The title with its three banners, the welcome with the name entry, and the farewell.
#include "screens/TitleScreens.h"

#include <array>
#include <string_view>

#include "core/Console.h"
#include "core/GameState.h"
#include "core/Random.h"
#include "screens/Banners.h"

namespace {

constexpr std::array<std::string_view, 7> credits{{
    "Ombrix, a text adventure by the Ombrix developers.",
    "",
    "Ombrix is free: you may copy it and share it with anyone.",
    "It comes with no warranty of any kind.",
    "",
    "If you find an error in the game, please send a report of it.",
    "Contact: the Ombrix project's issue tracker.",
}};

// Plain text has the name in place of the banner's picture; the pause stays, so the same
// answers play the same game.
template <typename Lines>
void showBanner(const Lines& banner)
{
    if (plainText()) {
        writeLine("Ombrix");
    } else {
        beginPicture();
        for (const auto& line : banner)
            writeLine(std::string_view(line.data(), line.size()));
        endPicture();
    }
    endLine();
    pressEnter();
    clearScreen(); // the credits stand alone under the banner's pause
}

} // namespace

void showLetterBanner() { showBanner(letterBanner); }
void showAlphabetBanner() { showBanner(alphabetBanner); }
void showStencilBanner() { showBanner(stencilBanner); }

void showTitle()
{
    clearScreen();
    switch (1 + drawRandom(3)) {
    case 1: showLetterBanner(); break;
    case 2: showAlphabetBanner(); break;
    case 3: showStencilBanner(); break;
    }
    for (std::string_view line : credits)
        writeLine(line);
}

void showWelcome()
{
    showTitle();
    endLine();
    write("Hello. Please enter your name : ");
    game.playerName = readLine();
    endLine();
    write("Welcome ");
    writeTyped(game.playerName);
    writeLine(" to Ombrix. Enjoy the game.");
    writeLine("Press enter to continue"); // unlike pressEnter, the prompt ends its line
    waitForEnter();
}

void showFarewell()
{
    showTitle();
    write("Goodbye ");
    writeTyped(game.playerName);
    writeLine(". I hope you enjoyed playing this.");
    endLine();
    pressEnter();
}
