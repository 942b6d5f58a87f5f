#include "screens/RoomView.h"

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

bool lineOpen = false; // a line of this drawing has been written and waits for its end

void line(std::initializer_list<std::string_view> pieces)
{
    if (lineOpen)
        endLine();
    for (std::string_view piece : pieces)
        write(piece);
    lineOpen = true;
}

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

void bodyRow(std::int32_t east, std::int32_t west, std::int32_t side, const Picture& picture, std::size_t row)
{
    constexpr std::string_view sp8 = "        ";
    constexpr std::string_view sp20 = "                    ";
    const std::string_view left = leftPart(west, row);
    const std::string_view right = rightPart(east, row);
    if (isMiddleRow(row)) {
        const std::size_t k = row - 4;
        if (side == AtEastDoor)
            line({left, sp8, picture[k], blank4, PlayerFigure[k], right});
        else if (side == AtWestDoor)
            line({left, PlayerFigure[k], blank4, picture[k], sp8, right});
        else
            line({left, sp8, picture[k], sp8, right});
    } else if (side == AtNorthDoor && (row == 1 || row == 2)) {
        line({left, sp8, PlayerFigure[row + 1], sp8, right});
    } else if (side == AtSouthDoor && (row == 9 || row == 10)) {
        line({left, sp8, PlayerFigure[row - 9], sp8, right});
    } else {
        line({left, sp20, right});
    }
}

} // namespace

void drawRoom(std::int32_t north, std::int32_t east, std::int32_t south, std::int32_t west, std::int32_t side)
{
    lineOpen = false;
    const auto figureAt = [side](std::int32_t wanted, std::size_t figureLine) {
        return side == wanted ? PlayerFigure[figureLine] : blank4;
    };
    std::string lifeLine = "Life : " + std::to_string(game.life);
    if (north == 0) {
        line({lifeLine});
        line({"          ", topLeft, dashes20, topRight});
    } else if (north == 1) {
        line({lifeLine});
        line({doorPosts});
        line({"                |  ", figureAt(AtNorthDoor, 0), "  |"});
        line({"          ", topLeft, dashes5, bottomRight, "  ", figureAt(AtNorthDoor, 1), "  ", bottomLeft, dashes5,
              topRight});
    }
    const Picture picture = roomPicture();
    for (std::size_t row = 1; row <= 10; ++row)
        bodyRow(east, west, side, picture, row);
    if (south == 0) {
        line({"          ", bottomLeft, dashes20, bottomRight});
    } else if (south == 1) {
        line({"          ", bottomLeft, dashes5, topRight, "  ", figureAt(AtSouthDoor, 2), "  ", topLeft, dashes5,
              bottomRight});
        line({"                |  ", figureAt(AtSouthDoor, 3), "  |"});
        line({doorPosts});
    }
}
