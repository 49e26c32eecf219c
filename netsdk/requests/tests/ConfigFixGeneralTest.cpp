// The device-wide configuration names of the fixed-name converter.
#include "netsdk/include/qxnetsdk_config_blocks.h"
#include "netsdk/include/qxnetsdk_config_fix.h"
#include "netsdk/requests/tests/ConfigFixTestUtil.h"

using namespace fixtest;

// "General" is put together from two records. Part 0 gives the machine names, and part 1 takes the
// text made by part 0 and adds the device number to it, so the parts have to be packed in that
// order.
TEST(ConfigFixGeneralTest, GeneralInTwoParts)
{
    __QXDEV_MACHINE_CFG machine{};
    std::strcpy(machine.szMachineName, "Gate");
    // Fills the field to its last byte, so the packer must stop at the field size of 64 and cannot
    // rely on a terminator.
    std::memset(machine.szMachineAddress, 'a', sizeof machine.szMachineAddress);  // unterminated
    const Packed first = pack("General", machine, 0);
    ASSERT_TRUE(first.result);
    EXPECT_EQ(first.table["MachineName"].asString(), "Gate");
    EXPECT_EQ(first.table["MachineAddress"].asString(), std::string(64, 'a'));

    QXDEV_SYSTEM_ATTR_CFG attr{};
    attr.wDevNo = 12;
    // The text of part 0 is passed as the merge base, which is why "MachineName" is still in the
    // result beside "LocalNo".
    const Packed second = pack("General", attr, 1, first.text.c_str());
    ASSERT_TRUE(second.result);
    EXPECT_EQ(second.table["MachineName"].asString(), "Gate");
    EXPECT_EQ(second.table["LocalNo"].asInt(), 12);

    // Part 1 without a merge text, or with one that is not JSON, is refused.
    EXPECT_FALSE(pack("General", attr, 1).result);
    EXPECT_FALSE(pack("General", attr, 1, "{broken").result);
    // The merge text is good here; the call fails because there is no part 2.
    EXPECT_FALSE(pack("General", attr, 2, first.text.c_str()).result);

    // A device number of 0 is not stored, so 12 stays. The next value, 65537, is cut to 16 bits
    // and stored as 1.
    EXPECT_EQ(parse("General", R"({"LocalNo":0})", attr, 1), 1);
    EXPECT_EQ(attr.wDevNo, 12);
    EXPECT_EQ(parse("General", R"({"LocalNo":65537})", attr, 1), 1);
    EXPECT_EQ(attr.wDevNo, 1);
    EXPECT_EQ(parse("General", R"({"MachineName":5,"MachineAddress":"Hall"})", machine, 0), 1);
    EXPECT_STREQ(machine.szMachineName, "Gate");  // not a text: unchanged
    // The field was full of 'a' without a terminator, so this comparison also needs the parser to
    // end the shorter text.
    EXPECT_STREQ(machine.szMachineAddress, "Hall");
    EXPECT_EQ(parse("General", R"({})", machine, 3), -1);
}

