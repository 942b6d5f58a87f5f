// What the C++ runtime calls when an exception is thrown that nothing catches, or terminate is
// called. The runtime's own handler, which this definition takes the place of at the link, would
// bring in its demangler and the C library's formatted output: some 45 KB of code that the
// packaged games would map at every start, for a message that no player should ever see (the
// game catches what it throws). This one says the same, with the type's name as the compiler
// writes it, and aborts as that one does. Linked into the programs and the tests, not the library.
#include "platform/Platform.h"

#include <cstdlib>
#include <cxxabi.h>
#include <exception>
#include <string>
#include <typeinfo>

namespace __gnu_cxx {

// NOLINTNEXTLINE(readability-identifier-naming): the runtime's name for its handler
void __verbose_terminate_handler()
{
    static bool terminating = false;
    if (terminating) {
        writeStandardError("terminate called recursively\n");
        std::abort();
    }
    terminating = true;
    const std::type_info* const type = abi::__cxa_current_exception_type();
    if (type == nullptr) {
        writeStandardError("terminate called without an active exception\n");
        std::abort();
    }
    std::string message = "terminate called after throwing an instance of '";
    message += type->name();
    message += "'\n";
    try {
        std::rethrow_exception(std::current_exception());
    } catch (const std::exception& thrown) {
        message += "  what():  ";
        message += thrown.what();
        message += "\n";
    } catch (...) {
    }
    writeStandardError(message);
    std::abort();
}

} // namespace __gnu_cxx
