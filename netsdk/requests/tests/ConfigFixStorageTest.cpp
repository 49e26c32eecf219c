// The storage and record configuration names of the fixed-name converter.
#include <memory>

#include "netsdk/include/qxnetsdk_config_blocks.h"
#include "netsdk/include/qxnetsdk_config_fix.h"
#include "netsdk/requests/tests/ConfigFixTestUtil.h"

using namespace fixtest;

namespace {

// The memset also clears padding between fields, which matters because sameBytes compares whole
// records byte by byte.
std::unique_ptr<QXDEV_FTP_PROTO_CFG_EX> zeroFtp()
{
    auto p = std::make_unique<QXDEV_FTP_PROTO_CFG_EX>();
    std::memset(p.get(), 0, sizeof *p);
    return p;
}

}  // namespace

// The list of names and the routines that serve them must agree: a name added to the list without
// its routines fails here, and the message shows which one.
TEST(ConfigFixStorageTest, EveryNameHasItsRoutines)
{
    for (int i = 0; i < CReqConfigProtocolFix::NameCount(); ++i) {
        EXPECT_TRUE(CReqConfigProtocolFix::Converts(CReqConfigProtocolFix::NameAt(i))) << CReqConfigProtocolFix::NameAt(i);
    }
}

TEST(ConfigFixStorageTest, NetworkStorageServer)
{
    auto ftp = zeroFtp();
    ftp->byEnable = 2;
    std::strcpy(ftp->szServerAddress, "10.0.0.5");
    ftp->wServerPort = 21;
    // 7 is not one of the protocols 0 to 3. It packs as "FTP", without failing the call.
    ftp->byProtocol = 7;
    std::strcpy(ftp->szSubDirectory, "cam");
    Packed p = packBytes("NAS", ftp.get(), sizeof *ftp);
    ASSERT_TRUE(p.result);
    EXPECT_EQ(p.table, reqtest::parse(R"([{"Enable":true,"Address":"10.0.0.5","Port":21,"Directory":"","UserName":"",
                                          "Password":"","Protocol":"FTP","SubDirectory":"cam"}])"));

    // Protocol names must match exactly: "smb" is not "SMB", so 7 stays. An address that is not a
    // text clears the field instead of keeping it.
    ASSERT_EQ(parseBytes("NAS", R"({"Protocol":"smb","FileLength":10,"Address":5})", ftp.get(), sizeof *ftp), 1);
    EXPECT_EQ(ftp->byProtocol, 7);
    EXPECT_EQ(ftp->nFileLength, 10);
    EXPECT_STREQ(ftp->szServerAddress, "");
    // The table may be an object or an array, but the file length is taken just from the object
    // form. Here 99 is ignored and the 10 from the parse above stays, while the port is read from
    // both forms.
    ASSERT_EQ(parseBytes("NAS", R"([{"Protocol":"NFS","FileLength":99,"Port":2121}])", ftp.get(), sizeof *ftp), 1);
    EXPECT_EQ(ftp->byProtocol, QX_NAS_NFS);
    EXPECT_EQ(ftp->nFileLength, 10);
    EXPECT_EQ(ftp->wServerPort, 2121);

    p = packText("NAS", R"({"NAS":{"En":1,"Address":"a","Protocol":3,"FileLen":5}})");
    EXPECT_EQ(p.table[0]["Protocol"].asString(), "ISCSI");
    EXPECT_EQ(p.table[0]["Enable"].asInt(), 1);
    EXPECT_FALSE(p.table[0].isMember("FileLength"));
    // In text mode the buffer is input and output at once: the document in it is read, changed and
    // written back. It must therefore hold a valid document beforehand and have room for the
    // longer result.
    char buffer[512] = R"({"NAS":{"En":1,"Protocol":0,"FileLen":5}})";
    ASSERT_EQ(parseBytes("NAS", R"({"Enable":0,"Protocol":"SMB","Port":80,"FileLength":6,"Interval":2.5})", buffer,
                         sizeof buffer, 0, QX_FIX_MODE_TEXT),
              1);
    // "Interval" is copied as it is.
    EXPECT_EQ(reqtest::parse(buffer)["NAS"], reqtest::parse(R"({"En":0,"Protocol":1,"Port":80,"FileLen":6,"Interval":2.5})"));
    // Texts keep their terminator: at most one less than the field.
    ASSERT_EQ(parseBytes("NAS", R"({"Address":"123.123.123.12345"})", ftp.get(), sizeof *ftp), 1);
    EXPECT_STREQ(ftp->szServerAddress, "123.123.123.123");
}

