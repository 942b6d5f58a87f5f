# The game for a web page (make web): ombrix.js and ombrix.wasm, started by web/page.js.
#
# Built small, for a page that loads it whole before its first screen. Nothing in the page ever
# throws: its input ends through exit() (keepsGameAtEndOfInput is false there), its output never
# fails and no stop signal comes. So the game is built without exception handling (Emscripten's
# default: catch blocks are dropped, and a throw, out of memory say, stops the program) rather
# than with -fexceptions, whose unwinding through JavaScript makes every call that may throw an
# import that Asyncify must instrument; WebAssembly's own exceptions cannot be combined with
# Asyncify by this Emscripten (3.1.6), which has no JSPI either. See docs/web.md.
#
# Asyncify lets the program wait for a typed line while the page goes on. It instruments only the
# functions that may reach a wait: indirect calls are taken not to wait (most are the C library's
# and libc++'s), but for the few that do, whose callers are named here: a replay's or a record's
# line (readLineAwaiting), the save, load and resume through std::function (fromOutside, and
# runGame, into which resumeGame is inlined). A new indirect call that can reach a wait must be
# named here too. The page calls main itself, to learn when it returns, and the functions it asks
# about the game (src/platform/web/Page.cpp and Hall.cpp): named, for nothing in the program calls
# them, and the linker takes from the game's library only the files that something calls.
target_compile_options(ombrix_game PUBLIC -Oz -include ${CMAKE_SOURCE_DIR}/cmake/WebLibcxx.h)
target_compile_options(ombrix PRIVATE -Oz)
target_link_options(ombrix PRIVATE
  -Oz
  -sASYNCIFY
  -sASYNCIFY_IGNORE_INDIRECT
  "-sASYNCIFY_ADD=['*readLineAwaiting*','fromOutside*','runGame*']"
  -sMALLOC=emmalloc
  -sMODULARIZE -sEXPORT_NAME=createOmbrix
  -sENVIRONMENT=web
  -sINVOKE_RUN=0
  -sALLOW_MEMORY_GROWTH
  "-sEXPORTED_FUNCTIONS=['_main','_malloc','_ombrixEnding','_ombrixGameInProgress','_ombrixEnterHall','_ombrixHallRows']"
  "-sEXPORTED_RUNTIME_METHODS=['ccall','setValue','allocateUTF8']")
# Emscripten's JavaScript optimiser needs Debian's acorn (node-acorn), which a Node.js from
# elsewhere does not look for.
set_property(TARGET ombrix PROPERTY RULE_LAUNCH_LINK "env NODE_PATH=/usr/share/nodejs")
