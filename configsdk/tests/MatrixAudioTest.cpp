// Matrices, serial attributes, audio routing, volumes, talk capabilities and
// door stations: edge cases per name, the mended faults and round trips.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "configsdk/DisplayFamily.h"
#include "configsdk/SerialAttribute.h"
#include "configsdk/tests/ConvertTestKit.h"
#include "netsdk/include/qxconfigsdk_display.h"

namespace {

using namespace convert_test;

TEST(CommAttr, TablesExactNamesAndSkippedElements)
{
    struct Case {
        const char* attribute;
        tagCFG_COMM_PROP expected;  // data bits, stop bits, parity, baud
        bool read;
    };
    // The text runs baud rate, data bits, parity, stop bits, while the record starts with the data
    // bits. So [9600,8,"None","1"] becomes 3, 0, 0, 5. In the second row 14400 and the lower-case
    // "even" match no entry and give 0, while 7 and "1.5" are found. Three elements are too few:
    // the read fails and nothing of them is kept.
    const Case cases[] = {
        {R"([9600,8,"None","1"])", {3, 0, 0, 5}, true},
        {R"([14400,7,"even","1.5"])", {2, 1, 0, 0}, true},
        {R"([9600,8,"Odd"])", {0, 0, 0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attribute);
        // Nines are no expected result, so a field the parser did not write would show, also in
        // the row where the read fails.
        tagCFG_COMM_PROP prop{9, 9, 9, 9};
        EXPECT_EQ(ConfigSdk::ParseCommAttr(Doc(c.attribute), prop), c.read);
        EXPECT_EQ(std::memcmp(&prop, &c.expected, sizeof prop), 0);
    }
    NetSDK::Json::Value v;
    // Baud index 12 names no rate. Null is written in its place so that the other three elements
    // keep their positions, which is all that identifies them.
    ConfigSdk::PacketCommAttr(tagCFG_COMM_PROP{3, 0, 0, 12}, v);
    EXPECT_EQ(v, Doc(R"([null,8,"None","1"])"));
}

TEST(AnalogMatrix, MembersInByteOrderInputsAndUnknownFormats)
{
    std::vector<tagCFG_ANALOGMATRIX_INPUT_ITEM> inputs(2);
    tagCFG_ANALOGMATRIX_ITEM items[2] = {};
    for (auto& m : items) {
        // The input array belongs to the caller, with nMaxInputs as its capacity. Both items point
        // to the same two entries, and only "m1" has inputs in the answer.
        m.pstuInputs = inputs.data();
        m.nMaxInputs = 2;
        m.nPort = 7;
        m.nAddress = 8;
    }
    unsigned int ret = 0;
    // "m2" comes first in the text, but the items are filled in the byte order of the member
    // names, so "m1" is items[0]. Its source list has three entries, a null among them, and the
    // count stops at the capacity of 2.
    ASSERT_EQ(Parse("AnalogMatrix",
                    Answer(R"({"m2":{"Name":"two"},"m1":{"Name":"one","CommPort":{"PortIndex":2,"Attribute":[9600,8,"None","1"]},
                              "InputChannelSource":[{"Name":"i0","Format":"HDMI","Active":1},null,{"Name":"i2"}]}})"),
                    items, &ret),
              1);
    EXPECT_EQ(ret, sizeof items);
    EXPECT_STREQ(items[0].szID, "m1");
    EXPECT_EQ(items[0].nPort, 2);
    // The same index 5 that the attribute test expects for 9600.
    EXPECT_EQ(items[0].stuComm.byBaudRate, 5);
    EXPECT_EQ(items[0].nRetInputs, 2);
    // "HDMI" is not among the known formats and gets a value of its own. It cannot share 0, since
    // 0 is written as "VGA" below.
    EXPECT_EQ(inputs[0].emFormat, kInputFormatUnknown);
    EXPECT_EQ(items[1].nPort, 7);  // no "CommPort": the caller's values stay
    EXPECT_EQ(items[1].nAddress, 8);
    // Without an input array the count is still the entries the device has, up to the capacity.
    tagCFG_ANALOGMATRIX_ITEM bare{};
    // pstuInputs stays null here, so the entries can be counted but not stored: three in the
    // answer, two reported.
    bare.nMaxInputs = 2;
    ASSERT_EQ(Parse("AnalogMatrix", Answer(R"({"m":{"InputChannelSource":[{},{},{}]}})"), bare), 1);
    EXPECT_EQ(bare.nRetInputs, 2);