TEST(ConfigFixStorageTest, UploadSchedule)
{
    auto ftp = zeroFtp();
    QX_FTP_TIME_SECT& t = ftp->stChannelTime[1][2][1];
    // The values are the switch, then hour, minute and second of the beginning and of the end. The
    // switch is 0 here, so the leading 1 in the packed text must come from the second flag.
    t.stSect = QX_TSECT{0, 1, 2, 3, 4, 5, 6};
    t.byFlag2 = 2;
    ftp->nFileLength = 30;
    // Packing writes into its input record, so the copy has to be taken before the call.
    const auto before = *ftp;
    Packed p = packBytes("RemoteStorageLimit", ftp.get(), sizeof *ftp);
    ASSERT_TRUE(p.result);
    const Value& entry = p.table[0];
    EXPECT_EQ(entry["Channels"].size(), 16u);
    EXPECT_EQ(entry["Channels"][1]["TimeSchedule"][2][1].asString(), "1 01:02:03-04:05:06");
    EXPECT_EQ(entry["Channels"][0]["TimeSchedule"][0][0].asString(), "0 00:00:00-00:00:00");
    EXPECT_EQ(entry["FileLength"].asInt(), 30);
    // The section's switch is set in the input: the second flag, 2.
    EXPECT_EQ(ftp->stChannelTime[1][2][1].stSect.bEnable, 2);
    auto expected = before;
    expected.stChannelTime[1][2][1].stSect.bEnable = 2;
    EXPECT_TRUE(sameBytes(*ftp, expected));

    // Twenty channels against the record's sixteen: the surplus is dropped, index 15 is the last
    // one stored, and the interval behind the long list is still read.
    std::string twenty = R"([{"Channels":[)";
    for (int c = 0; c < 20; ++c) {
        twenty += std::string(c ? "," : "") + R"({"TimeSchedule":[["1 08:00:00-09:00:00"]]})";
    }
    twenty += R"(],"Interval":7}])";
    ASSERT_EQ(parseBytes("RemoteStorageLimit", twenty, ftp.get(), sizeof *ftp), 1);
    EXPECT_EQ(ftp->stChannelTime[15][0][0].byFlag1, 1);
    EXPECT_EQ(ftp->stChannelTime[15][0][0].stSect.iBeginHour, 8);
    EXPECT_EQ(ftp->nInterval, 7);
    // This name refuses an object, whereas NAS accepts one.
    EXPECT_EQ(parseBytes("RemoteStorageLimit", R"({"Channels":[]})", ftp.get(), sizeof *ftp), -1);
    EXPECT_EQ(parseBytes("RemoteStorageLimit", "null", ftp.get(), sizeof *ftp), 1);  // null passes as an array
    // A text that is no whole section still sets the flags from the section's switch.
    ftp->stChannelTime[0][0][0].byFlag2 = 5;
    ASSERT_EQ(parseBytes("RemoteStorageLimit", R"([{"Channels":[{"TimeSchedule":[["x"]]}]}])", ftp.get(), sizeof *ftp), 1);
    EXPECT_EQ(ftp->stChannelTime[0][0][0].byFlag1, 1);
    EXPECT_EQ(ftp->stChannelTime[0][0][0].byFlag2, 0);

    // The text document: one working section serves them all, so a key a
    // day lacks keeps the value of the section before.
    p = packText("RemoteStorageLimit",
                 R"({"NAS":{"FileLen":5,"ChnTime":[[{"En0":1,"Time0":"01:00:00-02:00:00","Time1":"03:00:00-04:00:00"}]]}})");
    // "Time1" has no "En1", so it takes over the 1 of "En0". The document has no second day, and
    // that day's first section repeats 03:00:00-04:00:00, the last one read.
    EXPECT_EQ(p.table[0]["Channels"][0]["TimeSchedule"][0][0].asString(), "1 01:00:00-02:00:00");
    EXPECT_EQ(p.table[0]["Channels"][0]["TimeSchedule"][0][1].asString(), "1 03:00:00-04:00:00");
    EXPECT_EQ(p.table[0]["Channels"][0]["TimeSchedule"][1][0].asString(), "1 03:00:00-04:00:00");
    EXPECT_EQ(p.table[0]["FileLength"].asInt(), 5);

    // The document's schedule is empty, so the parse has to create the channel and day levels
    // before it can store the section.
    char buffer[1024] = R"({"NAS":{"ChnTime":[]}})";
    ASSERT_EQ(parseBytes("RemoteStorageLimit", R"([{"Channels":[{"TimeSchedule":[["3 01:02:03-04:05:06"]]}],"FileLength":9}])",
                         buffer, sizeof buffer, 0, QX_FIX_MODE_TEXT),
              1);
    const Value nas = reqtest::parse(buffer)["NAS"];
    EXPECT_EQ(nas["ChnTime"][0][0]["En0"].asInt(), 3);
    EXPECT_EQ(nas["ChnTime"][0][0]["Time0"].asString(), "01:02:03-04:05:06");
    EXPECT_EQ(nas["FileLen"].asInt(), 9);
    // In text mode an incomplete section refuses the whole table, unlike in the binary record
    // above, and the buffer must then be exactly as before.
    const std::string kept = buffer;
    EXPECT_EQ(parseBytes("RemoteStorageLimit", R"([{"Channels":[{"TimeSchedule":[["1 01:02"]]}]}])", buffer, sizeof buffer,
                         0, QX_FIX_MODE_TEXT),
              -1);
    EXPECT_EQ(kept, buffer);
    // Any mode but the binary one is the text protocol's here.
    EXPECT_EQ(parseBytes("RemoteStorageLimit", R"([{"FileLength":11}])", buffer, sizeof buffer, 0, 2), 1);
    EXPECT_EQ(reqtest::parse(buffer)["NAS"]["FileLen"].asInt(), 11);
}

