// Feeds arbitrary bytes to the record reader. Besides the sanitizers' faults, it stops on a
// refusal that does not say why, on a record that does not come back the same through its own
// writer, and on an entry whose written line holds a control character or a line end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/Replay.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const RecordReading reading = readRecord(text);
    if (!reading.record) {
        if (reading.refusal.empty() || reading.refusal.find('\n') != std::string::npos)
            std::abort(); // one line that tells why
        return 0;
    }
    std::string written = recordHeader(reading.record->seed);
    for (const RecordEntry& entry : reading.record->entries) {
        const std::string line = recordEntryText(entry);
        for (std::size_t i = 0; i + 1 < line.size(); ++i)
            if (static_cast<unsigned char>(line[i]) < 0x20 || line[i] == 0x7F)
                std::abort();
        written += line;
    }
    const RecordReading again = readRecord(written);
    if (!again.record || again.record->entries.size() != reading.record->entries.size())
        std::abort();
    std::string rewritten = recordHeader(again.record->seed);
    for (const RecordEntry& entry : again.record->entries)
        rewritten += recordEntryText(entry);
    if (rewritten != written)
        std::abort();
    return 0;
}
