// The picture configuration names of the fixed-name converter: "Encode",
// "VideoColor", "VideoInOptions" and "VideoStandard".
#include "netsdk/include/qxnetsdk_config_blocks.h"
#include "netsdk/include/qxnetsdk_config_fix.h"
#include "netsdk/requests/tests/ConfigFixTestUtil.h"

using namespace fixtest;

namespace {

// Sets the value and its scale flag together, because the value means nothing alone: with flag 1 a
// 5 packs as quality 5 of 100, while with flag 0 a 60 packs as level 4 of 6.
void setQuality(STREAM_ENC_OPT& s, int quality, int percentScale)
{
    s.byImageQlty = static_cast<uint8_t>(quality);
    s.byImageQltyType = static_cast<uint8_t>(percentScale);
}

// Builds the block most of the tests start from. It is zeroed first and only the first main stream
// and the first snapshot stream are filled, so the other streams show how code 0 packs, for
// example as "MPEG4" for the compression. Changing a value here moves the expectations of several
// tests below.
QX_ENCODE_BLOCK sampleBlock()
{
    QX_ENCODE_BLOCK b{};
    STREAM_ENC_OPT& main = b.stChannel.stMainVideoEncOpt[0];
    main.byVideoEnable = 1;
    main.byEncodeMode = 7;
    main.byImageSize = 3;
    main.byBitRateControl = 1;
    setQuality(main, 5, 1);
    main.wLimitStream = 2048;
    main.byFramesPerSec = 25;
    main.bIFrameInterval = 50;
    main.bH264ProfileRank = 4;
    main.byAudioEnable = 1;
    main.wFormatTag = 4;
    main.nSamplesPerSec = 8000;
    main.wBitsPerSample = 16;
    STREAM_ENC_OPT& snap = b.stSnap.stSnapEncOpt[0];
    snap.byEncodeMode = 5;
    snap.byImageSize = 0;
    setQuality(snap, 60, 0);
    // A negative rate counts seconds per picture, so -4 stands for one picture every four seconds
    // and packs as 0.25. The cast keeps the sign in the unsigned byte, as 252.
    snap.byFramesPerSec = static_cast<uint8_t>(-4);
    b.stSnap.bSnapEnable = 1;
    return b;
}

// Packs the block in its binary form. The default standard 0 is PAL and 1 is NTSC, which decides
// the picture size a size code turns into. A smaller length makes the converter see a truncated
// buffer.
Packed packEncode(const QX_ENCODE_BLOCK& b, int standard = 0, int length = sizeof(QX_ENCODE_BLOCK))
{
    return packBytes("Encode", &b, length, 0, nullptr, standard);
}

// Writes a table into an existing block, so the caller's starting values matter: most fields the
// table does not name keep what they held. It goes through a Request because the video standard
// has to travel with the call. Returns 1 on success and -1 when the buffer is too short.
int parseEncode(const std::string& table, QX_ENCODE_BLOCK& b, int standard = 0, int length = sizeof(QX_ENCODE_BLOCK))
{
    Request r;
    r.name = "Encode";
    r.standard = standard;
    return parseWith(r, table, &b, length);
}

}  // namespace

