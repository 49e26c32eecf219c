// The fixed-name converter's frame: name dispatch, the reply it writes,
// refusals, the field tables against their records, the shared value
// converters and the picture-size table.
#include <set>

#include "netsdk/include/qxnetsdk_config_fix.h"
#include "netsdk/requests/ConfigFixRoutines.h"
#include "netsdk/requests/ImageSize.h"
#include "netsdk/requests/tests/ConfigFixTestUtil.h"
#include "tools/testsupport/TestSupport.h"

using namespace fixtest;

// Rows address record fields by offset and width, so a wrong row would read or write a
// neighbouring field or run past the record. Each registered table is checked for both, and a new
// table is covered without a change here.
TEST(ConfigFixCoreTest, EveryTableLiesInItsRecordWithoutOverlaps)
{
    // Without this an empty registry would pass, as the loop would have nothing to check.
    ASSERT_GT(cfgfix::TableCount(), 0u);
    for (std::size_t i = 0; i < cfgfix::TableCount(); ++i) {
        const cfgfix::NamedTable& t = cfgfix::TableAt(i);
        EXPECT_LE(cfgfix::TableEnd(*t.table), t.table->size) << t.name;
        EXPECT_TRUE(cfgfix::RowsDisjoint(*t.table)) << t.name;
        for (std::size_t r = 0; r < t.table->count; ++r) {
            const cfgfix::Row& row = t.table->rows[r];
            EXPECT_GT(row.width, 0u) << t.name << " row " << r;
            // An Enum row translates through its map, so the map must be there.
            if (row.op == cfgfix::Op::Enum) {
                EXPECT_NE(row.map, nullptr) << t.name << " row " << r;
            }
            if (row.op == cfgfix::Op::Bit) {
                // The bit number must lie inside the field: with a width of 2 bytes, 0 to 15 are
                // allowed.
                EXPECT_LT(row.arg, row.width * 8) << t.name << " row " << r;
            }
        }
    }
}

TEST(ConfigFixCoreTest, TheSpanCheckCatchesOverlapsAndOverruns)
{
    // The layout the rows below are judged against: a takes bytes 0 to 3, b bytes 4 and 5, c bytes
    // 6 and 7, eight bytes in all.
    struct Rec {
        uint32_t a;
        uint16_t b;
        uint16_t c;
    };
    // The hand-made row covers bytes 2 to 5 and so shares 2 and 3 with a.
    const cfgfix::Row overlapping[] = {
        CFGFIX_ROW(Rec, a, "A", UInt),
        cfgfix::Row{.key = "B", .offset = 2, .op = cfgfix::Op::UInt, .width = 4},
    };
    EXPECT_FALSE(cfgfix::RowsDisjoint(cfgfix::table(overlapping, sizeof(Rec))));
    // The field c ends at byte 8, but the table claims a record of 4 bytes. Both checks have to
    // notice, even though a single row cannot overlap another.
    const cfgfix::Row overrun[] = {
        CFGFIX_ROW(Rec, c, "C", UInt),
    };
    EXPECT_FALSE(cfgfix::RowsDisjoint(cfgfix::table(overrun, 4)));
    EXPECT_GT(cfgfix::TableEnd(cfgfix::table(overrun, 4)), 4u);
    // Two Bit rows on the same field are disjoint as long as their bit numbers differ, so sharing
    // bytes is allowed for them.
    const cfgfix::Row bits[] = {
        CFGFIX_ROW(Rec, b, "X", Bit, .arg = 0),
        CFGFIX_ROW(Rec, b, "Y", Bit, .arg = 1),
    };
    EXPECT_TRUE(cfgfix::RowsDisjoint(cfgfix::table(bits, sizeof(Rec))));
}

TEST(ConfigFixCoreTest, FiftyOneNamesMatchedIgnoringCase)
{
    EXPECT_EQ(CReqConfigProtocolFix::NameCount(), 51);
    std::set<std::string> names;
    for (int i = 0; i < CReqConfigProtocolFix::NameCount(); ++i) {
        names.insert(CReqConfigProtocolFix::NameAt(i));
    }
    // The set drops duplicates, so 51 entries prove that the names are distinct. A new name means
    // changing this number, the index below and the count in the Python test.
    EXPECT_EQ(names.size(), 51u);
    EXPECT_EQ(CReqConfigProtocolFix::NameAt(51), nullptr);
    EXPECT_TRUE(CReqConfigProtocolFix::Converts("network"));
    EXPECT_TRUE(CReqConfigProtocolFix::Converts("DVRIP_TRANS"));
    EXPECT_FALSE(CReqConfigProtocolFix::Converts("DVRIP"));
    EXPECT_FALSE(CReqConfigProtocolFix::Converts(nullptr));

    NET_CFG_EX cfg{};
    std::strcpy(cfg.szHostName, "recorder");
    // The lower-case name must reach the same table as in normal spelling, not merely be
    // recognised by Converts.
    const Packed p = pack("network", cfg);
    EXPECT_TRUE(p.result);
    EXPECT_EQ(p.table["Hostname"].asString(), "recorder");
}