// Part 0 covers the time format and the daylight saving switch, and part 1 the two changeover
// points, merged into the text of part 0.
TEST(ConfigFixGeneralTest, LocalesTimeFormatAndDaylightSaving)
{
    QXDEV_SYSTEM_ATTR_CFG attr{};
    attr.byDateFormat = 2;
    attr.byTimeFmt = 1;
    attr.byDSTEnable = 1;
    const Packed first = pack("Locales", attr, 0);
    // Date format 2 puts the day first, and time format 1 chooses "hh".
    EXPECT_EQ(first.table["TimeFormat"].asString(), "dd-MM-yyyy hh:mm:ss");
    EXPECT_TRUE(first.table["DSTEnable"].asBool());

    QXDEV_SYSTEM_ATTR_CFG back{};
    EXPECT_EQ(parse("Locales", textOf(first.table), back, 0), 1);
    EXPECT_EQ(back.byDateFormat, 2);
    EXPECT_EQ(back.byTimeFmt, 1);
    EXPECT_EQ(back.byDSTEnable, 1);
    // The text holds both "HH" and "hh". The result 0 shows that "HH" decides.
    EXPECT_EQ(parse("Locales", R"({"TimeFormat":"yyyy-MM-dd HH:mm hh"})", back, 0), 1);
    EXPECT_EQ(back.byDateFormat, 0);
    EXPECT_EQ(back.byTimeFmt, 0);
    EXPECT_EQ(parse("Locales", R"({"TimeFormat":"whatever"})", back, 0), 1);
    EXPECT_EQ(back.byDateFormat, 0);

    QXDEV_DST_CFG dst{};
    // The third value is the hour and the sixth the day, as the table below shows: hour 2 on day
    // 29 of month 3.
    dst.stDSTStart = QX_DST_POINT{2026, 3, 2, 0, 0, 29, {}};
    dst.stDSTEnd = QX_DST_POINT{2026, 10, 3, 0, 0, 25, {}};
    Packed second = pack("Locales", dst, 1, first.text.c_str());
    ASSERT_TRUE(second.result);
    EXPECT_EQ(second.table["TimeFormat"].asString(), "dd-MM-yyyy hh:mm:ss");
    EXPECT_EQ(second.table["DSTStart"], reqtest::parse(R"({"Year":2026,"Month":3,"Day":29,"Hour":2,"Minute":0,"Week":0})"));
    // A week on one end alone puts both ends into week mode. Both years are then written as 0,
    // even though the end still has week 0.
    dst.stDSTStart.nWeek = 2;
    second = pack("Locales", dst, 1, first.text.c_str());
    EXPECT_EQ(second.table["DSTStart"]["Year"].asInt(), 0);
    EXPECT_EQ(second.table["DSTEnd"]["Year"].asInt(), 0);
    EXPECT_EQ(second.table["DSTStart"]["Week"].asInt(), 2);
    EXPECT_EQ(second.table["DSTEnd"]["Week"].asInt(), 0);

    // Week mode keeps the years; date mode clears both weeks.
    EXPECT_EQ(parse("Locales", R"({"DSTStart":{"Week":-1,"Month":4},"DSTEnd":{"Week":5}})", dst, 1), 1);
    EXPECT_EQ(dst.stDSTStart.nWeek, -1);
    EXPECT_EQ(dst.stDSTEnd.nWeek, 5);
    EXPECT_EQ(dst.stDSTStart.nYear, 2026);
    EXPECT_EQ(dst.stDSTStart.nMonth, 4);
    // With no week in the table the call is in date mode. The end is an empty object, yet its week
    // 5 is cleared while its year 2026 is kept.
    EXPECT_EQ(parse("Locales", R"({"DSTStart":{"Year":2030},"DSTEnd":{}})", dst, 1), 1);
    EXPECT_EQ(dst.stDSTStart.nWeek, 0);
    EXPECT_EQ(dst.stDSTEnd.nWeek, 0);
    EXPECT_EQ(dst.stDSTStart.nYear, 2030);
    EXPECT_EQ(dst.stDSTEnd.nYear, 2026);
}

// The table is the bare language name, not an object with members. 37 is a code with a name, while
// 38 has none and packs as null, which still counts as success.
TEST(ConfigFixGeneralTest, LanguageIsTheTableItself)
{
    QXDEV_SYSTEM_ATTR_CFG attr{};
    attr.byLanguage = 37;
    Packed p = pack("Language", attr);
    EXPECT_EQ(p.table.asString(), "Bosnian");
    attr.byLanguage = 38;
    p = pack("Language", attr);
    EXPECT_TRUE(p.result);
    EXPECT_TRUE(p.table.isNull());
    // The name is matched without regard to case, and the code goes from 38 to 0.
    EXPECT_EQ(parse("Language", R"("english")", attr), 1);
    EXPECT_EQ(attr.byLanguage, 0);
    EXPECT_EQ(parse("Language", R"("Klingon")", attr), 1);
    EXPECT_EQ(attr.byLanguage, 0);
}