// A section's leading number is a set of record kinds whose bits are ordered differently in the
// record and in the table. Timed and motion give 6 in the text and alarm gives 1, so the number
// must be converted in both directions and not copied.
TEST(ConfigFixStorageTest, RecordScheduleKeepsItsKinds)
{
    QXDEV_RECORD_CFG rec{};
    rec.byPreRecordLen = 5;
    rec.stSect[0][0] = QX_TSECT{QX_REC_MASK_TIMED | QX_REC_MASK_MOTION, 0, 0, 0, 23, 59, 59};
    rec.stSect[6][5] = QX_TSECT{QX_REC_MASK_ALARM, 1, 0, 0, 2, 0, 0};
    const Packed p = pack("Record", rec);
    ASSERT_TRUE(p.result);
    EXPECT_EQ(p.table["PreRecord"].asInt(), 5);
    EXPECT_EQ(p.table["TimeSection"][0][0].asString(), "6 00:00:00-23:59:59");
    EXPECT_EQ(p.table["TimeSection"][6][5].asString(), "1 01:00:00-02:00:00");

    // Read back, every section keeps its record kinds.
    QXDEV_RECORD_CFG back = rec;
    // Clears two switches so that the compare passes only if the parse puts the kinds back.
    back.stSect[0][0].bEnable = 0;
    back.stSect[6][5].bEnable = 0;
    ASSERT_EQ(parse("Record", textOf(p.table), back), 1);
    EXPECT_TRUE(sameBytes(back, rec));

    // 300 is 256 + 44, so 44 is left in the byte. The kinds 18 = 16 + 2 become 8 + 1 = 9, as each
    // of these bits moves down one place.
    ASSERT_EQ(parse("Record", R"({"PreRecord":300,"TimeSection":[["18 01:00:00-02:00:00"]]})", back), 1);
    EXPECT_EQ(back.byPreRecordLen, 44);  // its low 8 bits
    EXPECT_EQ(back.stSect[0][0].bEnable, 9);
    // An array where an object is expected is accepted and changes nothing.
    ASSERT_EQ(parse("Record", R"([1])", back), 1);
    EXPECT_EQ(back.byPreRecordLen, 44);

    // The document's sections hold the record's order; the table shows the
    // text order. A text that stops matching leaves zeros.
    const std::string doc = R"({"Record":{"PreRec":4,"Stream":2,"TimeSection":[["3 00:00:00-12:00:00","x",7]]}})";
    const Packed text = packText("Record", doc);
    EXPECT_EQ(text.table["PreRecord"].asInt(), 4);
    EXPECT_EQ(text.table["TimeSection"][0][0].asString(), "6 00:00:00-12:00:00");
    EXPECT_EQ(text.table["TimeSection"][0][1].asString(), "0 00:00:00-00:00:00");
    EXPECT_TRUE(text.table["TimeSection"][0][2].isNull());
    EXPECT_EQ(packText("RecordSource", doc).table["VideoStream"].asString(), "Extra2");
    // A stream outside 0..3 (a negative one read without sign) names none.
    for (const char* stream : {"-1", "4", "-2"}) {
        const Packed none = packText("RecordSource", std::string(R"({"Record":{"Stream":)") + stream + "}}");
        EXPECT_TRUE(none.result);
        EXPECT_FALSE(none.table.isMember("VideoStream")) << stream;
    }
    // A refused read leaves the table null.
    EXPECT_TRUE(packText("RemoteStorageLimit", "not json").table.isNull());

    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "%s", doc.c_str());
    // The way back turns the table's 6 into the document's 3 again.
    ASSERT_EQ(parseBytes("Record", textOf(text.table), buffer, sizeof buffer, 0, QX_FIX_MODE_TEXT), 1);
    EXPECT_EQ(reqtest::parse(buffer)["Record"]["TimeSection"][0][0].asString(), "3 00:00:00-12:00:00");
    // Text that is not a document cannot be updated: the call returns -1 and leaves the buffer
    // alone.
    char broken[] = "nope";
    EXPECT_EQ(parseBytes("Record", "{}", broken, sizeof broken, 0, QX_FIX_MODE_TEXT), -1);
    EXPECT_STREQ(broken, "nope");
}