TEST(ConfigFixMediaTest, EncodeStreamsAndSnapshots)
{
    const QX_ENCODE_BLOCK b = sampleBlock();
    const Packed p = packEncode(b, 1);
    ASSERT_TRUE(p.result);
    const Value& main = p.table["MainFormat"][0];
    // The comparison takes in the whole object, so an additional or lost member fails as well as a
    // wrong value. Size code 3 gives 352x240 because the block is packed with standard 1.
    EXPECT_EQ(main, reqtest::parse(R"({"VideoEnable":true,"QualityRange":100,"AudioEnable":true,
        "Video":{"Compression":"H.264","Width":352,"Height":240,"BitRateControl":"VBR","Quality":5,"GOP":50,
                 "BitRate":2048,"FPS":25,"Profile":"High"},
        "Audio":{"Compression":"AAC","Frequency":8000,"Depth":16}})"));
    // All three main streams are packed, although the sample fills just the first.
    EXPECT_EQ(p.table["MainFormat"].size(), 3u);
    EXPECT_EQ(p.table["ExtraFormat"][2]["Video"]["Compression"].asString(), "MPEG4");
    EXPECT_FALSE(p.table["ExtraFormat"][2]["Video"].isMember("Profile"));
    const Value& snap = p.table["SnapFormat"][0]["Video"];
    // The stored 60 with scale flag 0 comes out as step 4 of 6, unlike the main stream's 5, which
    // passes through unscaled with a range of 100.
    EXPECT_EQ(snap["Quality"].asInt(), 4);
    EXPECT_EQ(snap["QualityRange"].asInt(), 6);
    EXPECT_DOUBLE_EQ(snap["FPS"].asDouble(), 0.25);
    EXPECT_EQ(snap["Compression"].asString(), "MJPG");
    EXPECT_EQ(snap["Height"].asInt(), 480);
    EXPECT_TRUE(p.table["SnapFormat"][0]["SnapEnable"].asBool());

    // The whole table goes back unchanged.
    QX_ENCODE_BLOCK back = b;
    // The standard must be the one used for packing, or 352x240 would find no size code. Starting
    // from a copy of the block, the call has to turn 0.25 back into -4 and step 4 back into 60 to
    // leave it unchanged.
    ASSERT_EQ(parseEncode(textOf(p.table), back, 1), 1);
    EXPECT_TRUE(sameBytes(back, b));
}

TEST(ConfigFixMediaTest, EncodeUnknownNamesStoreTheirNoneCodes)
{
    // The same block goes through every call of this test, so each expectation builds on what the
    // earlier calls stored.
    QX_ENCODE_BLOCK b = sampleBlock();
    ASSERT_EQ(parseEncode(R"({"MainFormat":[{"Video":{"Quality":3,"Compression":"h.264x","Profile":"Top",
                                                    "BitRateControl":"ABR","Width":999,"Height":1}}],
                             "ExtraFormat":[{"Video":{"Profile":"high","Compression":"mjpg"}}]})",
                          b),
              1);
    // A reference into the block, so the checks after each later parse see the new values without
    // fetching the stream again.
    const STREAM_ENC_OPT& main = b.stChannel.stMainVideoEncOpt[0];
    EXPECT_EQ(main.byImageQlty, 3);
    EXPECT_EQ(main.byImageQltyType, 1);
    // Names that match nothing store 255, a size without a code 0.
    EXPECT_EQ(main.byEncodeMode, 255);
    EXPECT_EQ(main.bH264ProfileRank, 255);
    EXPECT_EQ(main.byBitRateControl, 255);
    EXPECT_EQ(main.byImageSize, 0);
    EXPECT_EQ(b.stChannel.stAssiVideoEncOpt[0].bH264ProfileRank, 0);  // extra streams take no profile
    // Video compression names match without regard to case, so "mjpg" finds code 5, but the whole
    // name has to match: "h.264x" above finds none.
    EXPECT_EQ(b.stChannel.stAssiVideoEncOpt[0].byEncodeMode, 5);
    EXPECT_EQ(b.stSnap.bSnapEnable, 0);  // no "SnapEnable": timed snapshots off

    ASSERT_EQ(parseEncode(R"({"MainFormat":[{"Video":{"Width":352,"Height":240,"Quality":300}}],
                             "SnapFormat":[{"SnapEnable":false}]})", b, 1), 1);
    EXPECT_EQ(main.byImageSize, 3);
    // 300 does not fit and is cut, not clamped: 300 - 256 = 44 is what remains. The scale flag
    // beside it must not be disturbed by the lost bits.
    EXPECT_EQ(main.byImageQlty, 300 & 0x7F);  // the field's seven bits
    EXPECT_EQ(main.byImageQltyType, 1);
    EXPECT_EQ(b.stSnap.bSnapEnable, 0);
    // The same size that gave code 3 under standard 1 is now looked up under standard 0. Finding
    // no code overwrites the 3 with 0 instead of keeping it.
    ASSERT_EQ(parseEncode(R"({"MainFormat":[{"Video":{"Width":352,"Height":240}}]})", b, 0), 1);
    EXPECT_EQ(main.byImageSize, 0);  // no such size under PAL
    // Audio names compare exactly; anything else is 0.
    ASSERT_EQ(parseEncode(R"({"MainFormat":[{"Audio":{"Compression":"AAC"}}]})", b), 1);
    EXPECT_EQ(main.wFormatTag, 4);
    ASSERT_EQ(parseEncode(R"({"MainFormat":[{"Audio":{"Compression":"aac"}}]})", b), 1);
    EXPECT_EQ(main.wFormatTag, 0);
    // A compression without a name reads back as the empty text.
    EXPECT_EQ(packEncode(b, 0, sizeof b).table["ExtraFormat"][0]["Video"]["Compression"].asString(), "MJPG");
    // 255 is the code an unknown name leaves behind, so a block that took one can still be packed.
    b.stChannel.stAssiVideoEncOpt[0].byEncodeMode = 255;
    EXPECT_EQ(packEncode(b, 0, sizeof b).table["ExtraFormat"][0]["Video"]["Compression"].asString(), "");
}

