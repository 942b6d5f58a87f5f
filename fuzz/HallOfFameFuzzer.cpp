// Feeds arbitrary bytes to the hall of fame's reader. Besides the sanitizers' faults, it stops on
// a refusal that does not say why, on a hall of more than 100 games or out of rank, and on one
// that does not come back the same through its own writer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "menu/HallOfFame.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const HallReading reading = readHall(text);
    if (!reading.entries) {
        if (reading.refusal.empty() || reading.refusal.find('\n') != std::string::npos)
            std::abort();
        return 0;
    }
    if (reading.entries->size() > hallSize)
        std::abort();
    // Placed one by one, they take the ranks they had.
    std::vector<HallEntry> ranked;
    for (const HallEntry& entry : *reading.entries)
        if (placeEntry(ranked, entry) != ranked.size())
            std::abort();
    const std::string written = hallText(*reading.entries);
    const HallReading again = readHall(written);
    if (!again.entries || hallText(*again.entries) != written || hallText(ranked) != written)
        std::abort();
    return 0;
}