// The stored code is the table's day plus 2, so codes 2 to 8 are days 0 to 6 and code 0 is -1.
// Code 1 is the exception and is written as 7.
TEST(ConfigFixGeneralTest, AutoMaintainDays)
{
    struct Case {
        uint8_t code;
        int day;
    };
    // Any code past the week is carried as the code less 2 (9 reads as 7,
    // every day).
    for (const Case& c : {Case{0, -1}, Case{1, 7}, Case{2, 0}, Case{8, 6}, Case{9, 7}, Case{200, 198}}) {
        QXDEV_AUTOMT_CFG cfg{};
        cfg.byAutoRebootDay = c.code;
        cfg.byAutoRebootTime = 3;
        const Packed p = pack("AutoMaintain", cfg);
        EXPECT_EQ(p.table["AutoRebootDay"].asInt(), c.day) << int(c.code);
        EXPECT_EQ(p.table["AutoRebootHour"].asInt(), 3);
        QXDEV_AUTOMT_CFG back{};
        EXPECT_EQ(parse("AutoMaintain", textOf(p.table), back), 1);
        // Codes 1 and 9 both go out as 7, and 7 is read back as 1, so 9 is the one code in the
        // list that does not return to itself.
        EXPECT_EQ(back.byAutoRebootDay, c.code == 9 ? 1 : c.code);
    }
    // Any other day v is v + 2, cut to a byte.
    struct Parsed {
        const char* table;
        uint8_t code;
    };
    // 8 + 2 = 10, -2 + 2 = 0, and 254 + 2 = 256, which a byte keeps as 0. The empty table leaves
    // the preset 4 alone.
    for (const Parsed& c : {Parsed{R"({"AutoRebootDay":8})", 10}, Parsed{R"({"AutoRebootDay":-2})", 0},
                            Parsed{R"({"AutoRebootDay":254})", 0}, Parsed{R"({})", 4}}) {
        QXDEV_AUTOMT_CFG cfg{};
        cfg.byAutoRebootDay = 4;
        EXPECT_EQ(parse("AutoMaintain", c.table, cfg), 1);
        EXPECT_EQ(cfg.byAutoRebootDay, c.code) << c.table;
    }
}

// A channel title is a plain character buffer whose length comes from the caller, so the packer
// and the parser have to go by that length and not by a fixed field size.
TEST(ConfigFixGeneralTest, ChannelTitleAndMediaGlobal)
{
    char name[8] = {'C', 'a', 'm', 'e', 'r', 'a', '1', '2'};  // no terminator within the length
    Packed p = packBytes("ChannelTitle", name, sizeof name);
    EXPECT_EQ(p.table["Name"].asString(), "Camera12");
    char out[6] = "keep";
    EXPECT_EQ(parseBytes("ChannelTitle", R"({})", out, sizeof out), 1);
    EXPECT_STREQ(out, "keep");
    // Seven letters meet six bytes: the text is cut and fills the buffer. It may then only be read
    // with its length, as the next line does.
    EXPECT_EQ(parseBytes("ChannelTitle", R"({"Name":"Doorway"})", out, sizeof out), 1);
    EXPECT_EQ(std::string(out, sizeof out), "Doorwa");  // the whole buffer, no terminator
    // A value that is no text empties the title, unlike "MachineName" in "General", which stays as
    // it was. A missing "Name" also changes nothing.
    EXPECT_EQ(parseBytes("ChannelTitle", R"({"Name":1})", out, sizeof out), 1);
    EXPECT_STREQ(out, "");

    QXDEV_SYSTEM_ATTR_CFG attr{};
    attr.byRecordLen = 60;
    EXPECT_EQ(pack("MediaGlobal", attr).table["PacketLength"].asInt(), 60);
    // A number given as text is not converted, so the 60 stays.
    EXPECT_EQ(parse("MediaGlobal", R"({"PacketLength":"90"})", attr), 1);
    EXPECT_EQ(attr.byRecordLen, 60);
    EXPECT_EQ(parse("MediaGlobal", R"({"PacketLength":90})", attr), 1);
    EXPECT_EQ(attr.byRecordLen, 90);
}

