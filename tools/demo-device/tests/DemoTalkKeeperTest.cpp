// The program's talk service: the client's audio frames (both framings,
// split, among stray bytes, with a bad length) decoded into one WAV file
// per session; the G.711 decoders against the device's own A-law coder.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/demo-device/DemoDevice.h"
#include "tools/demo-device/DemoTalkKeeper.h"
#include "tools/testsupport/TestSupport.h"

namespace talvo::demo {
namespace {

// Gives the low bytes of v, least significant first: le(8000, 4) is 40 1F 00 00. Bits above the
// requested bytes are dropped, so a payload over 65535 bytes would not fit the two-byte size field
// of oldFrame.
std::string le(uint32_t v, int bytes)
{
    std::string s;
    for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

std::string oldFrame(uint8_t codec, const std::string& payload)
{
    // The explicit length 4 keeps the leading zero bytes; built from the bare literal, the string
    // would end before the first of them. The payload starts at offset 8.
    return std::string("\x00\x00\x01\xF0", 4) + static_cast<char>(codec) + '\x02' +
           le(static_cast<uint32_t>(payload.size()), 2) + payload;
}

std::string qxavFrame(uint8_t type, const std::string& payload, uint32_t total = 0)
{
    // The total counts 28 header bytes, the payload and 8 trailer bytes, so an 80-byte payload
    // gives 116. A caller passes a non-zero total only to put a false length in the frame.
    if (total == 0) total = static_cast<uint32_t>(payload.size() + 36);
    std::string h = "QXAV";
    h += '\xF0';
    h += std::string(3, '\0');
    h += le(1, 4) + le(total, 4) + std::string(4, '\0') + le(0, 2);
    h += '\x04';
    h += '\0';
    h += '\x83';
    h += '\x01';
    h += static_cast<char>(type);
    h += '\x02';
    return h + payload + "qxav" + le(total, 4);
}

std::vector<int16_t> wavSamples(const std::string& wav)
{
    std::vector<int16_t> out;
    // Samples start after the 44-byte WAV header, and an odd last byte is ignored. Both bytes are
    // widened as unsigned, since a negative low byte would otherwise overwrite the high one.
    for (std::size_t i = 44; i + 1 < wav.size(); i += 2)
        out.push_back(static_cast<int16_t>(static_cast<uint8_t>(wav[i]) | (static_cast<uint8_t>(wav[i + 1]) << 8)));
    return out;
}

TEST(DemoTalkKeeperTest, DecodersUndoTheCoder)
{
    // The loop variable is an int because an int16_t would wrap near 32767 and never end the loop.
    for (int v = -32768; v <= 32767; v += 97) {
        const auto x = static_cast<int16_t>(v);
        // A-law keeps 4 bits of mantissa: the error stays within 1/16 of the value plus the smallest step.
        EXPECT_LE(std::abs(alawToLinear(linearToAlaw(x)) - v), std::abs(v) / 16 + 16) << v;
    }
    // Mu-law codes are stored inverted: 0xFF is zero, while 0x80 and 0x00 are the largest positive
    // and negative values.
    EXPECT_EQ(ulawToLinear(0xFF), 0);
    EXPECT_EQ(ulawToLinear(0x80), 32124);
    EXPECT_EQ(ulawToLinear(0x00), -32124);
}

TEST(DemoTalkKeeperTest, FramesBecomeOneWavPerSession)
{
    const std::string alaw = alawTone(80);
    std::vector<int16_t> tone;
    // The expected samples come from the decoder itself, so the A-law frame and the PCM frame made
    // from them must leave identical samples in the file.
    for (char c : alaw) tone.push_back(alawToLinear(static_cast<uint8_t>(c)));
    std::string pcm;
    for (int16_t s : tone) pcm += le(static_cast<uint16_t>(s), 2);
    const std::string both = oldFrame(14, alaw) + qxavFrame(7, pcm);

    // Each case feeds its pieces in order within one session. In the split case the first cut, at
    // 5, falls inside the 8-byte header of the old frame. In the bad-length case the total of 3 is
    // smaller than the header alone, and the good frame after the stray bytes must still be found.
    struct Case {
        const char* name;
        std::vector<std::string> pieces;
        std::size_t tones;   // copies of the tone kept
        // Mu-law 0xFF decodes to zero, so 80 such bytes must give 80 zero samples, and the frame
        // with coding 99 must add nothing.
        std::size_t silent;  // zero samples after them
    } cases[] = {
        {"old A-law then QXAV PCM", {both}, 2, 0},
        {"split inside headers and payloads",
         {both.substr(0, 5), both.substr(5, 40), both.substr(45, 100), both.substr(145)}, 2, 0},
        {"stray bytes and a bad length skipped", {"junk" + qxavFrame(14, alaw, 3) + "QX" + oldFrame(14, alaw)}, 1, 0},
        {"QXAV mu-law silence, an unknown coding dropped", {qxavFrame(22, std::string(80, '\xFF')) + oldFrame(99, alaw)},
         0, 80},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        talvo::test::TempDir dir("talk-keeper");
        TalkKeeper keeper(dir.path());
        keeper.talkStarted(true);
        for (const auto& piece : c.pieces) keeper.audioIn(piece);
        keeper.talkStarted(false);
        // This has to be an ASSERT, as the next lines index the list.
        ASSERT_EQ(keeper.files().size(), 1u);
        EXPECT_EQ(keeper.files()[0], dir.file("talk-1.wav"));
        const std::string wav = talvo::test::readFile(keeper.files()[0]);
        ASSERT_GE(wav.size(), 44u);
        EXPECT_EQ(wav.substr(0, 4), "RIFF");
        EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
        // Offsets in the WAV header: channels at 22, sample rate at 24, bits per sample at 34,
        // data size at 40.
        EXPECT_EQ(wav.substr(22, 2), le(1, 2)) << "mono";
        EXPECT_EQ(wav.substr(24, 4), le(8000, 4));
        EXPECT_EQ(wav.substr(34, 2), le(16, 2));
        std::vector<int16_t> want;
        for (std::size_t i = 0; i < c.tones; ++i) want.insert(want.end(), tone.begin(), tone.end());
        want.resize(want.size() + c.silent, 0);
        EXPECT_EQ(wavSamples(wav), want);
        // The data size is in bytes, two per sample: 80 samples are stored as 160.
        EXPECT_EQ(wav.substr(40, 4), le(static_cast<uint32_t>(want.size() * 2), 4));
        // A second session gets a file of its own; a session without sound gets none.
        keeper.audioIn(oldFrame(14, alaw));
        // The frame before this start arrived while no session was announced. That frame and the
        // empty session together must add exactly one file.
        keeper.talkStarted(true);
        keeper.talkStarted(false);
        EXPECT_EQ(keeper.files().size(), 2u);
        EXPECT_EQ(keeper.error(), "");
    }
}

TEST(DemoTalkKeeperTest, FormatListNamesOneAlawRecord)
{
    const std::string list = talkFormatList();
    // Checked first because the offsets below depend on it: 32 bytes of head, then one 72-byte
    // record. Offset 36 is therefore byte 4 of the record.
    ASSERT_EQ(list.size(), 32u + 72u);
    EXPECT_EQ(list[0], 1);
    EXPECT_EQ(list[32], 2);
    EXPECT_EQ(list[34], 16);
    EXPECT_EQ(list.substr(36, 4), le(8000, 4));
}

}  // namespace
}  // namespace talvo::demo