TEST(ConfigFixStorageTest, RecordSourceStorageGlobalAndGroup)
{
    QXDEV_RECORD_CFG rec{};
    // 4 is outside the streams 0 to 3, so the member is missing although the reply still reports
    // success.
    rec.byRecOption2 = 4;
    Packed p = pack("RecordSource", rec);
    EXPECT_TRUE(p.result);
    EXPECT_FALSE(p.table.isMember("VideoStream"));
    // The stream name is matched without regard to case, unlike the NAS protocol names.
    ASSERT_EQ(parse("RecordSource", R"({"VideoStream":"extra2"})", rec), 1);
    EXPECT_EQ(rec.byRecOption2, 2);
    char buffer[128] = R"({"Record":{"Stream":0}})";
    ASSERT_EQ(parseBytes("RecordSource", R"({"VideoStream":"Extra3"})", buffer, sizeof buffer, 0, QX_FIX_MODE_TEXT), 1);
    EXPECT_EQ(reqtest::parse(buffer)["Record"]["Stream"].asInt(), 3);

    QXDEV_AUTOMT_CFG mt{};
    mt.byFileHoldTime = 7;
    EXPECT_EQ(pack("StorageGlobal", mt).table["FileHoldTime"].asInt(), 7);
    ASSERT_EQ(parse("StorageGlobal", R"({"FileHoldTime":300})", mt), 1);
    EXPECT_EQ(mt.byFileHoldTime, 44);
    // StorageGlobal, like StorageGroup below, has no text mode and refuses it with -1.
    EXPECT_EQ(parseBytes("StorageGlobal", "{}", &mt, sizeof mt, 0, QX_FIX_MODE_TEXT), -1);

    QXDEV_SYSTEM_ATTR_CFG attr{};
    // Just the value 1 counts as overwriting, so 2 packs as false. When parsing, a number is not
    // taken for a boolean: "OverWrite" 1 leaves the 2 in place, and true is needed to store 1.
    attr.byOverWrite = 2;
    EXPECT_EQ(pack("StorageGroup", attr).table, reqtest::parse(R"([{"Name":"ReadWrite","OverWrite":false}])"));
    ASSERT_EQ(parse("StorageGroup", R"([{"OverWrite":1}])", attr), 1);
    EXPECT_EQ(attr.byOverWrite, 2);
    ASSERT_EQ(parse("StorageGroup", R"([{"OverWrite":true}])", attr), 1);
    EXPECT_EQ(attr.byOverWrite, 1);
    ASSERT_EQ(parse("StorageGroup", R"({"OverWrite":false})", attr), 1);
    EXPECT_EQ(attr.byOverWrite, 0);
    EXPECT_EQ(parseBytes("StorageGroup", "{}", &attr, sizeof attr, 0, QX_FIX_MODE_TEXT), -1);
}