TEST(ConfigFixMediaTest, SnapshotRatesAndQualities)
{
    struct Case {
        const char* fps;
        int8_t stored;
    };
    // Rates are kept as text to be spliced into the JSON unchanged. Rates of 1 and above lose
    // their fraction, 12.9 to 12, and stop at 127. Rates between 0 and 1 become the negated whole
    // seconds per picture: 0.3 gives 3.33 and so -3, while 0.001 gives 1000 and stops at -128.
    // Zero and negative rates store 0.
    for (const Case& c : {Case{"0.25", -4}, Case{"0.3", -3}, Case{"0", 0}, Case{"-2", 0}, Case{"12.9", 12},
                          Case{"200", 127}, Case{"0.001", -128}}) {
        QX_ENCODE_BLOCK b = sampleBlock();
        ASSERT_EQ(parseEncode(std::string(R"({"SnapFormat":[{"Video":{"FPS":)") + c.fps + "}}]}", b), 1);
        EXPECT_EQ(static_cast<int8_t>(b.stSnap.stSnapEncOpt[0].byFramesPerSec), c.stored) << c.fps;
    }
    QX_ENCODE_BLOCK b = sampleBlock();
    // The sample's snapshot holds 60 with scale flag 0, so step 2 is converted to that scale and
    // stored as 30.
    ASSERT_EQ(parseEncode(R"({"SnapFormat":[{"Video":{"Quality":2}}]})", b), 1);
    EXPECT_EQ(b.stSnap.stSnapEncOpt[0].byImageQlty, 30);
    // 9 lies outside the six steps, so the 30 from the call before stays.
    ASSERT_EQ(parseEncode(R"({"SnapFormat":[{"Video":{"Quality":9}}]})", b), 1);
    EXPECT_EQ(b.stSnap.stSnapEncOpt[0].byImageQlty, 30);
    // With 7 stored beforehand, the same step 2 is stored as a plain 2 instead of 30: the value
    // already in the record decides how a step is written.
    setQuality(b.stSnap.stSnapEncOpt[0], 7, 0);
    ASSERT_EQ(parseEncode(R"({"SnapFormat":[{"Video":{"Quality":2}}]})", b), 1);
    EXPECT_EQ(b.stSnap.stSnapEncOpt[0].byImageQlty, 2);
}

