# Static linking has a trap that builds a program which crashes before main: g++ (12, at least)
# given -static-pie and -static-libstdc++ links the C library dynamically behind a static PIE's
# start-up code. So every way the game is linked statically is first tried on a small C++
# program, which must start, throw, catch and exit 0; a way that gives no working program stops
# the configuration with the reason, and no game is built that way.
include(CheckCXXSourceRuns)

function(ombrix_require_working_link what)
  if(CMAKE_CROSSCOMPILING)
    return() # nothing here to run the trial on
  endif()
  string(MAKE_C_IDENTIFIER "OMBRIX_LINK_RUNS ${CMAKE_EXE_LINKER_FLAGS} ${ARGN}" result)
  set(CMAKE_REQUIRED_LINK_OPTIONS ${ARGN})
  if("${CMAKE_EXE_LINKER_FLAGS};${ARGN}" MATCHES "-static-pie")
    set(CMAKE_REQUIRED_FLAGS -fPIE)
  endif()
  set(CMAKE_REQUIRED_QUIET ON)
  check_cxx_source_runs([[
    #include <stdexcept>
    #include <string>
    std::string word = "static";
    int main() {
        try {
            throw std::runtime_error(word);
        } catch (const std::exception& caught) {
            return caught.what() == word ? 0 : 1;
        }
    }]] ${result})
  if(NOT ${result})
    string(JOIN " " options ${CMAKE_EXE_LINKER_FLAGS} ${ARGN})
    message(FATAL_ERROR "${what}: a trial program linked with `${options}` does not run with this "
      "toolchain, so the game is not built that way. (g++ given -static-pie and -static-libstdc++ "
      "links the C library dynamically behind static start-up code; -static-pie alone links the C++ "
      "runtime in already.)")
  endif()
endfunction()