TEST(ConfigFixCoreTest, ReplyFrameAndUnknownNames)
{
    QXDEV_RTSP_CFG rtsp{};
    rtsp.wPort = 554;
    const Packed ok = pack("RTSP", rtsp);
    // Compared as raw text: spacing, member order and the final newline are all fixed. The Python
    // test depends on that newline when it joins the replies.
    EXPECT_EQ(ok.text, "{ \"channel\" : 3, \"id\" : 0, \"params\" : { \"table\" : { \"Port\" : 554 } }, \"result\" : true }\n");

    // An unknown name still gets a complete reply frame with its channel; "table" is present but
    // null and "result" is false.
    const Packed unknown = pack("DVRIP", rtsp);
    EXPECT_FALSE(unknown.result);
    EXPECT_TRUE(unknown.table.isNull());
    EXPECT_TRUE(unknown.reply["params"].isMember("table"));
    EXPECT_EQ(unknown.reply["channel"].asInt(), 3);
    EXPECT_EQ(packBytes(nullptr, &rtsp, sizeof rtsp).result, false);

    // Unknown names and unreadable text return 0 and leave the record alone, whereas an unusable
    // buffer or mode returns -1, as the next test shows.
    EXPECT_EQ(parse("DVRIP", R"({"Port":1})", rtsp), 0);
    EXPECT_EQ(parse("RTSP", "not json", rtsp), 0);
    EXPECT_EQ(rtsp.wPort, 554);
    EXPECT_EQ(parseBytes(nullptr, R"({"Port":1})", &rtsp, sizeof rtsp), 0);
}

TEST(ConfigFixCoreTest, RefusesWrongModeMissingAndShortBuffers)
{
    QXDEV_RTSP_CFG rtsp{};
    rtsp.wPort = 554;
    EXPECT_FALSE(packBytes("RTSP", nullptr, sizeof rtsp).result);
    // One byte less than the record is already too short, and a negative length must not pass as a
    // huge unsigned one.
    EXPECT_FALSE(packBytes("RTSP", &rtsp, sizeof rtsp - 1).result);
    EXPECT_FALSE(packBytes("RTSP", &rtsp, -1).result);
    EXPECT_EQ(parseBytes("RTSP", R"({"Port":80})", &rtsp, sizeof rtsp - 1), -1);
    EXPECT_EQ(parseBytes("RTSP", R"({"Port":80})", nullptr, sizeof rtsp), -1);
    EXPECT_EQ(parseBytes("RTSP", R"({"Port":80})", &rtsp, sizeof rtsp, 0, QX_FIX_MODE_TEXT), -1);
    // None of the refused calls may have written a port, so the first value is still there.
    EXPECT_EQ(rtsp.wPort, 554);

    EXPECT_FALSE(packWith(Request{"RTSP", QX_FIX_MODE_TEXT}, &rtsp, sizeof rtsp).result);
}