TEST(ConfigFixMediaTest, EncodeBufferLengths)
{
    QX_ENCODE_BLOCK b = sampleBlock();
    // A length equal to the channel part alone is still too short for packing even the streams.
    EXPECT_FALSE(packEncode(b, 0, sizeof(QXDEV_CHANNEL_CFG)).result);
    // Eight bytes more are enough for the channel part but not for the snapshot part. The call
    // reports failure, yet the streams it could read are in the table.
    const Packed partial = packEncode(b, 0, sizeof(QXDEV_CHANNEL_CFG) + 8);
    EXPECT_FALSE(partial.result);
    EXPECT_EQ(partial.table["MainFormat"].size(), 3u);
    EXPECT_FALSE(partial.table.isMember("SnapFormat"));
    // At this length nothing is written: the main stream keeps its enable flag of 1.
    EXPECT_EQ(parseEncode(R"({"MainFormat":[{"VideoEnable":false}]})", b, 0, sizeof(QXDEV_CHANNEL_CFG)), -1);
    EXPECT_EQ(b.stChannel.stMainVideoEncOpt[0].byVideoEnable, 1);
    // At this length a failed call has still changed the block. The main stream is switched off
    // before the snapshot part turns out not to fit, so -1 does not mean that the buffer is
    // untouched.
    EXPECT_EQ(parseEncode(R"({"MainFormat":[{"VideoEnable":false}],"SnapFormat":[{"SnapEnable":false}]})", b, 0,
                          sizeof(QXDEV_CHANNEL_CFG) + 8),
              -1);
    EXPECT_EQ(b.stChannel.stMainVideoEncOpt[0].byVideoEnable, 0);
    EXPECT_EQ(b.stSnap.bSnapEnable, 1);
}

TEST(ConfigFixMediaTest, EncodeTextDocument)
{
    const std::string doc = R"({"Encode":{"Audio":{"Format":"G711U"},
        "MainFormat":[{"VideoEn":1,"AudioEn":0,"Video":{"Compression":"H.264","Width":704,"FPS":25,"GOP":50}},{},{}],
        "ExtraFormat":[{"VideoEn":2,"Video":{"GOP":10}},{},{}],
        "SnapFormat":[{"Video":{"Width":704,"Height":576,"Quality":3,"FPS":-5}},{"Video":{"FPS":300}}]}})";
    // The length counts the terminating zero as part of the text.
    const Packed p = packBytes("Encode", doc.c_str(), static_cast<int>(doc.size() + 1));
    const Value table = packText("Encode", doc).table;
    EXPECT_FALSE(p.result);  // the same text read as a binary block is refused
    EXPECT_TRUE(table["MainFormat"][0]["VideoEnable"].asBool());
    EXPECT_FALSE(table["MainFormat"][0]["AudioEnable"].asBool());
    // The text says 2 here, and just 1 counts as enabled.
    EXPECT_FALSE(table["ExtraFormat"][0]["VideoEnable"].asBool());
    EXPECT_EQ(table["MainFormat"][0]["Video"]["Width"].asInt(), 704);
    // The document gives a width without a height, and none is made up from the standard. A
    // missing member and a null one both pass this check.
    EXPECT_TRUE(table["MainFormat"][0]["Video"]["Height"].isNull());
    EXPECT_EQ(table["MainFormat"][0]["QualityRange"].asInt(), 6);
    // The text has one audio format for the whole document, so it appears even in a stream whose
    // own object is empty.
    EXPECT_EQ(table["ExtraFormat"][2]["Audio"]["Compression"].asString(), "G.711Mu");
    EXPECT_DOUBLE_EQ(table["SnapFormat"][0]["Video"]["FPS"].asDouble(), 0.2);
    EXPECT_EQ(table["SnapFormat"][1]["Video"]["FPS"].asInt(), 300);  // the text's number as it is
    EXPECT_FALSE(table["SnapFormat"][0]["Video"].isMember("Compression"));

    // Writing back into the device's text.
    char buffer[2048];
    // The text is rewritten in place, so the buffer is made larger than the document to leave room
    // for it to grow.
    std::snprintf(buffer, sizeof buffer, "%s", doc.c_str());
    const std::string change = R"({"MainFormat":[{"VideoEnable":false,"Audio":{"Compression":"G.711A"},
        "Video":{"FPS":12.7,"GOP":30}}],"ExtraFormat":[{"Video":{"GOP":99,"BitRate":512}}],
        "SnapFormat":[{"Video":{"FPS":0.5,"Compression":"MJPG"}}]})";
    ASSERT_EQ(parseBytes("Encode", change, buffer, sizeof buffer, 0, QX_FIX_MODE_TEXT), 1);
    const Value written = reqtest::parse(buffer)["Encode"];
    // A compression given for one stream changes the document's shared format, and the spelling is
    // turned back from "G.711A" to "G711A".
    EXPECT_EQ(written["Audio"]["Format"].asString(), "G711A");
    EXPECT_EQ(written["MainFormat"][0]["VideoEn"].asInt(), 0);
    EXPECT_EQ(written["MainFormat"][0]["Video"]["FPS"].asInt(), 12);
    EXPECT_EQ(written["MainFormat"][0]["Video"]["GOP"].asInt(), 30);
    EXPECT_EQ(written["ExtraFormat"][0]["Video"]["GOP"].asInt(), 10);  // extra streams keep theirs
    // The document had no bit rate in this stream, so the member is added and not just replaced.
    EXPECT_EQ(written["ExtraFormat"][0]["Video"]["BitRate"].asInt(), 512);
    EXPECT_EQ(written["SnapFormat"][0]["Video"]["FPS"].asInt(), -2);
    EXPECT_FALSE(written["SnapFormat"][0]["Video"].isMember("Compression"));
    // The text's number is not the record's byte: rates past it are written as they are.
    for (const auto& [fps, stored] : {std::pair{"200", 200}, std::pair{"0.001", -1000}}) {
        // Each rate starts from the original document again, so the second result cannot come from
        // the first. 0.001 gives 1000 seconds per picture, written as -1000 where the record's
        // byte would stop at -128.
        std::snprintf(buffer, sizeof buffer, "%s", doc.c_str());
        ASSERT_EQ(parseBytes("Encode", std::string(R"({"SnapFormat":[{"Video":{"FPS":)") + fps + "}}]}", buffer,
                             sizeof buffer, 0, QX_FIX_MODE_TEXT),
                  1);
        EXPECT_EQ(reqtest::parse(buffer)["Encode"]["SnapFormat"][0]["Video"]["FPS"].asInt(), stored) << fps;
    }

    // A change that does not fit leaves the text and still succeeds.
    char small[sizeof buffer];
    // Works on a copy so that the original stays for comparison. The text is the converter's own
    // last output, since the spaces and line breaks of the literal above could leave slack to
    // fill.
    std::memcpy(small, buffer, sizeof small);
    // Exactly the present text and its terminating zero, so replacing "H.264" with a longer name
    // has no room.
    const int fits = static_cast<int>(std::strlen(small) + 1);
    EXPECT_EQ(parseBytes("Encode", R"({"MainFormat":[{"Video":{"Compression":"a much longer compression name"}}]})",
                         small, fits, 0, QX_FIX_MODE_TEXT),
              1);
    EXPECT_STREQ(small, buffer);
    // A text that cannot be parsed is an error, unlike a result that does not fit: the call gives
    // -1, and the buffer is left alone in both cases.
    char broken[] = "{not json";
    EXPECT_EQ(parseBytes("Encode", "{}", broken, sizeof broken, 0, QX_FIX_MODE_TEXT), -1);
    EXPECT_STREQ(broken, "{not json");
}

