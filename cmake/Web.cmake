# The game for a web page (make web): ombrix.js and ombrix.wasm, started by web/page.js.
# Exceptions end the game at the end of the input, so they are caught as on every system;
# Asyncify lets the program wait for a typed line while the page goes on; the page calls main
# itself, to learn when it returns.
target_compile_options(ombrix_game PUBLIC -fexceptions -include ${CMAKE_SOURCE_DIR}/cmake/WebLibcxx.h)
target_compile_options(ombrix PRIVATE -fexceptions)
target_link_options(ombrix PRIVATE
  -fexceptions
  -sASYNCIFY
  -sMODULARIZE -sEXPORT_NAME=createOmbrix
  -sENVIRONMENT=web
  -sINVOKE_RUN=0
  -sALLOW_MEMORY_GROWTH
  "-sEXPORTED_FUNCTIONS=['_main','_malloc']"
  "-sEXPORTED_RUNTIME_METHODS=['ccall','setValue','allocateUTF8']")
# Emscripten's JavaScript optimiser needs Debian's acorn (node-acorn), which a Node.js from
# elsewhere does not look for.
set_property(TARGET ombrix PROPERTY RULE_LAUNCH_LINK "env NODE_PATH=/usr/share/nodejs")