// Eleven channels are needed because "uuid:10" sorts before "uuid:2". With ten or fewer, key order
// and channel order would agree and a mix-up would go unseen.
TEST(ConfigFixGeneralTest, RemoteDeviceChannelsByTheirNames)
{
    __DEV_ENCODER_CFG cfg{};
    cfg.nChannelNum = 11;
    for (int i = 0; i < 11; ++i) {
        QX_ENCODER_CHANNEL& c = cfg.stuChannels[i];
        c.wDevPort = static_cast<uint16_t>(37000 + i);
        c.bDevChnEnable = 1;
        std::snprintf(c.szDevIpEx, sizeof c.szDevIpEx, "10.0.0.%d", i);
        // Runs through the codes 0 to 6, so channel 6 gets the one code that has no name of its
        // own.
        c.nDevType = i % 7;
        c.byDeviceClass = 4;
        std::snprintf(c.szDevName, sizeof c.szDevName, "cam%d", i);
    }
    const Packed p = pack("RemoteDevice", cfg);
    ASSERT_TRUE(p.result);
    EXPECT_EQ(p.table.size(), 11u);
    EXPECT_EQ(p.table["uuid:10"]["Address"].asString(), "10.0.0.10");
    EXPECT_EQ(p.table["uuid:2"]["ProtocolType"].asString(), "TalvoXTJC");
    EXPECT_EQ(p.table["uuid:6"]["ProtocolType"].asString(), "Talvo");  // code 6 has no name
    EXPECT_EQ(p.table["uuid:3"]["DeviceClass"].asString(), "IPC");

    __DEV_ENCODER_CFG back{};
    ASSERT_EQ(parse("RemoteDevice", textOf(p.table), back), 1);
    EXPECT_EQ(back.nChannelNum, 11);
    // Channel 2 comes from the member made for channel 2, not from the third
    // member in key order ("uuid:10").
    EXPECT_STREQ(back.stuChannels[2].szDevIpEx, "10.0.0.2");
    EXPECT_EQ(back.stuChannels[2].wDevPort, 37002);
    EXPECT_STREQ(back.stuChannels[10].szDevName, "cam10");
    // The fallback name written for code 6 is read as 0, so this code does not survive the round
    // trip.
    EXPECT_EQ(back.stuChannels[6].nDevType, 0);
    // The class goes into the table as "IPC" but is not read back, so the zero of the fresh record
    // remains.
    EXPECT_EQ(back.stuChannels[1].byDeviceClass, 0);

    __DEV_ENCODER_CFG odd{};
    odd.stuChannels[0].byDeviceClass = 4;
    odd.stuChannels[0].nDevType = 3;
    // Only "uuid:0" counts as a channel here. The number 40, the padded "03", a foreign name and a
    // null member are passed over without failing the call.
    ASSERT_EQ(parse("RemoteDevice",
                    R"({"uuid:40":{"Name":"x"},"uuid:03":{"Name":"y"},"other":{"Name":"z"},"uuid:0":{"DeviceClass":"NVR","ProtocolType":"Nope"},"uuid:31":null})",
                    odd),
              1);
    EXPECT_EQ(odd.nChannelNum, 1);
    // The table says "NVR", but the stored class is left as it was.
    EXPECT_EQ(odd.stuChannels[0].byDeviceClass, 4);
    EXPECT_EQ(odd.stuChannels[0].nDevType, 0);  // an unknown protocol name is 0
    // "uuid:03" is not the name made for channel 3, so that channel gets no text.
    EXPECT_STREQ(odd.stuChannels[3].szDevName, "");
}