TEST(ConfigFixMediaTest, VideoColorSections)
{
    QXDEV_CHANNEL_CFG channel{};
    channel.stColorCfg[0].byBrightness = 50;
    // The enable value 5 packs as 1, so packing does not carry the stored number over. Reading "6"
    // further down stores 3, so the two directions are not mirror images.
    channel.stColorCfg[0].stSect = QX_TSECT{5, 1, 2, 3, 4, 5, 6};
    channel.stColorCfg[1].byHue = 9;
    const Packed p = pack("VideoColor", channel);
    EXPECT_EQ(p.table[0]["TimeSection"].asString(), "1 01:02:03-04:05:06");
    EXPECT_EQ(p.table[1]["TimeSection"].asString(), "0 00:00:00-00:00:00");
    EXPECT_EQ(p.table[0]["Brightness"].asInt(), 50);
    EXPECT_EQ(p.table[1]["Hue"].asInt(), 9);

    QXDEV_CHANNEL_CFG back = channel;
    // A bare object in place of the array is applied to the first section.
    ASSERT_EQ(parse("VideoColor", R"({"Contrast":7})", back), 1);
    EXPECT_EQ(back.stColorCfg[0].byContrast, 7);
    EXPECT_EQ(back.stColorCfg[0].stSect.bEnable, 5);  // no "TimeSection": the times stay
    // The array fills the sections in order. The third entry must not spill into the second
    // section, whose hue stays 1.
    ASSERT_EQ(parse("VideoColor", R"([{"TimeSection":"6 00:00:00-23:59:59"},{"Hue":1},{"Hue":2}])", back), 1);
    EXPECT_EQ(back.stColorCfg[0].stSect.bEnable, 3);  // the record schedule's reading: 6 reordered is 3
    EXPECT_EQ(back.stColorCfg[0].stSect.iEndHour, 23);
    EXPECT_EQ(back.stColorCfg[1].byHue, 1);

    char doc[256] = R"({"Encode":{"VideoColor":{"Brightness":40,"Hue":3}}})";
    EXPECT_FALSE(packBytes("VideoColor", doc, sizeof doc).result);
    // The text holds a single object, which comes out as an array of one with just the members the
    // text has. No time section is invented for it.
    EXPECT_EQ(packText("VideoColor", doc).table, reqtest::parse(R"([{"Brightness":40,"Hue":3}])"));
    // The new saturation is added to the document, while the time section is dropped because the
    // text form does not take one.
    ASSERT_EQ(parseBytes("VideoColor", R"([{"Saturation":11,"TimeSection":"x"}])", doc, sizeof doc, 0, QX_FIX_MODE_TEXT), 1);
    EXPECT_EQ(reqtest::parse(doc), reqtest::parse(R"({"Encode":{"VideoColor":{"Brightness":40,"Hue":3,"Saturation":11}}})"));
}