    auto v = Doc(Pack("AnalogMatrix", items, sizeof items[0]));
    EXPECT_FALSE(v["m1"]["InputChannelSource"][0].isMember("Format"));  // never written back as "VGA"
    inputs[0].emFormat = 0;
    v = Doc(Pack("AnalogMatrix", items, sizeof items[0]));
    EXPECT_EQ(v["m1"]["InputChannelSource"][0]["Format"].asString(), "VGA");
    EXPECT_EQ(v["m1"]["CommPort"]["Attribute"][0].asInt(), 9600);

    // The first record has no name and so no member to be written under. The packet skips it and
    // holds only "p".
    tagCFG_MATRIX_PROTOCOL_ITEM protocols[2] = {};
    std::strcpy(protocols[1].szName, "p");
    std::strcpy(protocols[1].szProtocol, "Pelco");
    EXPECT_EQ(Doc(Pack("AnalogMatrixProtocol", protocols, sizeof protocols)), Doc(R"({"p":{"Protocol":"Pelco"}})"));
    // Again the order of names and not of the text: "a" is the first record although "b" is sent
    // first.
    ASSERT_EQ(Parse("AnalogMatrixProtocol", Answer(R"({"b":{"Protocol":"x"},"a":{}})"), protocols), 1);
    EXPECT_STREQ(protocols[0].szName, "a");
}

TEST(LowerMatrix, CapsClearingAndSplitModes)
{
    // Held on the heap because the record has room for 16 matrices of 32 outputs with 64 inputs
    // each.
    auto setting = std::make_unique<tagCFG_LOWERMATRIX_SETTING>();
    std::string in = "[";
    for (int i = 0; i < 70; ++i) in += (i ? "," : "") + std::to_string(i);
    in += "]";
    std::string table = "[";
    // Twenty matrices, each with one output of 70 inputs, go past two limits at once: 16 matrices
    // and 64 inputs remain.
    for (int b = 0; b < 20; ++b) table += std::string(b ? "," : "") + R"([{"Name":"o","In":)" + in + "}]";
    table += "]";
    ASSERT_EQ(Parse("LowerMatrix", Answer(table), *setting), 1);
    EXPECT_EQ(setting->nMatrixCount, 16);
    EXPECT_EQ(setting->stuMatrixes[0].stuOutputs[0].nInputCount, 64);
    EXPECT_EQ(setting->stuMatrixes[0].stuOutputs[0].emSplitMode, 1);  // no "Mode"
    // A failed answer also resets the count, so the 16 from the parse before do not linger.
    EXPECT_EQ(Parse("LowerMatrix", R"({"result":false,"params":{"table":[[{}]]}})", *setting), 0);
    EXPECT_EQ(setting->nMatrixCount, 0);

    // Counts in a caller's record can be anything. Each one is cut to the size of its array before
    // it is used as a loop bound, which gives 16, 32 and 64 below.
    setting->nMatrixCount = INT32_MAX;
    setting->stuMatrixes[0].nOutputCount = INT32_MAX;
    setting->stuMatrixes[0].stuOutputs[0].nInputCount = INT32_MAX;
    const auto v = Doc(Pack("LowerMatrix", setting.get(), sizeof *setting, 8 << 20));
    EXPECT_EQ(v.size(), 16u);
    EXPECT_EQ(v[0].size(), 32u);
    EXPECT_EQ(v[0][0]["In"].size(), 64u);

    tagCFG_COMPOSE_SETTING compose{};
    ASSERT_EQ(Parse("ComposeChannel", Answer(R"({"ChannelCombination":[1,2]})"), compose), 1);
    // As with the matrix outputs, a split mode that the answer does not name becomes 1.
    EXPECT_EQ(compose.emSplitMode, 1);
    // A negative count writes no list at all. The two channel numbers are still in the record, so
    // setting the count back to 2 brings them out again.
    compose.nChannelCount = -5;
    EXPECT_FALSE(Doc(Pack("ComposeChannel", &compose, sizeof compose)).isMember("ChannelCombination"));
    compose.nChannelCount = 2;
    EXPECT_EQ(Doc(Pack("ComposeChannel", &compose, sizeof compose))["ChannelCombination"].size(), 2u);
    // A record one byte short is refused, which Pack reports as "!".
    EXPECT_EQ(Pack("ComposeChannel", &compose, sizeof compose - 1), "!");
}

