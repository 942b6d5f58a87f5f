// A game's record in a link, as the web page shares one: decoded strictly, inflated within the
// page's limit, read as a record; and `ombrix --replay LINK` plays it as it plays the file.
#include <algorithm>
#include <filesystem>
#include <zlib.h>

#include "Support.h"
#include "core/Replay.h"
#include "core/ShareLink.h"
#include "support/CommandRun.h"

namespace fs = std::filesystem;

namespace {

// Raw deflate, as the browser's CompressionStream('deflate-raw') writes it.
std::string deflated(std::string_view text)
{
    // Zeroed, so that zlib finds null allocator pointers and uses its own allocation functions.
    z_stream stream{};
    // The negative window size asks for raw deflate, with no zlib header before the data and no
    // checksum after it.
    EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // An upper bound for the deflated size, so that the one call with Z_FINISH below has room to
    // reach the end of the stream.
    std::string out(deflateBound(&stream, static_cast<uLong>(text.size())), '\0');
    // zlib's input pointer is not const by default, but deflate only reads through it.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    // Cuts off the unused part of the bound; left in place, its zero bytes would go into the link
    // as bytes after the stream's end.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// Without padding, as the page writes it.
std::string base64url(std::string_view bytes)
{
    constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    // Only the lowest `held` bits are still to be written. Older ones stay above them until they
    // are shifted out, and the mask with 0x3F keeps them out of the letters.
    std::uint32_t bits = 0;
    int held = 0;
    for (const char c : bytes) {
        // Without the cast a negative char would be sign-extended, and its ones would overwrite
        // the bits still held.
        bits = (bits << 8) | static_cast<unsigned char>(c);
        held += 8;
        while (held >= 6) {
            held -= 6;
            out += alphabet[(bits >> held) & 0x3F];
        }
    }
    // One or two bytes over leave 2 or 4 bits, filled up with zeros on the right. The single byte
    // 0x41 gives 010000 and then 01, which becomes 010000: "QQ".
    if (held > 0)
        out += alphabet[(bits << (6 - held)) & 0x3F];
    return out;
}

std::string linkTo(std::string_view text) { return "https://example.org/ombrix/#record=" + base64url(deflated(text)); }

// A record of exactly `size` bytes: a header, then lines of one long typed line each.
std::string recordOfSize(std::size_t size)
{
    // The size asked for must be at least that of this beginning, which is returned whole even
    // when it is longer.
    std::string text = recordHeader(4) + "line 0 \n";
    const std::string entry = "line 0 ";
    while (text.size() < size) {
        const std::size_t room = size - text.size();
        // Seven characters of entry and the line's end are set aside, and the rest is filled with
        // at most 1000 x. With 500 bytes to go that is 492 x, and 7 + 492 + 1 = 500; with 2000 to
        // go the line takes 1008 and the loop goes on.
        const std::size_t words = std::min<std::size_t>(room > entry.size() + 1 ? room - entry.size() - 1 : 0, 1000);
        // With 8 bytes or fewer to go there is no x, and the entry itself is cut to fit: 5 bytes
        // become "line" and the line's end. So the last line always lands on the exact size.
        text += entry.substr(0, room - words - 1) + std::string(words, 'x') + "\n";
    }
    return text;
}

// The tests below rely on its seed, its four entries and "Ann" as the second. A line added to it
// is the eighth, after three lines of header and these four.
const std::string aRecord = recordHeader(42) + "line 0 \nline 900 Ann\nline 1500 \nline 2000 n\n";

TEST(ShareLink, TellsALinkFromAFileName)
{
    EXPECT_TRUE(looksLikeShareLink("https://host/path/#record=abc"));
    EXPECT_TRUE(looksLikeShareLink("#record=abc"));
    EXPECT_TRUE(looksLikeShareLink("record=abc"));
    EXPECT_FALSE(looksLikeShareLink("game.rec"));
    // "record=" counts only at the very start or right after a '#', so a file name may hold it
    // elsewhere.
    EXPECT_FALSE(looksLikeShareLink("my record=1.rec"));
    EXPECT_FALSE(looksLikeShareLink("https://host/path/#seed=4"));
}

TEST(ShareLink, ReadsAGoodLinkAndRefusesEveryDamagedOne)
{
    const std::string encoded = base64url(deflated(aRecord));
    // Cut before it is encoded, so the base64url stays well formed and only the inflating can
    // fail.
    const std::string cut = base64url(deflated(aRecord).substr(0, deflated(aRecord).size() - 3));
    const std::string zeros = deflated(std::string(std::size_t{1} << 20, '\0'));
    // As large as a link gets, and a thousand times that inflated.
    const std::string bomb = deflated(std::string(std::size_t{60} << 20, '\0'));
    // A refusal is matched as a part of the message. "One letter too many" has 4n + 1 letters, and
    // a lone letter's 6 bits make no byte. "Bits left over" ends in "AB": 12 bits, one byte and
    // 0001, where an encoder leaves only zeros. The 'A' case has 65536 / 3 * 4 + 8 = 87388
    // letters, or 65541 bytes; zeros are no valid deflate stream, so "too large" shows that the
    // size is judged before inflating.
    const struct {
        std::string_view what;
        std::string link;
        std::string_view refusal; // empty: read, as aRecord
    } cases[] = {
        {"the page's whole link", "https://example.org/ombrix/#record=" + encoded, ""},
        {"its part after #", "#record=" + encoded, ""},
        {"that part without its #", "record=" + encoded, ""},
        {"padded", "#record=" + encoded + std::string((4 - encoded.size() % 4) % 4, '='), ""},
        {"exactly the limit", "#record=" + base64url(deflated(recordOfSize(largestLinkedRecord))), ""},
        {"no record in it", "https://example.org/ombrix/#seed=4", "not a link to a record"},
        {"empty", "#record=", "deflated data is damaged"},
        {"base64's own letters", "#record=" + encoded + "+/", "a damaged link: its record is not in base64url"},
        {"a space in it", "#record=" + encoded.substr(0, 8) + " " + encoded.substr(8), "not in base64url"},
        {"padding in the middle", "#record=" + encoded.substr(0, 6) + "==" + encoded.substr(6), "not in base64url"},
        {"one letter too many", "#record=" + encoded.substr(0, encoded.size() / 4 * 4) + "A", "not in base64url"},
        {"bits left over", "#record=" + encoded.substr(0, encoded.size() / 4 * 4) + "AB", "not in base64url"},
        {"truncated deflate", "#record=" + cut, "its record's deflated data is damaged or cut short"},
        {"no deflate at all", "#record=" + base64url(aRecord), "deflated data is damaged"},
        {"bytes after its end", "#record=" + base64url(deflated(aRecord) + "x"), "deflated data is damaged"},
        {"a byte over the limit", "#record=" + base64url(deflated(recordOfSize(largestLinkedRecord + 1))),
         "too large for a record in a link (over 65536 bytes)"},
        {"1 MiB of zeros in a few KiB", "#record=" + base64url(zeros), "too large"},
        {"60 MiB of zeros in 60 KiB", "#record=" + base64url(bomb), "too large"},
        {"over the limit before inflating", "#record=" + std::string(largestLinkedRecord / 3 * 4 + 8, 'A'),
         "too large"},
        {"foreign text", linkTo("<html>a page</html>\n"), "not an ombrix record"},
        {"a record of another game", linkTo("ombrix record 1\ngame 0.1\nseed 9\n"), "not made by this game"},
        {"a damaged record", linkTo(aRecord + "line 5000 \\q\n"), "line 8: a malformed escape"},
    };
    // These three hold the cases to their purpose: both streams are themselves below the limit, so
    // only a check made while inflating can refuse them as too large.
    ASSERT_LT(zeros.size(), 4096U) << "a small link that inflates far past the limit";
    ASSERT_GT(bomb.size(), largestLinkedRecord * 9 / 10) << "a link near the limit";
    ASSERT_LT(bomb.size(), largestLinkedRecord);
    for (const auto& c : cases) {
        const RecordReading reading = readShareLink(c.link);
        if (c.refusal.empty()) {
            // An assertion that stops the test, since the lines below look into the record.
            ASSERT_TRUE(reading.record) << c.what << ": " << reading.refusal;
            // That record is the one filled up with x, which has another seed and other entries.
            if (c.what != "exactly the limit") {
                EXPECT_EQ(reading.record->seed, 42U) << c.what;
                ASSERT_EQ(reading.record->entries.size(), 4U) << c.what;
                EXPECT_EQ(reading.record->entries[1].text, "Ann") << c.what;
            }
        } else {
            EXPECT_FALSE(reading.record) << c.what;
            EXPECT_NE(reading.refusal.find(c.refusal), std::string::npos) << c.what << ": " << reading.refusal;
            // The program prints a refusal as one line on standard error, so it must not hold a
            // line end itself.
            EXPECT_EQ(reading.refusal.find('\n'), std::string::npos) << c.what;
        }
    }
}

// Gives each test an empty folder of its own, removed again even when an assertion has ended the
// test early.
class ShareLinkProgram : public ::testing::Test {
protected:
    void SetUp() override { folder = makeTemporaryFolder("ombrix-share"); }
    void TearDown() override { fs::remove_all(folder); }
    std::string path(std::string_view name) const { return (folder / name).string(); }
    fs::path folder;
};

// The link of a recorded game plays at once as its file does, byte for byte, whole or its part
// after the '#'; and a file whose name looks like a link is still read as the file.
TEST_F(ShareLinkProgram, ReplaysALinkAsItsRecordFile)
{
    const std::string typed = lines({"", "Ann", "", "n", "e", "e", "p", "", "i", "", "m", "x", "", ""});
    // The fixed seed makes the recorded game the same on every run of the test.
    const CommandRun played = runCommand({"--seed", "7", "--record", path("game.rec")}, typed);
    ASSERT_EQ(played.status, 0) << played.err;
    const std::string record = readFile(folder / "game.rec");
    // Nothing is typed here: the answers have to come from the record.
    const CommandRun fromFile = runCommand({"--replay", path("game.rec"), "--speed", "0"});
    ASSERT_EQ(fromFile.status, 0) << fromFile.err;
    // Compared inside EXPECT_TRUE or ASSERT_TRUE, so that a failure does not print two whole
    // games.
    ASSERT_TRUE(fromFile.out == played.out);
    const std::string link = linkTo(record);
    // The whole link, then from its '#' on, then from "record=" on.
    for (const std::string& given : {link, link.substr(link.find('#')), link.substr(link.find('#') + 1)}) {
        const CommandRun fromLink = runCommand({"--replay", given, "--speed", "0"});
        EXPECT_EQ(fromLink.status, 0) << given.substr(0, 40) << ": " << fromLink.err;
        EXPECT_EQ(fromLink.err, "");
        EXPECT_TRUE(fromLink.out == fromFile.out) << given.substr(0, 40) << " replays otherwise than its file";
    }

    // Read as a link, AAAA would be three zero bytes and no record, so a game that plays can only
    // come from the file.
    const fs::path named = folder / "game#record=AAAA";
    fs::copy_file(folder / "game.rec", named);
    const CommandRun fromNamed = runCommand({"--replay", named.string(), "--speed", "0"});
    EXPECT_EQ(fromNamed.status, 0) << fromNamed.err;
    EXPECT_TRUE(fromNamed.out == fromFile.out) << "a file named with #record= is read as the file";
    // The same name with other contents: the refusal must now be about the file's text, with no
    // word of a damaged link.
    writeFile(named, "not a record\n");
    const CommandRun damagedNamed = runCommand({"--replay", named.string(), "--speed", "0"});
    EXPECT_EQ(damagedNamed.status, 2);
    EXPECT_EQ(damagedNamed.err, "ombrix: cannot replay " + named.string() + ": not an ombrix record\n");
}

// Refused before anything is played: status 2, one line, nothing written, no file made.
TEST_F(ShareLinkProgram, RefusesADamagedOrOversizedLink)
{
    const std::string encoded = base64url(deflated(aRecord));
    // Here each problem has to stand right after the repeated link, as the beginning of the
    // message's last part, not just somewhere in it.
    const struct {
        std::string_view what;
        std::string link;
        std::string_view problem;
    } cases[] = {
        {"bad base64", "#record=" + encoded + "*", "a damaged link: its record is not in base64url"},
        {"truncated deflate", "#record=" + base64url(deflated(aRecord).substr(0, 20)), "a damaged link: its record's"},
        {"over the limit", linkTo(recordOfSize(largestLinkedRecord + 100)), "too large for a record in a link"},
        {"1 MiB of zeros", "record=" + base64url(deflated(std::string(std::size_t{1} << 20, '\0'))), "too large"},
        {"foreign", linkTo("GIF89a\n"), "not an ombrix record"},
    };
    for (const auto& c : cases) {
        const CommandRun run = runCommand({"--replay", c.link, "--speed", "0"});
        EXPECT_EQ(run.status, 2) << c.what;
        EXPECT_EQ(run.out, "") << c.what;
        // The link is repeated whole, however long it is; only the failure message of the test is
        // cut to 200 characters.
        EXPECT_TRUE(run.err.starts_with("ombrix: cannot replay " + c.link + ": " + std::string(c.problem)))
            << c.what << ": " << run.err.substr(0, 200);
        EXPECT_EQ(std::ranges::count(run.err, '\n'), 1) << c.what;
    }
    EXPECT_TRUE(fs::is_empty(folder)) << "a refused link makes no file";
}

} // namespace
