/*
 * Indexes a generated WAV file through a file parser handle, then reads the indexed frames back
 * and compares their bodies with the file's own bytes.
 */
#include <gtest/gtest.h>

#include <string>

#include "media/streamparser/StreamParser.h"
#include "media/streamparser/tests/FileTestHelpers.h"
#include "tools/testsupport/TestSupport.h"

using namespace filetest;

TEST(WavFile, IndexedThroughItsStreamReader)
{
    const std::string path = talvo::test::mediaFixture(
        "fc_pcm.wav", "-f lavfi -i sine=frequency=440:sample_rate=8000 -t 2 -c:a pcm_s16le -f wav");
    if (path.empty()) {
        GTEST_SKIP();
    }
    const std::string bytes = talvo::test::readFile(path);
    const size_t data = bytes.find("data");
    ASSERT_NE(data, std::string::npos);
    Indexer ix;
    SP_HANDLE h = SP_CreateFileParser(path.c_str(), &Indexer::callback, &ix);
    ASSERT_NE(h, nullptr);
    // The callback fills ix.entries, so the entries are read only after this wait succeeds.
    ASSERT_TRUE(ix.wait());
    ASSERT_FALSE(ix.entries.empty());
    // The frames cover the data chunk in order; each reads back as indexed.
    size_t total = 0;
    for (const auto& e : ix.entries) {
        EXPECT_EQ(e.frame.nType, 2);
        EXPECT_EQ(e.frame.nSamplesPerSec, 8000);
        SP_FRAME_INFO f;
        const Bytes back = readBack(h, e, &f);
        ASSERT_NE(f.pFrameBody, nullptr);
        const std::string body(reinterpret_cast<const char*>(f.pFrameBody), f.nFrameBodyLength);
        // nBodyOffset counts from the start of the file, not of the data chunk, since bytes holds
        // the whole file.
        EXPECT_EQ(body, bytes.substr(static_cast<size_t>(e.index.nBodyOffset), f.nFrameBodyLength));
        total += f.nFrameBodyLength;
    }
    // Two seconds of 8000 mono samples at 2 bytes each give 32000 bytes, so a dropped tail or a
    // header counted as audio changes the sum.
    EXPECT_EQ(total, 2u * 8000 * 2);
    EXPECT_EQ(SP_Destroy(h), 0);
}