TEST(ConfigFixMediaTest, CameraOptions)
{
    // The values are chosen to show which fields keep their number: a flip of 2 packs as 2, a
    // mirror of 3 becomes true, and a white balance of 12, outside the list, packs as "Disable".
    __QXDEV_CAMERA_CFG cam{};
    cam.byFlip = 2;
    cam.byMirror = 3;
    cam.byWhiteBalance = 12;
    cam.bySignalFormat = 5;
    cam.fExposureValue1 = 0.5f;
    cam.stNightOptions.byWhiteBalance = 3;
    cam.stNightOptions.bySunsetHour = 19;
    cam.byFlashMode = 2;
    const Packed p = pack("VideoInOptions", cam);
    EXPECT_EQ(p.table["Flip"].asInt(), 2);
    EXPECT_TRUE(p.table["Mirror"].asBool());
    EXPECT_EQ(p.table["WhiteBalance"].asString(), "Disable");
    EXPECT_EQ(p.table["SignalFormat"].asString(), "1080sF");
    EXPECT_DOUBLE_EQ(p.table["ExposureValue1"].asDouble(), 0.5);
    EXPECT_EQ(p.table["NightOptions"]["WhiteBalance"].asString(), "Sunny");
    EXPECT_EQ(p.table["NightOptions"]["SunsetHour"].asInt(), 19);
    EXPECT_EQ(p.table["FlashControl"]["Mode"].asInt(), 2);

    // Reading is stricter than packing: a flip of 2 is stored as 1, and 3.9 loses its fraction.
    // The names that match nothing replace the 12 and the 5 set above with 0 instead of leaving
    // them.
    ASSERT_EQ(parse("VideoInOptions", R"({"Flip":2,"WhiteBalance":"sunny","SignalFormat":"1080SF",
                                          "ExternalSyncPhase":3.9,"NightOptions":{"WhiteBalance":"Night"},
                                          "ExposureValue2":1.25})", cam), 1);
    EXPECT_EQ(cam.byFlip, 1);
    EXPECT_EQ(cam.byWhiteBalance, 0);  // names outside the lists (compared exactly) store 0
    EXPECT_EQ(cam.bySignalFormat, 0);
    EXPECT_EQ(cam.byExternalSyncPhase, 3);
    EXPECT_EQ(cam.stNightOptions.byWhiteBalance, 7);
    EXPECT_FLOAT_EQ(cam.fExposureValue2, 1.25f);
    ASSERT_EQ(parse("VideoInOptions", R"({"WhiteBalance":"Sunny","SignalFormat":"BT656"})", cam), 1);
    EXPECT_EQ(cam.byWhiteBalance, 3);
    EXPECT_EQ(cam.bySignalFormat, 1);
}