TEST(AudioRouting, SpiritMatrixVolumesAndInput)
{
    tagCFG_AUDIOSPIRIT_CHANNEL_ITEM channels[3] = {};
    tagCFG_AUDIOSPIRIT_SETTING spirit{};
    spirit.pstuChannels = channels;
    // On the way in the count is the capacity of the caller's array, on the way out the number of
    // entries filled. Anyone who parses into the same record again has to set it anew.
    spirit.nChannelCount = 3;
    ASSERT_EQ(Parse("AudioSpirit", Answer(R"({"Enable":1,"Property":[{"Channel":1},null,{"Preset":3},{},{}]})"), spirit),
              1);
    EXPECT_EQ(spirit.nChannelCount, 3);
    // The null in the list keeps its place: "Preset" 3 is the third entry of the answer and
    // arrives at index 2. The last two of the five entries find no room.
    EXPECT_EQ(channels[2].nPreset, 3);
    auto v = Doc(Pack("AudioSpirit", &spirit, sizeof spirit));
    EXPECT_TRUE(v["Linkage"]["LowerMatrix"].isMember("Out"));
    EXPECT_TRUE(v["Linkage"]["LowerMatrix"]["Out"].isNull());
    // Without an array nothing can be stored, so the count goes to 0 even though it was 3 and the
    // answer has an entry.
    spirit.pstuChannels = nullptr;
    spirit.nChannelCount = 3;
    ASSERT_EQ(Parse("AudioSpirit", Answer(R"({"Property":[{}]})"), spirit), 1);
    EXPECT_EQ(spirit.nChannelCount, 0);
    EXPECT_EQ(Pack("AudioSpirit", &spirit, sizeof spirit - 1), "!");

    auto matrix = std::make_unique<tagCFG_AUDIOMATRIX_SETTING>();
    // An output counts as valid when its "InputChannel" is a list. Null or a missing member leaves
    // bValid false.
    ASSERT_EQ(Parse("AudioMatrixConfig", Answer(R"([[{},{},{"InputChannel":null}],[{},{},{"InputChannel":[1,2]}]])"),
                    *matrix),
              1);
    EXPECT_FALSE(matrix->stuOutputs[0][2].bValid);
    EXPECT_TRUE(matrix->stuOutputs[1][2].bValid);
    v = Doc(Pack("AudioMatrixConfig", matrix.get(), sizeof *matrix));
    EXPECT_EQ(v[1][2]["InputChannel"][1].asInt(), 2);
    // An output that is not valid is written as null instead of being left out, since its index is
    // what identifies it: without this, output 2 would move to place 1.
    EXPECT_TRUE(v[1][1].isNull());
    // A valid output without inputs is written with its empty list and reads
    // back valid.
    matrix->stuOutputs[1][2].nInputCount = 0;
    const std::string empty = Pack("AudioMatrixConfig", matrix.get(), sizeof *matrix);
    EXPECT_TRUE(Doc(empty)[1][2]["InputChannel"].isArray());
    auto back = std::make_unique<tagCFG_AUDIOMATRIX_SETTING>();
    ASSERT_EQ(Parse("AudioMatrixConfig", Answer(empty), *back), 1);
    EXPECT_TRUE(back->stuOutputs[1][2].bValid);
    // A text buffer one byte smaller than the record is refused.
    std::vector<char> small(sizeof *matrix - 1);
    EXPECT_EQ(CLIENT_PacketData("AudioMatrixConfig", matrix.get(), sizeof *matrix, small.data(),
                                static_cast<unsigned>(small.size())),
              0);

    tagCFG_OUTPUT_VOLUME_SETTING volumes{};
    ASSERT_EQ(Parse("AudioOutputVolume", Answer("[200,5]"), volumes), 1);
    // A volume is kept as a signed byte: 200 becomes 200 - 256 = -56, and that is also what is
    // written back.
    EXPECT_EQ(volumes.nVolumes[0], -56);
    EXPECT_EQ(Doc(Pack("AudioOutputVolume", &volumes, sizeof volumes)), Doc("[-56,5]"));
    // A null table is an error, but an empty list is a valid answer with no volumes.
    EXPECT_EQ(Parse("AudioOutputVolume", Answer("null"), volumes), 0);
    ASSERT_EQ(Parse("AudioOutputVolume", Answer("[]"), volumes), 1);
    EXPECT_EQ(volumes.nVolumeCount, 0);

    tagCFG_AUDIO_INPUT_SOURCE source{};
    ASSERT_EQ(Parse("AudioInput", Answer(R"({"AudioSource":"Coaxial"})"), source), 1);
    EXPECT_EQ(Doc(Pack("AudioInput", &source, sizeof source)), Doc(R"({"AudioSource":"Coaxial"})"));
    EXPECT_EQ(Pack("AudioInput", &source, 1), "!");
}

