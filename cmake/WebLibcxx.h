// Included first in every file of the web build (cmake/Web.cmake). Debian's Emscripten comes
// with the libc++ of LLVM 14, which lacks the range algorithms the game uses; they are
// supplied here, for that library only, so that the game's sources stay as they are.
#pragma once

#include <algorithm>
#include <iterator>

#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 15000
namespace std::ranges {
inline constexpr auto all_of = [](const auto& range, auto predicate) {
    return std::all_of(std::begin(range), std::end(range), predicate);
};
inline constexpr auto any_of = [](const auto& range, auto predicate) {
    return std::any_of(std::begin(range), std::end(range), predicate);
};
inline constexpr auto count_if = [](const auto& range, auto predicate) {
    return std::count_if(std::begin(range), std::end(range), predicate);
};
inline constexpr auto sort = [](auto& range, auto less) { std::sort(std::begin(range), std::end(range), less); };
} // namespace std::ranges
#endif
