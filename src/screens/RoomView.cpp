#include "screens/RoomView.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <string_view>

#include "core/Console.h"
#include "core/GameState.h"

namespace {

// A piece of the view as the output shows it: its code page 437 glyphs as they are or as UTF-8
// (three bytes at most), converted when the program is built.
template <std::size_t Capacity>
struct Piece {
    std::array<char, Capacity> bytes{};
    std::size_t size = 0;
};

template <bool utf8>
constexpr Piece<12> glyphOf(unsigned char byte)
{
    Piece<12> glyph;
    if (utf8 && byte >= 0x80)
        for (const Glyph& known : cp437Glyphs)
            if (known.cp437 == byte)
                for (const char c : known.utf8)
                    glyph.bytes[glyph.size++] = c;
    if (glyph.size == 0)
        glyph.bytes[glyph.size++] = static_cast<char>(byte);
    return glyph;
}

template <bool utf8, std::size_t Capacity = 64>
constexpr Piece<Capacity> converted(std::string_view text)
{
    Piece<Capacity> piece;
    for (const char c : text) {
        const Piece<12> glyph = glyphOf<utf8>(static_cast<unsigned char>(c));
        for (std::size_t i = 0; i < glyph.size; ++i)
            piece.bytes[piece.size++] = glyph.bytes[i];
    }
    return piece;
}

// Written with one move of all its room, of a size known when the program is built, and the place
// after it handed back: the view's storage has room to spare.
template <std::size_t Capacity>
char* put(char* at, const Piece<Capacity>& piece)
{
    std::memcpy(at, piece.bytes.data(), Capacity);
    return at + piece.size;
}

char* putBlanks(char* at, std::size_t count)
{
    std::memset(at, ' ', count);
    return at + count;
}

// The view is written in one pass straight into the output, a few moves of a known size a line:
// a walk through the maze draws a view unlike the last one at almost every turn. The tallest
// view is 17 lines of at most 34 characters of up to 3 bytes, and their line ends; each move
// may write up to 64 bytes.
constexpr std::size_t viewRoom = 17 * (34 * 3 + 2) + 64;

// The pieces of the walls, each line ending with its line end.
template <bool utf8>
struct Walls {
    static constexpr auto lifeLine = converted<utf8, 16>("Life : ");
    static constexpr auto lineEnd = converted<utf8, 16>("\r\n");
    static constexpr auto topWall = converted<utf8>("          \xDA--------------------\xBF\r\n");    // ┌--┐
    static constexpr auto bottomWall = converted<utf8>("          \xC0--------------------\xD9\r\n"); // └--┘
    static constexpr auto northDoorTop = converted<utf8>("                |        |\r\n                |  ");
    static constexpr auto northDoorMiddle = converted<utf8>("  |\r\n          \xDA-----\xD9  ");       // ┌-----┘
    static constexpr auto northDoorEnd = converted<utf8, 32>("  \xC0-----\xBF\r\n");                   // └-----┐
    static constexpr auto southDoorTop = converted<utf8>("          \xC0-----\xBF  ");                 // └-----┐
    static constexpr auto southDoorMiddle = converted<utf8>("  \xDA-----\xD9\r\n                |  "); // ┌-----┘
    static constexpr auto southDoorEnd = converted<utf8>("  |\r\n                |        |\r\n");
    // A side's wall on each body row, 1 to 10: the door's corners on rows 3 and 8, its opening
    // on rows 4 to 7. A door flag other than 0 or 1 (a damaged game) draws no wall on that side.
    static constexpr auto left = [] {
        std::array<std::array<Piece<16>, 11>, 2> parts{};
        for (std::size_t row = 1; row <= 10; ++row) {
            parts[0][row] = converted<utf8, 16>("          |");
            parts[1][row] = converted<utf8, 16>(row == 3               ? "        --\xD9" // --┘
                                                : row == 8             ? "        --\xBF" // --┐
                                                : row >= 4 && row <= 7 ? "           "
                                                                       : "          |");
        }
        return parts;
    }();
    static constexpr auto right = [] {
        std::array<std::array<Piece<16>, 11>, 2> parts{};
        for (std::size_t row = 1; row <= 10; ++row) {
            parts[0][row] = converted<utf8, 16>("|\r\n");
            parts[1][row] = converted<utf8, 16>(row == 3               ? "\xC0--\r\n" // └--
                                                : row == 8             ? "\xDA--\r\n" // ┌--
                                                : row >= 4 && row <= 7 ? " \r\n"
                                                                       : "|\r\n");
        }
        return parts;
    }();
};

// The pictures' lines, as the output shows them, by item and by monster; the player's figure.
using PictureLines = std::array<Piece<16>, 4>;

template <bool utf8>
constexpr PictureLines convertedPicture(const Picture& picture)
{
    return {converted<utf8, 16>(picture[0]), converted<utf8, 16>(picture[1]), converted<utf8, 16>(picture[2]),
            converted<utf8, 16>(picture[3])};
}

template <bool utf8>
struct Pictures {
    static constexpr auto items = [] {
        std::array<PictureLines, itemKindCount> lines{};
        for (std::size_t item = 0; item < lines.size(); ++item)
            lines[item] = convertedPicture<utf8>(ItemCatalogue[item].picture);
        return lines;
    }();
    static constexpr auto monsters = [] {
        std::array<PictureLines, MonsterFigures.size()> lines{};
        for (std::size_t monster = 0; monster < lines.size(); ++monster)
            lines[monster] = convertedPicture<utf8>(MonsterFigures[monster]);
        return lines;
    }();
    static constexpr PictureLines blank = convertedPicture<utf8>({"    ", "    ", "    ", "    "});
    static constexpr PictureLines player = convertedPicture<utf8>(PlayerFigure);
};

template <bool utf8>
const PictureLines& roomPicture()
{
    const Room& room = currentRoom();
    if (room.monster != 0)
        return room.monster > 0 && room.monster < 10 ? Pictures<utf8>::monsters[static_cast<std::size_t>(room.monster)]
                                                     : Pictures<utf8>::blank;
    if (room.item == NoItem || room.item < 0 || room.item >= itemKindCount)
        return Pictures<utf8>::blank;
    return Pictures<utf8>::items[static_cast<std::size_t>(room.item)];
}

// Body rows 4 to 7 face a door opening and hold the picture.
bool isMiddleRow(std::size_t row) { return row >= 4 && row <= 7; }

template <bool utf8>
char* putBodyRow(char* at, std::int32_t east, std::int32_t west, std::int32_t side, const PictureLines& picture,
                 std::size_t row)
{
    using W = Walls<utf8>;
    const PictureLines& player = Pictures<utf8>::player;
    if (west == 0 || west == 1)
        at = put(at, W::left[static_cast<std::size_t>(west)][row]);
    if (isMiddleRow(row)) {
        const std::size_t k = row - 4;
        at = side == AtWestDoor ? putBlanks(put(at, player[k]), 4) : putBlanks(at, 8);
        at = put(at, picture[k]);
        at = side == AtEastDoor ? put(putBlanks(at, 4), player[k]) : putBlanks(at, 8);
    } else if (side == AtNorthDoor && (row == 1 || row == 2)) {
        at = putBlanks(put(putBlanks(at, 8), player[row + 1]), 8);
    } else if (side == AtSouthDoor && (row == 9 || row == 10)) {
        at = putBlanks(put(putBlanks(at, 8), player[row - 9]), 8);
    } else {
        at = putBlanks(at, 20);
    }
    return put(at, east == 0 || east == 1 ? W::right[static_cast<std::size_t>(east)][row] : W::lineEnd);
}

// Draws at `start`, with room for viewRoom bytes, and returns the view's size. Its lines each
// end with a line end, the last one's left out: the last line stays open.
template <bool utf8>
std::size_t drawView(char* start, std::int32_t north, std::int32_t east, std::int32_t south, std::int32_t west,
                     std::int32_t side)
{
    using W = Walls<utf8>;
    const PictureLines& player = Pictures<utf8>::player;
    const PictureLines& blank = Pictures<utf8>::blank;
    char* at = start;
    if (north == 0 || north == 1) {
        at = put(at, W::lifeLine);
        at = std::to_chars(at, at + 16, game.life).ptr;
        at = put(at, W::lineEnd);
    }
    if (north == 0) {
        at = put(at, W::topWall);
    } else if (north == 1) {
        at = put(at, W::northDoorTop);
        at = put(at, side == AtNorthDoor ? player[0] : blank[0]);
        at = put(at, W::northDoorMiddle);
        at = put(at, side == AtNorthDoor ? player[1] : blank[1]);
        at = put(at, W::northDoorEnd);
    }
    const PictureLines& picture = roomPicture<utf8>();
    for (std::size_t row = 1; row <= 10; ++row)
        at = putBodyRow<utf8>(at, east, west, side, picture, row);
    if (south == 0) {
        at = put(at, W::bottomWall);
    } else if (south == 1) {
        at = put(at, W::southDoorTop);
        at = put(at, side == AtSouthDoor ? player[2] : blank[2]);
        at = put(at, W::southDoorMiddle);
        at = put(at, side == AtSouthDoor ? player[3] : blank[3]);
        at = put(at, W::southDoorEnd);
    }
    return static_cast<std::size_t>(at - start) - 2;
}

} // namespace

