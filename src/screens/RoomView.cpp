#include "screens/RoomView.h"

#include <algorithm>
#include <array>
#include <string>

#include "core/Console.h"
#include "core/GameState.h"

namespace {

// Wall pieces; the corners are code page 437.
constexpr std::string_view topLeft = "\xDA";     // ┌
constexpr std::string_view topRight = "\xBF";    // ┐
constexpr std::string_view bottomLeft = "\xC0";  // └
constexpr std::string_view bottomRight = "\xD9"; // ┘
constexpr std::string_view blank4 = "    ";
constexpr std::string_view dashes5 = "-----";
constexpr std::string_view dashes20 = "--------------------";
constexpr std::string_view doorPosts = "                |        |";

// The view as text: its lines joined by line ends, the last one left open.
struct ViewText {
    std::string text;
    bool lineOpen = false;
};

void line(ViewText& view, std::initializer_list<std::string_view> pieces)
{
    if (view.lineOpen)
        view.text += "\r\n";
    for (std::string_view piece : pieces)
        view.text += piece;
    view.lineOpen = true;
}

// A view depends on these alone. A session redraws the same few rooms turn after turn, so the
// views drawn last are kept, and drawing one again is a single copy.
struct ViewKey {
    std::int32_t north, east, south, west, side, life, monster, item;
    bool operator==(const ViewKey&) const = default;
};
struct KeptView {
    ViewKey key{};
    bool kept = false;
    ViewText view;
};
std::array<KeptView, 4> keptViews;
std::size_t nextToReplace = 0;

Picture roomPicture()
{
    const Room& room = currentRoom();
    if (room.monster != 0)
        return room.monster > 0 && room.monster < 10 ? MonsterFigures[static_cast<std::size_t>(room.monster)]
                                                     : Picture{blank4, blank4, blank4, blank4};
    if (room.item == NoItem || room.item < 0 || room.item >= itemKindCount)
        return {blank4, blank4, blank4, blank4};
    return ItemCatalogue[static_cast<std::size_t>(room.item)].picture;
}

// Body rows 4 to 7 face a door opening and hold the picture.
bool isMiddleRow(std::size_t row) { return row >= 4 && row <= 7; }

// A door flag other than 0 or 1 (a damaged game) draws no wall on that side at all.
std::string_view leftPart(std::int32_t west, std::size_t row)
{
    if (west == 0)
        return "          |";
    if (west != 1)
        return "";
    if (row == 3)
        return "        --\xD9"; // --┘
    if (row == 8)
        return "        --\xBF"; // --┐
    return isMiddleRow(row) ? "           " : "          |";
}

std::string_view rightPart(std::int32_t east, std::size_t row)
{
    if (east == 0)
        return "|";
    if (east != 1)
        return "";
    if (row == 3)
        return "\xC0--"; // └--
    if (row == 8)
        return "\xDA--"; // ┌--
    return isMiddleRow(row) ? " " : "|";
}

void bodyRow(ViewText& view, std::int32_t east, std::int32_t west, std::int32_t side, const Picture& picture,
             std::size_t row)
{
    constexpr std::string_view sp8 = "        ";
    constexpr std::string_view sp20 = "                    ";
    const std::string_view left = leftPart(west, row);
    const std::string_view right = rightPart(east, row);
    if (isMiddleRow(row)) {
        const std::size_t k = row - 4;
        if (side == AtEastDoor)
            line(view, {left, sp8, picture[k], blank4, PlayerFigure[k], right});
        else if (side == AtWestDoor)
            line(view, {left, PlayerFigure[k], blank4, picture[k], sp8, right});
        else
            line(view, {left, sp8, picture[k], sp8, right});
    } else if (side == AtNorthDoor && (row == 1 || row == 2)) {
        line(view, {left, sp8, PlayerFigure[row + 1], sp8, right});
    } else if (side == AtSouthDoor && (row == 9 || row == 10)) {
        line(view, {left, sp8, PlayerFigure[row - 9], sp8, right});
    } else {
        line(view, {left, sp20, right});
    }
}

ViewText drawView(std::int32_t north, std::int32_t east, std::int32_t south, std::int32_t west, std::int32_t side)
{
    ViewText view;
    const auto figureAt = [side](std::int32_t wanted, std::size_t figureLine) {
        return side == wanted ? PlayerFigure[figureLine] : blank4;
    };
    std::string lifeLine = "Life : " + std::to_string(game.life);
    if (north == 0) {
        line(view, {lifeLine});
        line(view, {"          ", topLeft, dashes20, topRight});
    } else if (north == 1) {
        line(view, {lifeLine});
        line(view, {doorPosts});
        line(view, {"                |  ", figureAt(AtNorthDoor, 0), "  |"});
        line(view, {"          ", topLeft, dashes5, bottomRight, "  ", figureAt(AtNorthDoor, 1), "  ", bottomLeft,
                    dashes5, topRight});
    }
    const Picture picture = roomPicture();
    for (std::size_t row = 1; row <= 10; ++row)
        bodyRow(view, east, west, side, picture, row);
    if (south == 0) {
        line(view, {"          ", bottomLeft, dashes20, bottomRight});
    } else if (south == 1) {
        line(view, {"          ", bottomLeft, dashes5, topRight, "  ", figureAt(AtSouthDoor, 2), "  ", topLeft, dashes5,
                    bottomRight});
        line(view, {"                |  ", figureAt(AtSouthDoor, 3), "  |"});
        line(view, {doorPosts});
    }
    return view;
}

// In plain text the picture's words: the life line, and what the picture would show. The
// action list that follows names the doors.
void sayRoom()
{
    write("Life : ");
    writeNumber(game.life);
    const Room& room = currentRoom();
    if (room.monster != 0) {
        endLine();
        write("You see a monster.");
    } else if (room.item >= 0 && room.item < itemKindCount && room.item != NoItem &&
               !ItemCatalogue[static_cast<std::size_t>(room.item)].name.empty()) {
        endLine();
        write("You see the ");
        write(ItemCatalogue[static_cast<std::size_t>(room.item)].name);
        write(".");
    }
}

} // namespace

void drawRoom(std::int32_t north, std::int32_t east, std::int32_t south, std::int32_t west, std::int32_t side)
{
    if (plainText()) {
        sayRoom();
        return;
    }
    const Room& room = currentRoom();
    const ViewKey key{north, east, south, west, side, game.life, room.monster, room.item};
    beginPicture();
    const auto kept = std::find_if(keptViews.begin(), keptViews.end(),
                                   [&key](const KeptView& view) { return view.kept && view.key == key; });
    if (kept != keptViews.end()) {
        write(kept->view.text);
    } else {
        KeptView& slot = keptViews[nextToReplace];
        nextToReplace = (nextToReplace + 1) % keptViews.size();
        slot = KeptView{key, true, drawView(north, east, south, west, side)};
        write(slot.view.text);
    }
    endPicture();
}