TEST(ConfigFixCoreTest, PictureSizesBothWays)
{
    struct Case {
        int code, standard, width, height;
    };
    // Standard 0 is PAL and 1 is NTSC: code 0 is 704x576 under the first and 704x480 under the
    // second. Each pair is then turned back into its code.
    for (const Case& c : {Case{0, 0, 704, 576}, Case{0, 1, 704, 480}, Case{4, 1, 176, 120}, Case{28, 0, 960, 576},
                          Case{18, 1, 1920, 1080}, Case{32, 0, 160, 90}}) {
        int w = -1;
        int h = -1;
        CReqConfigProtocolFix::Video_ImageSize_ToWH(c.code, c.standard, w, h);
        EXPECT_EQ(w, c.width) << c.code;
        EXPECT_EQ(h, c.height) << c.code;
        int code = -1;
        CReqConfigProtocolFix::Video_WHTo_ImageSize(code, c.standard, c.width, c.height);
        EXPECT_EQ(code, c.code) << c.width << "x" << c.height;
    }
    // A code outside the table, above or below, must leave both outputs as the caller set them.
    int w = 7;
    int h = 7;
    CReqConfigProtocolFix::Video_ImageSize_ToWH(33, 0, w, h);
    EXPECT_EQ(w, 7);
    CReqConfigProtocolFix::Video_ImageSize_ToWH(-1, 0, w, h);
    EXPECT_EQ(h, 7);
    // Code 28 is 960x576 under either standard; 960x480 under NTSC is code 28.
    CReqConfigProtocolFix::Video_ImageSize_ToWH(28, 1, w, h);
    EXPECT_EQ(w, 960);
    EXPECT_EQ(h, 576);
    int code = -1;
    CReqConfigProtocolFix::Video_WHTo_ImageSize(code, 1, 960, 480);
    EXPECT_EQ(code, 28);
    // and 960x576 under NTSC too, so that code 28 comes back as itself.
    code = -1;
    CReqConfigProtocolFix::Video_WHTo_ImageSize(code, 1, 960, 576);
    EXPECT_EQ(code, 28);
    // Another standard number: the standard-definition sizes match nothing,
    // the others match as ever; a size turns NTSC for codes 0 to 4.
    code = 99;
    CReqConfigProtocolFix::Video_WHTo_ImageSize(code, 2, 704, 480);
    EXPECT_EQ(code, 99);
    CReqConfigProtocolFix::Video_WHTo_ImageSize(code, 2, 1280, 720);
    EXPECT_EQ(code, 17);
    CReqConfigProtocolFix::Video_ImageSize_ToWH(0, 2, w, h);
    EXPECT_EQ(h, 480);
    // 704x576 is PAL only; under NTSC no code matches and the code stays.
    code = 99;
    CReqConfigProtocolFix::Video_WHTo_ImageSize(code, 1, 704, 576);
    EXPECT_EQ(code, 99);
    // Sizes without a standard-dependent height match under either standard.
    CReqConfigProtocolFix::Video_WHTo_ImageSize(code, 0, 1280, 720);
    EXPECT_EQ(code, 17);
    // Every code maps back to itself under both standards.
    for (int standard : {0, 1}) {
        // ASSERT stops the test at the first code without a size, as a comparison with an unset
        // value would say nothing.
        for (int c = 0; c < imagesize::kCodeCount; ++c) {
            int width = 0;
            int height = 0;
            ASSERT_TRUE(imagesize::SizeOfCode(c, standard, width, height));
            int back = -1;
            ASSERT_TRUE(imagesize::CodeOfSize(width, height, standard, back));
            EXPECT_EQ(back, c) << width << "x" << height << " standard " << standard;
        }
    }
}

TEST(ConfigFixCoreTest, RecordTimeTexts)
{
    QX_TSECT s{};
    // The leading number is a record-kind mask in the text's own numbering: 6 becomes 3 in the
    // record, and 18 below becomes 9. RecordMaskToText goes the other way.
    EXPECT_EQ(CReqConfigProtocolFix::ParseRecordTime(s, "6 00:00:00-23:59:59"), 1);
    EXPECT_EQ(s.bEnable, 3);
    EXPECT_EQ(s.iBeginHour, 0);
    EXPECT_EQ(s.iEndHour, 23);
    EXPECT_EQ(s.iEndMin, 59);
    EXPECT_EQ(s.iEndSec, 59);
    EXPECT_EQ(CReqConfigProtocolFix::ParseRecordTime(s, "18 01:02:03-04:05:06"), 1);
    EXPECT_EQ(s.bEnable, 9);
    // A text that stops half way keeps the mask; the times read are written.
    const QX_TSECT before = s;
    // Begin time and end hour are read before the text runs out, so 7 and 10 are stored while the
    // end minute keeps its earlier 5. The return value 0 does not mean an untouched record.
    EXPECT_EQ(CReqConfigProtocolFix::ParseRecordTime(s, "1 07:08:09-10"), 0);
    EXPECT_EQ(s.bEnable, before.bEnable);
    EXPECT_EQ(s.iBeginHour, 7);
    EXPECT_EQ(s.iEndHour, 10);
    EXPECT_EQ(s.iEndMin, before.iEndMin);
    EXPECT_EQ(CReqConfigProtocolFix::ParseRecordTime(s, nullptr), 0);

    Value out;
    // The first value is the mask, which does not appear in the text; hours, minutes and seconds
    // are padded to two digits.
    EXPECT_EQ(CReqConfigProtocolFix::PacketNormalTimeEx(QX_TSECT{1, 1, 2, 3, 23, 59, 59}, out), 1);
    EXPECT_EQ(out.asString(), "01:02:03-23:59:59");

    // The record-kind masks go back and forth without loss.
    for (int mask = 0; mask < 16; ++mask) {
        EXPECT_EQ(RecordMaskFromText(RecordMaskToText(mask)), mask);
    }
    EXPECT_EQ(RecordMaskToText(3), 6);
    EXPECT_EQ(RecordMaskToText(9), 18);
}