// A port's "Attribute" is positional: baud rate, data bits, parity, stop bits. The record holds
// codes instead, with data bits stored as the number less 5.
TEST(ConfigFixGeneralTest, CommPorts)
{
    QXDEV_COMM_CFG_EX cfg{};
    cfg.dwComFunctionNum = 2;
    std::strcpy(cfg.szComFunctionName[0], "Console");
    std::strcpy(cfg.szComFunctionName[1], "Keyboard");
    cfg.dwComPortNum = 3;
    // Data bits code 3 is 8, stop bits code 0 is "1", parity 1 is "Odd", rate code 9 is 115200,
    // and protocol 1 picks "Keyboard" from the names above.
    cfg.stComPort[0] = QX_COMM_ATTR{3, 0, 1, 9, 1, {}};
    // Codes out of range fall back: parity 9 to "None", rate 12 to 115200, and protocol 5, past
    // the two names, to an empty text.
    cfg.stComPort[1] = QX_COMM_ATTR{3, 2, 9, 12, 5, {}};
    cfg.stComPort[2] = QX_COMM_ATTR{2, 7, 4, 0, 0, {}};
    const Packed p = pack("Comm", cfg);
    ASSERT_TRUE(p.result);
    EXPECT_EQ(p.table[0], reqtest::parse(R"({"Attribute":[115200,8,"Odd","1"],"ProtocolName":"Keyboard"})"));
    EXPECT_EQ(p.table[1], reqtest::parse(R"({"Attribute":[115200,8,"None","2"],"ProtocolName":""})"));
    EXPECT_EQ(p.table[2]["Attribute"].size(), 3u);  // stop bits 7 have no text
    QXDEV_COMM_CFG_EX none = cfg;
    none.dwComPortNum = 0;
    EXPECT_TRUE(pack("Comm", none).table.isNull());

    QXDEV_COMM_CFG_EX back = cfg;
    // Moves the rate away from 9 first, so the 9 expected after the parse can only come from the
    // unknown rate 14400.
    back.stComPort[0].baudRate = 3;
    // The array position selects the port. "console" matches its name without regard to case,
    // while the parity name must match exactly.
    ASSERT_EQ(parse("Comm", R"([{"Attribute":[14400,7,"odd","1.5"],"ProtocolName":"console"},
                               {"Attribute":[300]},{"ProtocolName":"Printer"},{},{},{"Attribute":[9600]}])", back), 1);
    EXPECT_EQ(back.stComPort[0].baudRate, 9);  // 14400 is no rate: 115200
    EXPECT_EQ(back.stComPort[0].dataBits, 2);
    EXPECT_EQ(back.stComPort[0].parity, 1);  // "odd" is not "Odd": unchanged
    EXPECT_EQ(back.stComPort[0].stopBits, 1);
    EXPECT_EQ(back.stComPort[0].protocol, 0);
    EXPECT_EQ(back.stComPort[1].baudRate, 0);
    EXPECT_EQ(back.stComPort[1].dataBits, 251);  // no data bits: 0 - 5 cut to a byte
    EXPECT_EQ(back.stComPort[1].parity, 9);      // no parity name: unchanged
    EXPECT_EQ(back.stComPort[2].protocol, 0);
    // The sixth entry is stored although the record counts three ports, and the count itself is
    // not changed by parsing.
    EXPECT_EQ(back.stComPort[5].baudRate, 5);
    EXPECT_EQ(back.dwComPortNum, 3u);
    // A table that is an object, not an array, returns 1 and changes nothing; rate 300 would
    // otherwise have turned the 9 into 0.
    EXPECT_EQ(parse("Comm", R"({"Attribute":[300]})", back), 1);
    EXPECT_EQ(back.stComPort[0].baudRate, 9);
}

// Works as a pack, damage, parse and compare cycle for three record types, with random values
// limited to those that can come back unchanged.
TEST(ConfigFixGeneralTest, RoundTripsOfRandomRecords)
{
    for (unsigned seed = 1; seed <= 20; ++seed) {
        std::mt19937 gen(seed);
        QXDEV_AUTOMT_CFG mt{};
        scramble(mt, seed);
        // Stops at code 8 because 9 would come back as 1.
        mt.byAutoRebootDay = static_cast<uint8_t>(gen() % 9);
        QXDEV_AUTOMT_CFG mtBack = mt;
        // The complement differs from the original in each bit, so the parse cannot pass by
        // leaving the byte alone.
        mtBack.byAutoRebootDay = static_cast<uint8_t>(~mt.byAutoRebootDay);
        mtBack.byAutoRebootTime = static_cast<uint8_t>(~mt.byAutoRebootTime);
        ASSERT_EQ(parse("AutoMaintain", textOf(pack("AutoMaintain", mt).table), mtBack), 1);
        EXPECT_TRUE(sameBytes(mt, mtBack)) << seed;

        __QXDEV_MACHINE_CFG machine{};
        scramble(machine, seed);
        // The scrambled bytes need not form a text, so the string fields are filled again with
        // text that can pass through JSON.
        randomText(machine.szMachineName, gen);
        randomText(machine.szMachineAddress, gen);
        __QXDEV_MACHINE_CFG machineBack = machine;
        std::memset(machineBack.szMachineName, 'z', 10);
        ASSERT_EQ(parse("General", textOf(pack("General", machine).table), machineBack), 1);
        EXPECT_TRUE(sameBytes(machine, machineBack)) << seed;

        __DEV_ENCODER_CFG enc{};
        scramble(enc, seed);
        enc.nChannelNum = 1 + static_cast<int>(gen() % QX_MAX_ENCODER_CHANNELS);
        for (QX_ENCODER_CHANNEL& c : enc.stuChannels) {
            c.bDevChnEnable = gen() % 2;
            // Code 6 is left out because it reads back as 0.
            c.nDevType = static_cast<int32_t>(gen() % 6);
            c.byDeviceClass = 0;
            randomText(c.szDevUser, gen);
            randomText(c.szDevPwd, gen);
            randomText(c.szDevName, gen);
            randomText(c.szDevIpEx, gen);
        }
        __DEV_ENCODER_CFG encBack = enc;
        // Only the channels in use are damaged. Those past nChannelNum are not in the table, so
        // the parse could not repair them.
        for (int i = 0; i < enc.nChannelNum; ++i) {
            std::memset(encBack.stuChannels[i].szDevName, 'q', 31);
            encBack.stuChannels[i].wDevPort ^= 0xFFFF;
        }
        ASSERT_EQ(parse("RemoteDevice", textOf(pack("RemoteDevice", enc).table), encBack), 1);
        EXPECT_TRUE(sameBytes(enc, encBack)) << seed;
    }
}

