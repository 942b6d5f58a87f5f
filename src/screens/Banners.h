// The three title banners of the name Ombrix. They share one set of letter shapes: the letter
// banner is the master, and the alphabet and stencil banners are cut from it at compile time,
// so the three can never drift apart.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

constexpr std::size_t bannerHeight = 20;
constexpr std::size_t bannerWidth = 72;

// Each large letter drawn with copies of itself. Lower-case letters stand on the bottom line;
// the last column stays blank because the stencil's right edge covers it.
inline constexpr std::array<std::string_view, bannerHeight> letterBanner{{
    "    OOOOOO                        bb                                    ",
    "  OOOOOOOOOO                      bb                                    ",
    " OOO      OOO                     bb                                    ",
    "OOO        OOO                    bb                     ii             ",
    "OO          OO                    bb                     ii             ",
    "OO          OO                    bb                                    ",
    "OO          OO                    bb                                    ",
    "OO          OO                    bb                                    ",
    "OO          OO  mm  mmmm   mmmm   bb  bbbb     rr  rrrr  ii  xx      xx ",
    "OO          OO  mm mmmmmm mmmmmm  bb bbbbbb    rr rrrrr  ii  xx      xx ",
    "OO          OO  mmmm   mmmm   mm  bbbb    bb   rrrr      ii   xx    xx  ",
    "OO          OO  mmm    mm     mm  bbb      bb  rrr       ii   xx    xx  ",
    "OO          OO  mm     mm     mm  bb       bb  rr        ii    xx  xx   ",
    "OO          OO  mm     mm     mm  bb       bb  rr        ii     xxxx    ",
    "OO          OO  mm     mm     mm  bb       bb  rr        ii     xxxx    ",
    "OO          OO  mm     mm     mm  bb       bb  rr        ii    xx  xx   ",
    "OOO        OOO  mm     mm     mm  bbb      bb  rr        ii   xx    xx  ",
    " OOO      OOO   mm     mm     mm  bbbb    bb   rr        ii   xx    xx  ",
    "  OOOOOOOOOO    mm     mm     mm  bb bbbbbb    rr        ii  xx      xx ",
    "    OOOOOO      mm     mm     mm  bb  bbbb     rr        ii  xx      xx ",
}};

static_assert(std::ranges::all_of(letterBanner, [](std::string_view line) { return line.size() == bannerWidth; }));
static_assert(std::ranges::all_of(letterBanner, [](std::string_view line) {
    return line.find_first_not_of("Ombrix ") == std::string_view::npos && line.back() == ' ';
}));

template <std::size_t Width, std::size_t Height>
using TextBlock = std::array<std::array<char, Width>, Height>;

// The same strokes lettered A to Z and round again, left to right and top to bottom.
inline constexpr TextBlock<bannerWidth, bannerHeight> alphabetBanner = [] {
    TextBlock<bannerWidth, bannerHeight> block{};
    std::size_t strokes = 0;
    for (std::size_t row = 0; row < bannerHeight; ++row)
        for (std::size_t col = 0; col < bannerWidth; ++col)
            if (letterBanner[row][col] != ' ')
                block[row][col] = static_cast<char>('A' + strokes++ % 26);
            else
                block[row][col] = ' ';
    return block;
}();

// A block of '#' with a border all round and the strokes cut out as blanks.
inline constexpr TextBlock<bannerWidth + 1, bannerHeight + 2> stencilBanner = [] {
    TextBlock<bannerWidth + 1, bannerHeight + 2> block{};
    for (auto& line : block)
        line.fill('#');
    for (std::size_t row = 0; row < bannerHeight; ++row)
        for (std::size_t col = 0; col < bannerWidth; ++col)
            if (letterBanner[row][col] != ' ')
                block[row + 1][col + 1] = ' ';
    return block;
}();

static_assert(stencilBanner.size() == 22 && stencilBanner.front().size() == 73);