TEST(AudioRouting, SpeakCaps)
{
    auto caps = std::make_unique<tagCFG_SPEAK_CAPS_SETTING>();
    // A mark that shows whether a successful parse without capabilities writes to the record.
    caps->nFormatCount = 9;
    // Empty "caps" without a "result" fails, while a true "result" without "caps" succeeds.
    EXPECT_EQ(Parse("speak.getCaps", R"({"params":{"caps":{}}})", *caps), 0);
    ASSERT_EQ(Parse("speak.getCaps", R"({"result":true})", *caps), 1);
    EXPECT_EQ(caps->nFormatCount, 9);  // no caps: nothing written
    // Format names match by exact case: "G.711Mu" is type 3, while "g.711mu" is still counted as a
    // format but gets type 0.
    ASSERT_EQ(Parse("speak.getCaps",
                    Caps(R"({"SupportedAudioFormat":[{"Format":"G.711Mu","Property":[{"SampleRate":8000}]},{"Format":"g.711mu"}]})"),
                    *caps),
              1);
    EXPECT_EQ(caps->nFormatCount, 2);
    EXPECT_EQ(caps->stuFormats[0].emAudioType, 3);
    EXPECT_EQ(caps->stuFormats[0].stuProperties[0].nSampleRate, 8000);
    EXPECT_EQ(caps->stuFormats[1].emAudioType, 0);
}

TEST(DoorStations, MemberOrderTypesAndNullStations)
{
    auto list = std::make_unique<tagCFG_VTO_LIST_SETTING>();
    std::string table = "{";
    for (int i = 0; i < 130; ++i) {
        char id[8];
        // The ids are padded to three digits so that their byte order, in which the stations are
        // stored, is also their numeric order. Otherwise "10" would come before "2" and the
        // indices below would not fit.
        std::snprintf(id, sizeof id, "%03d", i);
        // Station 0 has a type name in the wrong case, station 1 is null, and the others are
        // "Wall", which is type 2.
        table += std::string(i ? "," : "") + "\"" + id + "\":" +
                 (i == 1 ? std::string("null") : R"({"Type":")" + std::string(i == 0 ? "vto" : "Wall") + R"(","Port":-1})");
    }
    ASSERT_EQ(Parse("VTOInfo", Answer(table + "}"), *list), 1);
    EXPECT_EQ(list->nVTOCount, 128);
    EXPECT_EQ(list->stuVTOs[0].emType, 0);
    // The null station uses up a slot, and its id stays empty.
    EXPECT_STREQ(list->stuVTOs[1].szID, "");
    EXPECT_EQ(list->stuVTOs[2].emType, 2);
    const auto v = Doc(Pack("VTOInfo", list.get(), sizeof *list));
    // Of the 130 stations 128 were stored, and the one with an empty id is not written, which
    // leaves 127.
    EXPECT_EQ(v.size(), 127u);
    EXPECT_EQ(v["000"]["Type"].asString(), "");
    // The port goes out unsigned, so the -1 that was read appears as 4294967295.
    EXPECT_EQ(v["002"]["Port"].asUInt(), 4294967295u);
    // Text that is not complete JSON fails, and it still sets the count to 0.
    EXPECT_EQ(Parse("VTOInfo", "{", *list), 0);
    EXPECT_EQ(list->nVTOCount, 0);
    // The count is limited to the array before the stations are written, so even this value gives
    // a normal packet.
    list->nVTOCount = INT32_MAX;
    EXPECT_NE(Pack("VTOInfo", list.get(), sizeof *list), "!");
    EXPECT_EQ(Pack("VTOInfo", list.get(), sizeof *list - 1), "!");
}