namespace {

// Covers both directions of "Ptz", whose records are chosen by a channel number. When packing, out
// must point to a value and is assigned even if the call fails. When parsing, out is not touched,
// so the tests pass a null pointer.
int convertPtz(bool pack, int mode, int channel, void* buffer, int length, const std::string& table, Value* out)
{
    const Request r{"Ptz", mode, channel};
    if (!pack) {
        return parseWith(r, table, buffer, length);
    }
    const Packed p = packWith(r, buffer, length);
    *out = p.table;
    return p.result ? 1 : -1;
}

}  // namespace

// In binary mode the channel selects one entry of stDecoder, while the protocol is an index into
// the name list shared by the decoders.
TEST(ConfigFixGeneralTest, PtzDecoderLine)
{
    QXDEV_COMM_CFG_EX cfg{};
    cfg.dwDecoderProtocolNum = 2;
    std::strcpy(cfg.szDecoderProtocolName[0], "PELCOD");
    std::strcpy(cfg.szDecoderProtocolName[1], "PELCOP");
    // Read against the table below: data bits code 3 is 8, stop bits 1 is "1.5", parity 2 is
    // "Even", rate 5 is 9600, protocol 1 is the second name, then address 7 and matrix 2. The
    // sixth value, 9, has no member in the table.
    cfg.stDecoder[4] = QX_PTZ_DECODER{3, 1, 2, 5, 1, 9, 7, 2};
    Value table;
    ASSERT_EQ(convertPtz(true, 0, 4, &cfg, sizeof cfg, "", &table), 1);
    EXPECT_EQ(table, reqtest::parse(R"({"Attribute":[9600,8,"Even","1.5"],"ProtocolName":"PELCOP","Address":7,
                                        "NumberInMatrixs":2})"));
    // Channel 16 is refused, and channel 4 above shows the numbers are used as they are.
    EXPECT_EQ(convertPtz(true, 0, 16, &cfg, sizeof cfg, "", &table), -1);
    cfg.stDecoder[0].protocol = 200;
    ASSERT_EQ(convertPtz(true, 0, 0, &cfg, sizeof cfg, "", &table), 1);
    EXPECT_EQ(table["ProtocolName"].asString(), "");

    ASSERT_EQ(convertPtz(false, 0, 4, &cfg, sizeof cfg, R"({"Attribute":[115200,8,"even","2"],"ProtocolName":"pelcod"})",
                         nullptr),
              1);
    // A reference into cfg, so it also shows the results of the later parses of channel 4.
    const QX_PTZ_DECODER& d = cfg.stDecoder[4];
    EXPECT_EQ(d.baudRate, 9);
    EXPECT_EQ(d.dataBits, 3);
    EXPECT_EQ(d.parity, 2);
    EXPECT_EQ(d.stopBits, 2);
    EXPECT_EQ(d.protocol, 0);
    // A one-element "Attribute" sets the rate and also the data bits, because the missing second
    // element reads as 0. Parity and stop bits need a known name and keep their values.
    ASSERT_EQ(convertPtz(false, 0, 4, &cfg, sizeof cfg, R"({"Attribute":[4800],"ProtocolName":"Other"})", nullptr), 1);
    EXPECT_EQ(d.baudRate, 4);
    EXPECT_EQ(d.dataBits, 251);  // no data bits: 0 - 5 cut to a byte
    EXPECT_EQ(d.parity, 2);
    EXPECT_EQ(d.stopBits, 2);
    EXPECT_EQ(d.protocol, 0);
    ASSERT_EQ(convertPtz(false, 0, 4, &cfg, sizeof cfg, R"({"Attribute":[14400,7,"None","1"]})", nullptr), 1);
    EXPECT_EQ(d.baudRate, 9);  // no such rate: 115200
    EXPECT_EQ(d.dataBits, 2);
    EXPECT_EQ(convertPtz(false, 0, 16, &cfg, sizeof cfg, R"({"Address":1})", nullptr), -1);
    // A table that is no object is passed over with 1 before the channel is looked at, so the same
    // channel 16 that fails above succeeds here.
    EXPECT_EQ(convertPtz(false, 0, 16, &cfg, sizeof cfg, R"([1])", nullptr), 1);
}