// Every character of the view takes one column.
PictureShape roomViewShape(std::int32_t north, std::int32_t east, std::int32_t south, std::int32_t west)
{
    const bool walledNorth = north == 0 || north == 1;
    const bool walledSouth = south == 0 || south == 1;
    const std::int32_t leftWidth = west == 0 || west == 1 ? 11 : 0;
    // The middle rows are 4 columns narrower with an empty picture, the others never.
    const std::int32_t bodyWidth = leftWidth + 20 + (east == 1 ? 3 : east == 0 ? 1 : 0);
    const std::int32_t lastBodyWidth = leftWidth + 20 + (east == 0 || east == 1 ? 1 : 0);
    PictureShape shape;
    shape.lineEnds = 9 + (north == 0 ? 2 : north == 1 ? 4 : 0) + (south == 0 ? 1 : south == 1 ? 3 : 0);
    // The life line, at most 18 columns, is drawn only above a north wall of 32.
    shape.widest = std::max(bodyWidth, walledNorth || walledSouth ? 32 : 0);
    shape.lastWidth = south == 0 ? 32 : south == 1 ? 26 : lastBodyWidth;
    return shape;
}

namespace {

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
    char* const start = pictureRoom(viewRoom);
    const std::size_t size = picturesInUtf8() ? drawView<true>(start, north, east, south, west, side)
                                              : drawView<false>(start, north, east, south, west, side);
    pictureDrawn(size, roomViewShape(north, east, south, west));
}
