// The record's and the hall of fame's readers on the fuzzers' seeds and on every input a
// fuzzer found a fault with: each seed is read and written back to the same bytes.
#include <filesystem>
#include <vector>

#include "Support.h"
#include "core/EscapedText.h"
#include "core/Replay.h"
#include "menu/HallOfFame.h"

namespace fs = std::filesystem;

namespace {

// As the fuzzers do: the bytes in a heap block of their exact size, so that AddressSanitizer
// sees a read past either end. Returns the text written back, or nothing when refused.
std::optional<std::string> readRecordBack(const std::string& bytes)
{
    const std::vector<char> exact(bytes.begin(), bytes.end());
    const RecordReading reading = readRecord(std::string_view(exact.data(), exact.size()));
    EXPECT_NE(reading.record.has_value(), !reading.refusal.empty());
    if (!reading.record)
        return std::nullopt;
    std::string written = recordHeader(reading.record->seed);
    for (const RecordEntry& entry : reading.record->entries)
        written += recordEntryText(entry);
    return written;
}

std::optional<std::string> readHallBack(const std::string& bytes)
{
    const std::vector<char> exact(bytes.begin(), bytes.end());
    const HallReading reading = readHall(std::string_view(exact.data(), exact.size()));
    EXPECT_NE(reading.entries.has_value(), !reading.refusal.empty());
    return reading.entries ? std::optional(hallText(*reading.entries)) : std::nullopt;
}

template <typename ReadBack>
std::size_t feedFolder(const fs::path& inputs, bool mustRead, ReadBack readBack)
{
    std::size_t count = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(inputs)) {
        SCOPED_TRACE(entry.path());
        const std::string bytes = readFile(entry.path());
        const std::optional<std::string> back = readBack(bytes);
        if (mustRead) {
            EXPECT_EQ(back.value_or("(refused)"), bytes);
        }
        ++count;
    }
    return count;
}

TEST(RecordFile, EverySeedReadsBackToTheSameBytesAndEveryFaultIsHandled)
{
    EXPECT_GE(feedFolder(fuzzFolder / "record-corpus", true, readRecordBack), 3U);
    EXPECT_GE(feedFolder(fuzzFolder / "record-regressions", false, readRecordBack), 1U);
    EXPECT_GE(feedFolder(fuzzFolder / "hall-corpus", true, readHallBack), 2U);
    EXPECT_GE(feedFolder(fuzzFolder / "hall-regressions", false, readHallBack), 1U);
}

// Every byte survives a record's line: escaped where it would end or break the line.
TEST(RecordFile, EveryByteComesBackThroughAnEntry)
{
    std::string all;
    for (int byte = 0; byte < 256; ++byte)
        all += static_cast<char>(byte);
    const std::string line = recordEntryText({RecordKind::Load, 0, all});
    EXPECT_EQ(line.find('\n'), line.size() - 1);
    EXPECT_EQ(line.find('\r'), std::string::npos);
    const RecordReading reading = readRecord(recordHeader(0) + line);
    ASSERT_TRUE(reading.record) << reading.refusal;
    ASSERT_EQ(reading.record->entries.size(), 1U);
    EXPECT_EQ(reading.record->entries[0].text, all);
    EXPECT_EQ(unescapedText("\\x4"), std::nullopt);
    EXPECT_EQ(unescapedText("a\\"), std::nullopt);
    EXPECT_EQ(unescapedText("\\xg0"), std::nullopt);
}

} // namespace