// The text document describes a single decoder, so channel 16 is accepted here although binary
// mode refuses it. A negative channel is still refused.
TEST(ConfigFixGeneralTest, PtzTextDocument)
{
    std::string doc = R"({"Ptz":{"DecProName":[{"name":"PELCOD"},{"name":"PELCOP"}],"ProName":1,"Address":3,
                          "MartixID":4,"BaudBase":12,"DataBits":3,"StopBits":5,"Parity":1}})";
    Value table;
    // The length counts the terminator, hence size() + 1. Stop bits 5 have no text, so "Attribute"
    // ends after the parity.
    ASSERT_EQ(convertPtz(true, 1, 16, doc.data(), static_cast<int>(doc.size() + 1), "", &table), 1);
    EXPECT_EQ(table, reqtest::parse(R"({"ProtocolName":"PELCOP","Address":3,"NumberInMatrixs":4,
                                        "Attribute":[115200,8,"Odd"]})"));
    EXPECT_EQ(convertPtz(true, 1, -1, doc.data(), static_cast<int>(doc.size() + 1), "", &table), -1);
    // An index beyond the device's list gives a null name.
    std::string wild = R"({"Ptz":{"DecProName":[{"name":"A"}],"ProName":100000}})";
    ASSERT_EQ(convertPtz(true, 1, 0, wild.data(), static_cast<int>(wild.size() + 1), "", &table), 1);
    EXPECT_TRUE(table.isMember("ProtocolName"));
    EXPECT_TRUE(table["ProtocolName"].isNull());

    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "%s", doc.c_str());
    // The name becomes its index in the text's own list, "pelcod" giving 0. Rate 2400 is code 3, 6
    // data bits are 6 - 5 = 1, and "Mark" is parity 3.
    ASSERT_EQ(convertPtz(false, 1, 0, buffer, sizeof buffer,
                         R"({"ProtocolName":"pelcod","NumberInMatrixs":9,"Attribute":[2400,6,"Mark","x"]})", nullptr),
              1);
    const Value ptz = reqtest::parse(buffer)["Ptz"];
    EXPECT_EQ(ptz["ProName"].asInt(), 0);
    EXPECT_EQ(ptz["MartixID"].asInt(), 9);
    EXPECT_EQ(ptz["BaudBase"].asInt(), 3);
    EXPECT_EQ(ptz["DataBits"].asInt(), 1);
    EXPECT_EQ(ptz["Parity"].asInt(), 3);
    // "x" is no stop bits text, so the 5 already in the document stays.
    EXPECT_EQ(ptz["StopBits"].asInt(), 5);
    EXPECT_EQ(convertPtz(false, 1, -1, buffer, sizeof buffer, R"({"Address":1})", nullptr), -1);
    // The refused call must not have rewritten the text, so the address is still 3 and not 1.
    EXPECT_EQ(reqtest::parse(buffer)["Ptz"]["Address"].asInt(), 3);
}
