#include "screens/RoomView.h"

#include <array>
#include <charconv>
#include <cstring>
#include <string_view>

#include "core/Console.h"
#include "core/GameState.h"

namespace {

constexpr std::string_view blank4 = "    ";

// The view is written in one pass into storage of its own, a few moves of a known size a
// line: a walk through the maze draws a view unlike the last one at almost every turn. The
// tallest view is 17 lines of at most 36 bytes, their line ends included.
std::array<char, 1024> viewBytes;

// Each piece is written at `at`, and the place after it is handed back.
template <std::size_t N>
char* put(char* at, const char (&text)[N])
{
    std::memcpy(at, text, N - 1);
    return at + N - 1;
}

// A figure's line, four bytes.
char* putFour(char* at, std::string_view text)
{
    std::memcpy(at, text.data(), 4);
    return at + 4;
}

char* putBlanks(char* at, std::size_t count)
{
    std::memset(at, ' ', count);
    return at + count;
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
char* putLeftPart(char* at, std::int32_t west, std::size_t row)
{
    if (west == 0)
        return put(at, "          |");
    if (west != 1)
        return at;
    if (row == 3)
        return put(at, "        --\xD9"); // --┘
    if (row == 8)
        return put(at, "        --\xBF"); // --┐
    return isMiddleRow(row) ? put(at, "           ") : put(at, "          |");
}

char* putRightPart(char* at, std::int32_t east, std::size_t row)
{
    if (east == 0)
        return put(at, "|");
    if (east != 1)
        return at;
    if (row == 3)
        return put(at, "\xC0--"); // └--
    if (row == 8)
        return put(at, "\xDA--"); // ┌--
    return isMiddleRow(row) ? put(at, " ") : put(at, "|");
}

// Every picture is four bytes wide but the empty one of an item that is none.
char* putPicture(char* at, std::string_view picture)
{
    if (picture.size() == 4)
        return putFour(at, picture);
    std::memcpy(at, picture.data(), picture.size());
    return at + picture.size();
}

char* putBodyRow(char* at, std::int32_t east, std::int32_t west, std::int32_t side, const Picture& picture,
                 std::size_t row)
{
    at = put(at, "\r\n");
    at = putLeftPart(at, west, row);
    if (isMiddleRow(row)) {
        const std::size_t k = row - 4;
        at = side == AtWestDoor ? putBlanks(putFour(at, PlayerFigure[k]), 4) : putBlanks(at, 8);
        at = putPicture(at, picture[k]);
        at = side == AtEastDoor ? putFour(putBlanks(at, 4), PlayerFigure[k]) : putBlanks(at, 8);
    } else if (side == AtNorthDoor && (row == 1 || row == 2)) {
        at = putBlanks(putFour(putBlanks(at, 8), PlayerFigure[row + 1]), 8);
    } else if (side == AtSouthDoor && (row == 9 || row == 10)) {
        at = putBlanks(putFour(putBlanks(at, 8), PlayerFigure[row - 9]), 8);
    } else {
        at = putBlanks(at, 20);
    }
    return putRightPart(at, east, row);
}

// The view's lines each start with a line end, the first one's left out: the last line stays open.
std::string_view drawView(std::int32_t north, std::int32_t east, std::int32_t south, std::int32_t west,
                          std::int32_t side)
{
    char* at = viewBytes.data();
    const auto figureAt = [side](std::int32_t wanted, std::size_t figureLine) {
        return side == wanted ? PlayerFigure[figureLine] : blank4;
    };
    if (north == 0 || north == 1) {
        at = put(at, "\r\nLife : ");
        at = std::to_chars(at, viewBytes.data() + viewBytes.size(), game.life).ptr;
    }
    if (north == 0) {
        at = put(at, "\r\n          \xDA--------------------\xBF"); // ┌--┐
    } else if (north == 1) {
        at = put(at, "\r\n                |        |\r\n                |  ");
        at = putFour(at, figureAt(AtNorthDoor, 0));
        at = put(at, "  |\r\n          \xDA-----\xD9  "); // ┌-----┘
        at = putFour(at, figureAt(AtNorthDoor, 1));
        at = put(at, "  \xC0-----\xBF"); // └-----┐
    }
    const Picture picture = roomPicture();
    for (std::size_t row = 1; row <= 10; ++row)
        at = putBodyRow(at, east, west, side, picture, row);
    if (south == 0) {
        at = put(at, "\r\n          \xC0--------------------\xD9"); // └--┘
    } else if (south == 1) {
        at = put(at, "\r\n          \xC0-----\xBF  "); // └-----┐
        at = putFour(at, figureAt(AtSouthDoor, 2));
        at = put(at, "  \xDA-----\xD9\r\n                |  "); // ┌-----┘
        at = putFour(at, figureAt(AtSouthDoor, 3));
        at = put(at, "  |\r\n                |        |");
    }
    return std::string_view(viewBytes.data(), static_cast<std::size_t>(at - viewBytes.data())).substr(2);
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
    const std::string_view view = drawView(north, east, south, west, side);
    beginPicture();
    write(view);
    endPicture();
}