TEST(ConfigFixCoreTest, NamedValues)
{
    EXPECT_STREQ(CReqConfigProtocolFix::Video_Compression(7), "H.264");
    EXPECT_STREQ(CReqConfigProtocolFix::Video_Compression(8), "");
    EXPECT_STREQ(CReqConfigProtocolFix::Video_H264(1), "Baseline");
    EXPECT_STREQ(CReqConfigProtocolFix::Video_H264(0), "");
    EXPECT_STREQ(CReqConfigProtocolFix::Video_BitRateControl(1), "VBR");
    EXPECT_STREQ(CReqConfigProtocolFix::Video_BitRateControl(2), "");
    EXPECT_EQ(CReqConfigProtocolFix::Video_BitRateControl(std::string("CBR")), 0);
    // Matching is exact here, and an unknown word gives -1 because 0 already means CBR. The audio
    // lookup below gives 0 for an unknown word.
    EXPECT_EQ(CReqConfigProtocolFix::Video_BitRateControl(std::string("vbr")), -1);
    EXPECT_STREQ(CReqConfigProtocolFix::Audio_Compression(4), "AAC");
    EXPECT_EQ(CReqConfigProtocolFix::Audio_Compression(std::string("AAC")), 4);
    EXPECT_EQ(CReqConfigProtocolFix::Audio_Compression(std::string("aac")), 0);
    EXPECT_STREQ(CReqConfigProtocolFix::ConvertWhiteBalanceToString(11), "CustomColorTemperature");
    // Past the named values the fallback is a real word, not an empty text: "Disable" here and
    // "Inside" for the signal format.
    EXPECT_STREQ(CReqConfigProtocolFix::ConvertWhiteBalanceToString(12), "Disable");
    EXPECT_STREQ(CReqConfigProtocolFix::ConvertSignalFormatToString(5), "1080sF");
    EXPECT_STREQ(CReqConfigProtocolFix::ConvertSignalFormatToString(6), "Inside");
    EXPECT_EQ(CReqConfigProtocolFix::ConvertSignalFormatToByte("1080p"), 3);
    EXPECT_EQ(CReqConfigProtocolFix::ConvertSignalFormatToByte("1080P"), 0);

    Value out("kept");
    // A null input returns 0 and leaves the output alone. A word that is spelled alike in both
    // forms, such as AAC, is passed through and counts as converted.
    EXPECT_EQ(CReqConfigProtocolFix::ConvertAudioFormatF5ToF6(Value(), out), 0);
    EXPECT_EQ(out.asString(), "kept");
    EXPECT_EQ(CReqConfigProtocolFix::ConvertAudioFormatF5ToF6(Value("G711U"), out), 1);
    EXPECT_EQ(out.asString(), "G.711Mu");
    EXPECT_EQ(CReqConfigProtocolFix::ConvertAudioFormatF6ToF5(Value("G.711A"), out), 1);
    EXPECT_EQ(out.asString(), "G711A");
    EXPECT_EQ(CReqConfigProtocolFix::ConvertAudioFormatF6ToF5(Value("AAC"), out), 1);
    EXPECT_EQ(out.asString(), "AAC");
}