// The matrix, audio and door station packets write only the text and its
// zero: the caller's bytes behind them stay.
TEST(MatrixAudioPackets, OnlyTheTextAndItsZeroAreWritten)
{
    tagCFG_ANALOGMATRIX_ITEM analog{};
    std::strcpy(analog.szID, "m");
    tagCFG_MATRIX_PROTOCOL_ITEM protocol{};
    std::strcpy(protocol.szName, "p");
    auto lower = std::make_unique<tagCFG_LOWERMATRIX_SETTING>();
    tagCFG_COMPOSE_SETTING compose{};
    tagCFG_AUDIOSPIRIT_SETTING spirit{};
    auto matrix = std::make_unique<tagCFG_AUDIOMATRIX_SETTING>();
    tagCFG_OUTPUT_VOLUME_SETTING volumes{};
    tagCFG_AUDIO_INPUT_SOURCE source{};
    auto stations = std::make_unique<tagCFG_VTO_LIST_SETTING>();
    struct Case {
        const char* name;
        const void* in;
        std::size_t length;
    };
    const Case cases[] = {
        {"AnalogMatrix", &analog, sizeof analog},
        {"AnalogMatrixProtocol", &protocol, sizeof protocol},
        {"LowerMatrix", lower.get(), sizeof *lower},
        {"ComposeChannel", &compose, sizeof compose},
        {"AudioSpirit", &spirit, sizeof spirit},
        {"AudioMatrixConfig", matrix.get(), sizeof *matrix},
        {"AudioOutputVolume", &volumes, sizeof volumes},
        {"AudioInput", &source, sizeof source},
        {"VTOInfo", stations.get(), sizeof *stations},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One size serves all names: it is larger than the audio matrix record, whose packet is
        // refused when the buffer is smaller than the record.
        std::vector<char> out(sizeof(tagCFG_AUDIOMATRIX_SETTING) + 64, '#');
        ASSERT_EQ(CLIENT_PacketData(c.name, c.in, static_cast<unsigned>(c.length), out.data(),
                                    static_cast<unsigned>(out.size())),
                  1);
        const std::size_t end = std::strlen(out.data());
        ASSERT_GT(end, 0u);
        // Starts one past the terminating zero, the last byte a packet may write.
        for (std::size_t i = end + 1; i < out.size(); ++i) {
            ASSERT_EQ(out[i], '#') << i;
        }
    }
}

// Seeded random matrices and station lists come back from their text.
TEST(MatrixAudioRoundTrip, SeededRandomRecords)
{
    // A fixed seed gives the same records on each run, so a failure can be repeated.
    std::mt19937 rng(124);
    for (int round = 0; round < 10; ++round) {
        auto setting = std::make_unique<tagCFG_LOWERMATRIX_SETTING>();
        // Counts start at 1 and stay within 16 matrices, 32 outputs and 64 inputs. Nothing is cut
        // on the way, and the records can be compared as a whole.
        setting->nMatrixCount = 1 + static_cast<int32_t>(rng() % 16);
        for (int b = 0; b < setting->nMatrixCount; ++b) {
            auto& m = setting->stuMatrixes[b];
            m.nOutputCount = 1 + static_cast<int32_t>(rng() % 32);
            for (int i = 0; i < m.nOutputCount; ++i) {
                auto& o = m.stuOutputs[i];
                std::snprintf(o.szName, sizeof o.szName, "o%u", static_cast<unsigned>(rng()));
                o.emSplitMode = static_cast<int32_t>(1 + rng() % 16);
                o.nInputCount = static_cast<int32_t>(1 + rng() % 64);
                for (int k = 0; k < o.nInputCount; ++k) o.nInputs[k] = static_cast<int32_t>(rng() % 1000);
            }
        }
        auto back = std::make_unique<tagCFG_LOWERMATRIX_SETTING>();
        ASSERT_EQ(Parse("LowerMatrix", Answer(Pack("LowerMatrix", setting.get(), sizeof *setting, 8 << 20)), *back), 1);
        // Compares whole records, including the slots past each count. Both start zeroed, so a
        // stray write to an unused slot is caught as well.
        EXPECT_EQ(std::memcmp(setting.get(), back.get(), sizeof *setting), 0);

        auto list = std::make_unique<tagCFG_VTO_LIST_SETTING>();
        list->nVTOCount = static_cast<int32_t>(rng() % 128);
        for (int k = 0; k < list->nVTOCount; ++k) {
            auto& s = list->stuVTOs[k];
            // Padding keeps the order of ids equal to the slot order, so each station returns to
            // its own slot. The id must not be empty either, or the packet would skip the station.
            std::snprintf(s.szID, sizeof s.szID, "%04d", k);
            s.bEnable = rng() % 2;
            // Any 32-bit value will do, negative ones included: they are written unsigned and have
            // to come back as the same bits.
            s.nPort = static_cast<int32_t>(rng());
            s.emType = static_cast<int32_t>(rng() % 3);
            std::snprintf(s.szAddress, sizeof s.szAddress, "10.0.%u.%u", static_cast<unsigned>(rng() % 255),
                          static_cast<unsigned>(rng() % 255));
        }
        auto vto = std::make_unique<tagCFG_VTO_LIST_SETTING>();
        ASSERT_EQ(Parse("VTOInfo", Answer(Pack("VTOInfo", list.get(), sizeof *list)), *vto), 1);
        EXPECT_EQ(std::memcmp(list.get(), vto.get(), sizeof *list), 0);
    }
}

}  // namespace