TEST(ConfigFixMediaTest, VideoStandard)
{
    uint32_t standard = 1;
    EXPECT_EQ(pack("VideoStandard", standard).table.asString(), "NTSC");
    // A standard without a name is no failure: the table is null and the result still true.
    standard = 2;
    const Packed none = pack("VideoStandard", standard);
    EXPECT_TRUE(none.result);
    EXPECT_TRUE(none.table.isNull());
    // Names match without regard to case, and the 2 left from above is replaced by 1.
    EXPECT_EQ(parse("VideoStandard", R"("ntsc")", standard), 1);
    EXPECT_EQ(standard, 1u);
    // The number 0 is not taken as the code for PAL. It succeeds without changing the value, as
    // does the unknown name below.
    EXPECT_EQ(parse("VideoStandard", "0", standard), 1);
    EXPECT_EQ(standard, 1u);
    EXPECT_EQ(parse("VideoStandard", R"("SECAM")", standard), 1);
    EXPECT_EQ(standard, 1u);
    EXPECT_EQ(parse("VideoStandard", R"("pal")", standard), 1);
    EXPECT_EQ(standard, 0u);
}

TEST(ConfigFixMediaTest, RoundTripsOfRandomRecords)
{
    // Fixed seeds give the same records on every run, so the seed printed on a failure is enough
    // to repeat it.
    for (unsigned seed = 1; seed <= 20; ++seed) {
        std::mt19937 gen(seed);
        QX_ENCODE_BLOCK b{};
        // Fills the block with random bytes first, so that fields the table does not carry hold
        // something a wrong write would disturb. The converted fields then get values within their
        // code ranges, because a code without a name would not come back.
        scramble(b, seed);
        const int standard = static_cast<int>(gen() % 2);
        for (STREAM_ENC_OPT* s : {&b.stChannel.stMainVideoEncOpt[0], &b.stChannel.stMainVideoEncOpt[1],
                                  &b.stChannel.stMainVideoEncOpt[2], &b.stChannel.stAssiVideoEncOpt[0],
                                  &b.stChannel.stAssiVideoEncOpt[1], &b.stChannel.stAssiVideoEncOpt[2]}) {
            s->byVideoEnable = gen() % 2;
            s->byAudioEnable = gen() % 2;
            s->byEncodeMode = gen() % 8;
            s->byBitRateControl = gen() % 2;
            s->byImageSize = gen() % 33;
            s->wFormatTag = gen() % 5;
            s->bH264ProfileRank = 1 + gen() % 4;
        }
        for (STREAM_ENC_OPT& s : b.stSnap.stSnapEncOpt) {
            s.byEncodeMode = gen() % 8;
            s.byImageSize = gen() % 33;
            // Scale flag 1 lets every value from 0 to 127 pass through unchanged. The six-step
            // scale would merge many of them and break the comparison.
            setQuality(s, static_cast<int>(gen() % 128), 1);
            // Covers -100 to 99, whole rates as well as seconds per picture. The subtraction is
            // unsigned and wraps, and the cast to int8_t brings the sign back: a remainder of 4
            // gives -96.
            s.byFramesPerSec = static_cast<uint8_t>(static_cast<int8_t>(gen() % 200 - 100));
        }
        b.stSnap.bSnapEnable = gen() % 2;
        QX_ENCODE_BLOCK back = b;
        // The copy is made to differ in two fields, since a parse that wrote nothing would
        // otherwise pass. The exclusive or changes any value, and 99 lies outside the codes 0 to
        // 32 drawn above, so both differ for every seed.
        back.stChannel.stMainVideoEncOpt[1].wLimitStream ^= 0x1234;
        back.stSnap.stSnapEncOpt[1].byImageSize = 99;
        ASSERT_EQ(parseEncode(textOf(packEncode(b, standard).table), back, standard), 1);
        EXPECT_TRUE(sameBytes(back, b)) << seed;
    }
}