TEST(ConfigFixCoreTest, StreamPolicy)
{
    // Strategy 1 is set while the policy is off: the off switch wins and "None" is written.
    QXDEV_TRANSFER_STRATEGY_CFG cfg{sizeof cfg, 0, 1};
    Value policy;
    CReqConfigProtocolFix::Packet_StreamPolicy(policy, cfg);
    EXPECT_EQ(policy.asString(), "None");
    cfg.byEnable = 1;
    cfg.nStrategy = 2;
    CReqConfigProtocolFix::Packet_StreamPolicy(policy, cfg);
    EXPECT_EQ(policy.asString(), "AutoAdapt");

    // Switching off by word keeps the strategy number, and words match in any case. A null value,
    // further down, clears both fields.
    CReqConfigProtocolFix::Parse_StreamPolicy(Value("none"), cfg);
    EXPECT_EQ(cfg.byEnable, 0);
    EXPECT_EQ(cfg.nStrategy, 2);
    CReqConfigProtocolFix::Parse_StreamPolicy(Value("FLUENCY"), cfg);
    EXPECT_EQ(cfg.byEnable, 1);
    EXPECT_EQ(cfg.nStrategy, 1);
    CReqConfigProtocolFix::Parse_StreamPolicy(Value(), cfg);
    EXPECT_EQ(cfg.byEnable, 0);
    EXPECT_EQ(cfg.nStrategy, 0);

    // Through the "DVRIP_TRANS" name.
    QXDEV_TRANSFER_STRATEGY_CFG trans{sizeof trans, 1, 0};
    EXPECT_EQ(pack("DVRIP_TRANS", trans).table["StreamPolicy"].asString(), "Quality");
    EXPECT_EQ(parse("DVRIP_TRANS", R"({"StreamPolicy":"AutoAdapt"})", trans), 1);
    EXPECT_EQ(trans.nStrategy, 2);
    // A table without "StreamPolicy" still parses, with the missing member read as null, so the
    // policy is switched off.
    EXPECT_EQ(parse("DVRIP_TRANS", R"({})", trans), 1);
    EXPECT_EQ(trans.byEnable, 0);
}

TEST(ConfigFixCoreTest, EveryReplyIsJsonToPython)
{
    const std::string missing = talvo::test::missingPython();
    if (!missing.empty()) {
        GTEST_SKIP() << "python3 is needed to judge the replies: " << missing;
    }
    // One reply per name over a zero record large enough for any of them.
    static unsigned char zero[32768];
    std::string lines;
    for (int i = 0; i < CReqConfigProtocolFix::NameCount(); ++i) {
        lines += packBytes(CReqConfigProtocolFix::NameAt(i), zero, sizeof zero).text;
    }
    talvo::test::TempDir dir;
    ASSERT_TRUE(talvo::test::writeFile(dir.file("replies.txt"), lines));
    // The script's line breaks lie within single quotes, so the shell hands them to Python
    // unchanged. Each line is loaded as its own JSON document; a bad one raises an error and gives
    // a non-zero status.
    const auto r = talvo::test::runCommand(talvo::test::python3() +
                                               " -c 'import json,sys\nn=0\nfor line in open(sys.argv[1]):\n"
                                               "    json.loads(line); n+=1\nprint(n)' " + dir.file("replies.txt"),
                                           true);
    EXPECT_EQ(r.status, 0) << r.output;
    // The printed count shows that each reply took exactly one line; print adds the newline.
    EXPECT_EQ(r.output, "51\n");
}

TEST(ConfigFixCoreTest, DeserializeReadsToTheZeroByte)
{
    QXDEV_RTSP_CFG rtsp{};
    rtsp.wPort = 554;
    PROTOCOL_FIX_INFO info{};
    info.pszName = "RTSP";
    info.pOutBuffer = &rtsp;
    info.nOutBufferLen = sizeof rtsp;
    CReqConfigProtocolFix fix;
    fix.SetRequestInfo(info);
    // The length is not used: the text runs to its zero byte.
    const char text[] = R"({"Port":80})";
    // Taken literally, a length of 3 would leave only {"P, which is no JSON. The 1 returned shows
    // that the text was read to its end, so callers must pass zero-terminated text.
    EXPECT_EQ(fix.Deserialize(text, 3), 1);
    EXPECT_EQ(rtsp.wPort, 80);
    EXPECT_EQ(fix.Deserialize(R"({"Port":81})", 0), 1);
    EXPECT_EQ(rtsp.wPort, 81);
    // The text lacks its closing brace, so parsing fails and the port stays 81; the overstated
    // length of 100 plays no part.
    EXPECT_EQ(fix.Deserialize(R"({"Port":8)", 100), 0);  // no JSON
    EXPECT_EQ(rtsp.wPort, 81);
    EXPECT_EQ(fix.Deserialize(nullptr, 5), 0);
}