TEST(ConfigFixStorageTest, RoundTripsOfRandomRecords)
{
    for (unsigned seed = 1; seed <= 20; ++seed) {
        std::mt19937 gen(seed);
        QXDEV_RECORD_CFG rec{};
        scramble(rec, seed);
        for (auto& day : rec.stSect) {
            for (QX_TSECT& s : day) {
                // Random bytes would not survive the text form, so each section gets valid hours,
                // minutes and seconds, and a switch from 0 to 15, the four bits that the
                // conversion moves.
                s = QX_TSECT{static_cast<int32_t>(gen() % 16), static_cast<int32_t>(gen() % 24),
                             static_cast<int32_t>(gen() % 60), static_cast<int32_t>(gen() % 60),
                             static_cast<int32_t>(gen() % 24), static_cast<int32_t>(gen() % 60),
                             static_cast<int32_t>(gen() % 60)};
            }
        }
        rec.byRecOption2 = gen() % 4;
        QXDEV_RECORD_CFG back = rec;
        back.byPreRecordLen ^= 0x11;
        back.stSect[2][3].bEnable ^= 0x5;
        // Adding 1 modulo 4 gives a different stream that is still valid, so RecordSource has to
        // write it back.
        back.byRecOption2 = static_cast<uint8_t>((rec.byRecOption2 + 1) % 4);
        // Record repairs the pre-record length and the sections, and RecordSource the stream. Both
        // parses are needed before the two records can match.
        ASSERT_EQ(parse("Record", textOf(pack("Record", rec).table), back), 1);
        ASSERT_EQ(parse("RecordSource", textOf(pack("RecordSource", rec).table), back), 1);
        EXPECT_TRUE(sameBytes(back, rec)) << seed;

        auto ftp = zeroFtp();
        scramble(*ftp, seed);
        randomText(ftp->szServerAddress, gen);
        randomText(ftp->szRemoteDir, gen);
        randomText(ftp->szLoginUser, gen);
        randomText(ftp->szLoginPassword, gen);
        randomText(ftp->szSubDirectory, gen);
        ftp->byEnable = gen() % 2;
        // Stays within the four protocols that have a name; a larger number would come back as a
        // different one.
        ftp->byProtocol = gen() % 4;
        auto ftpBack = std::make_unique<QXDEV_FTP_PROTO_CFG_EX>(*ftp);
        // The port and directory are spoiled so that the parse has to restore them. The file
        // length is not in the packed table and must be left as copied.
        ftpBack->wServerPort ^= 0xF0F0;
        ftpBack->szRemoteDir[0] ^= 0x1;
        ASSERT_EQ(parseBytes("NAS", textOf(packBytes("NAS", ftp.get(), sizeof *ftp).table), ftpBack.get(), sizeof *ftp), 1);
        EXPECT_TRUE(sameBytes(*ftpBack, *ftp)) << seed;
    }
}
