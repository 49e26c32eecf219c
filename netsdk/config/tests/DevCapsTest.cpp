// Device capabilities by type against the demo device: the table of types,
// the encode capabilities from the text protocol and from the binary encode
// state with the picture-size table, the remote objects made and released
// around a capability request, the typed requests with their record sizes,
// and CLIENT_GetDevCaps for the nine types.
#include <cstring>

#include "netsdk/config/DevCaps.h"
#include "netsdk/config/tests/NewConfigTestUtil.h"
#include "netsdk/include/qxnetsdk_caps.h"
#include "netsdk/requests/ImageSize.h"
#include "tools/demo-device/DemoCaps.h"

using namespace newconfigtest;
using NetSDK::Json::Value;

namespace {

constexpr int kWait = 1000;
// The reader's return values are compared in the form code() gives, while CLIENT_GetLastError in
// the last test is compared with the plain NET_ constant. Keep the two forms apart when adding a
// check.
const int kIllegal = code(NET_ILLEGAL_PARAM);
const int kUnsupported = code(NET_UNSUPPORTED);

// The binary encode state: main mask, encode mode mask, 32 extra masks and
// one frame rate byte per picture-size code.
std::string encodeState(uint32_t mainMask, uint32_t modeMask, const std::vector<uint32_t>& extraMasks,
                        const std::map<int, uint8_t>& frames)
{
    // Bytes no caller sets stay zero. The 32 extra masks take bytes 16 to 143, and the codes 0 to
    // 31 have their frame rates at bytes 152 to 183, so code 17 lands on byte 169.
    std::string block(280, '\0');
    // Stores v low byte first whatever the host's own order is: 1 << 17, which is 0x00020000,
    // becomes the bytes 00 00 02 00.
    auto put = [&block](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i) block[static_cast<std::size_t>(at + i)] = static_cast<char>(v >> (8 * i));
    };
    put(4, mainMask);
    put(8, modeMask);
    // Pass at most 32 masks. Index 34 would start at byte 16 + 4 * 34 = 152 and overwrite the
    // first frame rates.
    for (std::size_t i = 0; i < extraMasks.size(); ++i) put(16 + 4 * static_cast<int>(i), extraMasks[i]);
    for (const auto& [code, rate] : frames) block[static_cast<std::size_t>(152 + code)] = static_cast<char>(rate);
    return block;
}

// Turns the filled part of a stream's resolution table into pairs that can be compared in one
// step. The table's order is kept, so a wrong order fails a test just as a wrong size does.
std::vector<std::pair<int, int>> sizesOf(const tagNET_STREAM_CFG_CAPS& caps)
{
    // The count decides how far the table is read. Entries past nResolutionTypeNum are left out,
    // so a reader that fills sizes but forgets the count gives an empty list.
    std::vector<std::pair<int, int>> out;
    for (int i = 0; i < caps.nResolutionTypeNum; ++i)
        out.emplace_back(caps.stuResolutionTypes[i].nWidth, caps.stuResolutionTypes[i].nHeight);
    return out;
}

// Builds a CDevCaps over the test host, with both binary queries replaced by lambdas that read the
// fixture's fields at call time. A test therefore sets m_standard, m_state or m_host.words before
// the call and learns from the counters which path gave the answer.
class DevCapsTest : public NewConfigTest {
protected:
    void SetUp() override
    {
        NewConfigTest::SetUp();
        talvo::demo::installCaps(*m_dev, &m_caps);
        // Starts with no listed JSON methods. The encode and fisheye types depend on this list, so
        // a test that wants their JSON path must add the method name itself.
        m_host.listed.clear();
        DevCapsBinary binary;
        // Answers the attribute query with zeros except for byte 10, from which the reader takes
        // the video standard. That one byte decides between 576 and 480 lines in the sizes it
        // reports.
        binary.queryAttribute = [this](afk_device_s*, char* buffer, int length, int* returned, int) {
            ++m_attributeReads;
            std::memset(buffer, 0, static_cast<std::size_t>(length));
            buffer[10] = static_cast<char>(m_standard);
            *returned = length;
            return 0;
        };
        binary.queryEncodeState = [this](afk_device_s*, char* buffer, int length, int* returned, int) {
            ++m_stateReads;
            // An empty m_state makes the query fail as unsupported. This is the default, so a test
            // that expects an encode state has to fill it first.
            if (m_state.empty()) return code(NET_UNSUPPORTED);
            // The smaller of the two lengths is copied: a short buffer is not overrun, and a long
            // one does not read past the end of m_state.
            std::memcpy(buffer, m_state.data(), std::min<std::size_t>(m_state.size(), static_cast<std::size_t>(length)));
            *returned = length;
            return 0;
        };
        // Comes after the base SetUp because the reader is built on *m_config. The lambdas hold
        // this, so the reader must not be used once the fixture is gone.
        m_capsReader = std::make_unique<CDevCaps>(&m_host, *m_config, binary);
    }
    void TearDown() override
    {
        // The reader goes first because it was built on the host and configuration that the base
        // class provides; the base teardown follows when nothing uses them through the reader.
        m_capsReader.reset();
        NewConfigTest::TearDown();
    }
    // A codec that records what the reader asks and reads one number.
    DevCapsCodec numberCodec(int type)
    {
        // Sets the answer half of the codec and leaves request unset, so the parameters seen by
        // the device in these tests are the ones the reader writes by itself.
        DevCapsCodec c;
        // type is captured by value because the codec is kept by the reader and runs long after
        // this function has returned.
        c.answer = [type](const DevCapsQuery&, const Value& reply, void* out) {
            const Value& params = reply["params"];
            if (!params["caps"].isObject()) return false;
            // out points to a different record for each type, so the cast is made for video
            // detection alone. The other types just report that a caps object arrived.
            if (type == NET_DEVCAPS_VIDEO_DETECT)
                static_cast<tagNET_OUT_VIDEO_DETECT_CAPS*>(out)->nMotionRows = params["caps"]["MotionRows"].asUInt();
            return true;
        };
        return c;
    }
    std::unique_ptr<tagNET_OUT_ENCODE_CFG_CAPS> encodeOut()
    {
        auto out = std::make_unique<tagNET_OUT_ENCODE_CFG_CAPS>();
        // Clearing comes before dwSize is set, because the reader goes by dwSize to decide how
        // much of the record it may fill. The other order would hand it a size of 0.
        std::memset(out.get(), 0, sizeof *out);
        out->dwSize = sizeof *out;
        return out;
    }
    // The channel counts from 0 here. The text protocol counts from 1, so channel 2 leaves as
    // "Channel":3, while the JSON method gets the number unchanged.
    int readEncode(tagNET_OUT_ENCODE_CFG_CAPS* out, int channel = 0)
    {
        tagNET_IN_ENCODE_CFG_CAPS in{};
        in.dwSize = sizeof in;
        in.nChannelId = channel;
        return m_capsReader->GetDevCaps(dev(), NET_DEVCAPS_ENCODE_CFG, &in, out, kWait);
    }

    talvo::demo::DemoCaps m_caps;
    std::unique_ptr<CDevCaps> m_capsReader;
    // Read at each attribute query, so a test may change the standard between two calls on the
    // same reader.
    int m_standard = imagesize::PAL;
    std::string m_state;
    // The two counters show which binary queries ran. A zero in m_stateReads proves that the
    // encode answer came from the text or JSON path.
    int m_attributeReads = 0;
    int m_stateReads = 0;
};

}  // namespace

// Bad arguments must be refused before anything is sent, which the empty request list at the end
// proves. A null device has its own error, distinct from the one for a bad type or a null record.
TEST_F(DevCapsTest, TypesOutsideTheTableAndMissingRecords)
{
    tagNET_IN_POS_GETCAPS in{sizeof in};
    tagNET_OUT_POS_GETCAPS out{};
    out.dwSize = sizeof out;
    // 0 and 10 are the nearest neighbours of the valid range 1 to 9, so an off-by-one in the table
    // lookup shows up here.
    for (int type : {0, 10, -1, 1000}) EXPECT_EQ(m_capsReader->GetDevCaps(dev(), type, &in, &out, kWait), kIllegal) << type;
    EXPECT_EQ(m_capsReader->GetDevCaps(dev(), NET_DEVCAPS_POS, nullptr, &out, kWait), kIllegal);
    EXPECT_EQ(m_capsReader->GetDevCaps(dev(), NET_DEVCAPS_POS, &in, nullptr, kWait), kIllegal);
    EXPECT_EQ(m_capsReader->GetDevCaps(nullptr, NET_DEVCAPS_POS, &in, &out, kWait), code(NET_INVALID_HANDLE));
    EXPECT_TRUE(requests().empty());
}

// Follows one text answer through the picture-size table for three standards. Bit n of a mask
// selects code n, and the sizes come out in rising code order.
TEST_F(DevCapsTest, TheTextProtocolMasksBecomePictureSizes)
{
    // Word 30 of the host's ability words turns the text protocol on. While it is 0 the reader
    // sends no text request and goes straight to the encode state.
    m_host.words[30] = 1;
    // 262149 is 0x40005, so the main stream has codes 0, 2 and 18. The extra masks 8 and 4 are
    // joined to 12, giving codes 2 and 3. Frame rates are indexed by code: 25 for code 0, 12 for
    // code 2, 6 for code 3 and 30 for code 18.
    m_manager.setTextConfig("DspEncodeCap", R"({"DspEncodeCap":{"EncodeModeMask":10,"ImageSizeMask":262149,)"
                           R"("ImageSizeMask_Assi":[8,0,4],"MaxFrameOfImageSize":[25,0,12,6,0,0,0,0,0,0,0,0,0,0,0,0,0,0,30]}})");
    // The standard changes the line count of the older sizes, 576 to 480 and 288 to 240, but
    // leaves 1920 by 1080 as it is.
    struct Case {
        int standard;
        std::vector<std::pair<int, int>> main, extra;
    } cases[] = {
        {imagesize::PAL, {{704, 576}, {704, 288}, {1920, 1080}}, {{704, 288}, {352, 288}}},
        {imagesize::NTSC, {{704, 480}, {704, 240}, {1920, 1080}}, {{704, 240}, {352, 240}}},
        {7, {{704, 576}, {704, 288}, {1920, 1080}}, {{704, 288}, {352, 288}}},  // unknown standards count as PAL
    };
    for (const Case& c : cases) {
        m_standard = c.standard;
        auto out = encodeOut();
        ASSERT_EQ(readEncode(out.get(), 2), 0);
        const tagNET_STREAM_CFG_CAPS& main = out->stuMainFormatCaps[0];
        const tagNET_STREAM_CFG_CAPS& extra = out->stuExtraFormatCaps[0];
        EXPECT_EQ(sizesOf(main), c.main) << c.standard;
        EXPECT_EQ(sizesOf(extra), c.extra) << c.standard;
        EXPECT_EQ(main.dwEncodeModeMask, 10u);
        EXPECT_EQ(extra.dwEncodeModeMask, 10u);
        // The rates are stored by position in the resolution list and not by code: entry 1 of the
        // main stream is code 2, hence 12, and entry 1 of the extra stream is code 3, hence 6.
        EXPECT_EQ(main.nResolutionFPSMax[0], 25);
        EXPECT_EQ(main.nResolutionFPSMax[1], 12);
        EXPECT_EQ(main.nResolutionFPSMax[2], 30);
        EXPECT_EQ(extra.nResolutionFPSMax[1], 6);
        EXPECT_EQ(out->nMainFormCaps, 1);
        EXPECT_EQ(out->nExtraFormCaps, 1);
        EXPECT_EQ(main.dwSize, sizeof main);
    }
    // A mode mask other than 0 makes the text answer sufficient, so the binary state must not be
    // asked for in any of the three rounds.
    EXPECT_EQ(m_stateReads, 0);
    ASSERT_FALSE(m_manager.textRequests().empty());
    EXPECT_EQ(m_manager.textRequests().front(),
              R"({"Request":{"Channel":3,"Name":"DspEncodeCap","OperateType":"GetConfig"}})");
}

// A text answer whose EncodeModeMask is 0 counts as no answer, even though it names a picture
// size. The reader then asks for the binary state and takes sizes, rates and mode mask from there.
TEST_F(DevCapsTest, AnEmptyModeMaskFallsBackToTheEncodeState)
{
    m_host.words[30] = 1;
    // ImageSizeMask 1 would add 704 by 576 to the main stream if the text answer were merged in,
    // so the size lists below would show it.
    m_manager.setTextConfig("DspEncodeCap", R"({"DspEncodeCap":{"EncodeModeMask":0,"ImageSizeMask":1}})");
    std::vector<uint32_t> extras(32, 0);
    // The masks sit at indexes 0 and 31 although the main mask has only codes 17 and 28. Their
    // bits must still be reported: the extra masks are joined regardless of which main sizes are
    // on.
    extras[0] = 1u << 3;
    extras[31] = 1u << 31;
    m_state = encodeState((1u << 17) | (1u << 28), 6, extras, {{17, 30}, {28, 25}, {3, 15}, {31, 5}});
    auto out = encodeOut();
    ASSERT_EQ(readEncode(out.get()), 0);
    // Only the state's sizes: the text answer's are not kept beside them.
    EXPECT_EQ(sizesOf(out->stuMainFormatCaps[0]), (std::vector<std::pair<int, int>>{{1280, 720}, {960, 576}}));
    EXPECT_EQ(sizesOf(out->stuExtraFormatCaps[0]), (std::vector<std::pair<int, int>>{{352, 288}, {320, 180}}));
    // The same rule as for the text answer: code 17 gives 1280 by 720 at 30, code 28 gives 960 by
    // 576 at 25, and code 31, second in the extra list, has 5.
    EXPECT_EQ(out->stuMainFormatCaps[0].nResolutionFPSMax[0], 30);
    EXPECT_EQ(out->stuMainFormatCaps[0].nResolutionFPSMax[1], 25);
    EXPECT_EQ(out->stuExtraFormatCaps[0].nResolutionFPSMax[1], 5);
    EXPECT_EQ(out->stuMainFormatCaps[0].dwEncodeModeMask, 6u);
    EXPECT_EQ(m_stateReads, 1);
}

TEST_F(DevCapsTest, WithoutTheTextProtocolTheEncodeStateAnswers)
{
    // With all 32 bits set no code is skipped, so position and code are the same number and the
    // loop below can index the table by code.
    m_state = encodeState(0xFFFFFFFFu, 1, {}, {});
    auto out = encodeOut();
    ASSERT_EQ(readEncode(out.get()), 0);
    EXPECT_TRUE(m_manager.textRequests().empty());
    ASSERT_EQ(out->stuMainFormatCaps[0].nResolutionTypeNum, 32);
    for (int code = 0; code < 32; ++code) {
        int w = 0, h = 0;
        imagesize::SizeOfCode(code, imagesize::PAL, w, h);
        EXPECT_EQ(out->stuMainFormatCaps[0].stuResolutionTypes[code].nWidth, w) << code;
        EXPECT_EQ(out->stuMainFormatCaps[0].stuResolutionTypes[code].nHeight, h) << code;
    }
    // No extra masks were given, so the extra stream has no sizes. Nothing is copied over from the
    // main stream.
    EXPECT_EQ(out->stuExtraFormatCaps[0].nResolutionTypeNum, 0);

    // Both readers failing: the caller sees zeros and the failure.
    m_state.clear();
    // The text protocol is on but no DspEncodeCap answer has been set, and the empty m_state makes
    // the encode state fail as well.
    m_host.words[30] = 1;
    out = encodeOut();
    // A leftover value that must be gone after the failure. The reader clears the caller's record
    // but keeps its dwSize, so the same record can be passed again.
    out->nMainFormCaps = 9;
    EXPECT_EQ(readEncode(out.get()), kUnsupported);
    EXPECT_EQ(out->nMainFormCaps, 0);
    EXPECT_EQ(out->dwSize, sizeof *out);
}

// The record size given by the caller limits what is written. The test fills a full-sized buffer
// with 0xAB, declares 604 bytes of it, and checks that byte 604 and those after it are unchanged.
TEST_F(DevCapsTest, ACallersShorterEncodeRecordIsFilledOnlyAsFarAsItReaches)
{
    m_state = encodeState(1, 1, {}, {{0, 25}});
    constexpr uint32_t kShort = 4 + 600;  // into the first main-stream entry
    std::vector<unsigned char> buffer(sizeof(tagNET_OUT_ENCODE_CFG_CAPS), 0xAB);
    uint32_t size = kShort;
    // dwSize is the first field, so writing the size at the start of the raw buffer makes it a
    // record that claims 604 bytes.
    std::memcpy(buffer.data(), &size, sizeof size);
    tagNET_IN_ENCODE_CFG_CAPS in{};
    in.dwSize = sizeof in;
    ASSERT_EQ(m_capsReader->GetDevCaps(dev(), NET_DEVCAPS_ENCODE_CFG, &in, buffer.data(), kWait), 0);
    for (std::size_t i = kShort; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0xAB) << i;
    tagNET_STREAM_CFG_CAPS first;
    // The first stream entry begins right after the 4-byte size. Just 600 bytes of it are copied,
    // so a check added here must stay within fields that lie in that part.
    std::memcpy(&first, buffer.data() + 4, 600);
    EXPECT_EQ(first.dwEncodeModeMask, 1u);
    EXPECT_EQ(first.stuResolutionTypes[0].nWidth, 704);
}

// A device that lists encode.getConfigCaps commits the reader to the JSON path. Without a codec
// the call ends as unsupported with nothing sent, and it does not fall back to the binary state.
TEST_F(DevCapsTest, TheJsonEncodeCapabilityNeedsItsRequestObject)
{
    m_host.listed = {"encode.getConfigCaps"};
    auto out = encodeOut();
    EXPECT_EQ(readEncode(out.get()), kUnsupported);
    EXPECT_TRUE(requests("encode.getConfigCaps").empty());

    DevCapsCodec codec;
    // The codec writes the request parameters itself. Channel 5 therefore arrives as 5, without
    // the shift by one that the text protocol makes.
    codec.request = [](const DevCapsQuery& query, Value& params) {
        params["channel"] = static_cast<const tagNET_IN_ENCODE_CFG_CAPS*>(query.in)->nChannelId;
    };
    codec.answer = [](const DevCapsQuery&, const Value& reply, void* o) {
        static_cast<tagNET_OUT_ENCODE_CFG_CAPS*>(o)->nMainFormCaps = reply["params"]["caps"]["Main"].asInt();
        return true;
    };
    m_capsReader->SetCodec(NET_DEVCAPS_ENCODE_CFG, codec);
    m_caps.setCaps("encode.getConfigCaps", R"({"caps":{"Main":2}})");
    ASSERT_EQ(readEncode(out.get(), 5), 0);
    EXPECT_EQ(out->nMainFormCaps, 2);
    const auto sent = requests("encode.getConfigCaps");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(parseJson(sent[0].text)["params"]["channel"].asInt(), 5);
    // Covers both calls above, so neither the refused read nor the successful one touched the
    // encode state.
    EXPECT_EQ(m_stateReads, 0);
}

// Four types run the same sequence: the factory makes an object, the capability method is called
// on it, and destroy releases it. They differ in where the caller's input goes, either into the
// factory call or into the capability call.
TEST_F(DevCapsTest, RemoteObjectsAreMadeAskedAndReleased)
{
    m_host.listed = {"devVideoDetect.getCaps", "devVideoInput.getCapsEx", "monitorWallManager.getCompositeCaps",
                     "SequencePower.getCaps"};
    for (int type : {NET_DEVCAPS_VIDEO_DETECT, NET_DEVCAPS_VIDEOIN_FISHEYE, NET_DEVCAPS_COMPOSITE, NET_DEVCAPS_SEQPOWER})
        m_capsReader->SetCodec(type, numberCodec(type));
    m_caps.setCaps("devVideoDetect.getCaps", R"({"caps":{"MotionRows":18}})");
    m_caps.setCaps("devVideoInput.getCapsEx", R"({"caps":{}})");
    m_caps.setCaps("monitorWallManager.getCompositeCaps", R"({"caps":{}})");
    m_caps.setCaps("SequencePower.getCaps", R"({"caps":{}})");

    // The channel goes into the factory's parameters. getCaps itself then has none, because the
    // object already belongs to channel 3.
    tagNET_IN_VIDEO_DETECT_CAPS detectIn{sizeof detectIn, 3};
    tagNET_OUT_VIDEO_DETECT_CAPS detectOut{};
    detectOut.dwSize = sizeof detectOut;
    ASSERT_EQ(m_capsReader->GetDevCaps(dev(), NET_DEVCAPS_VIDEO_DETECT, &detectIn, &detectOut, kWait), 0);
    EXPECT_EQ(detectOut.nMotionRows, 18u);

    tagNET_IN_VIDEOIN_FISHEYE_CAPS fishIn{sizeof fishIn, 1};
    tagNET_OUT_VIDEOIN_FISHEYE_CAPS fishOut{};
    fishOut.dwSize = sizeof fishOut;
    ASSERT_EQ(m_capsReader->GetDevCaps(dev(), NET_DEVCAPS_VIDEOIN_FISHEYE, &fishIn, &fishOut, kWait), 0);

    auto compositeIn = std::make_unique<tagNET_IN_COMPOSITE_CAPS>();
    std::memset(compositeIn.get(), 0, sizeof *compositeIn);
    compositeIn->dwSize = sizeof *compositeIn;
    // The count limits how many of the channel numbers are sent, here 4, 5 and 7. The layout
    // becomes the text "2x3", width first.
    compositeIn->nChannelCount = 3;
    compositeIn->anChannels[0] = 4;
    compositeIn->anChannels[1] = 5;
    compositeIn->anChannels[2] = 7;
    compositeIn->nLayoutWidth = 2;
    compositeIn->nLayoutHeight = 3;
    tagNET_OUT_COMPOSITE_CAPS compositeOut{};
    compositeOut.dwSize = sizeof compositeOut;
    ASSERT_EQ(m_capsReader->GetDevCaps(dev(), NET_DEVCAPS_COMPOSITE, compositeIn.get(), &compositeOut, kWait), 0);

    const char* id = "power-7";
    tagNET_IN_CAP_SEQPOWER powerIn{sizeof powerIn, id};
    tagNET_OUT_CAP_SEQPOWER powerOut{sizeof powerOut, 0};
    ASSERT_EQ(m_capsReader->GetDevCaps(dev(), NET_DEVCAPS_SEQPOWER, &powerIn, &powerOut, kWait), 0);

    // The requests as the device saw them.
    struct Expect {
        // One row for each exchange, in the order it must happen. withObject is false for the
        // factory calls, which have no object yet, and true once an object number has to be sent
        // along.
        const char* method;
        const char* params;  // compact JSON of "params"
        bool withObject;
    } expected[] = {
        {"devVideoDetect.factory.instance", R"({"channel":3})", false},
        {"devVideoDetect.getCaps", "null", true},
        {"devVideoDetect.destroy", "null", true},
        {"devVideoInput.factory.instance", R"({"channel":1})", false},
        {"devVideoInput.getCapsEx", R"({"Name":"VideoInFishEye"})", true},
        {"devVideoInput.destroy", "null", true},
        {"monitorWallManager.factory.instance", "null", false},
        {"monitorWallManager.getCompositeCaps", R"({"channels":[4,5,7],"layout":"2x3"})", true},
        {"monitorWallManager.destroy", "null", true},
        {"SequencePower.factory.instance", R"({"DeviceID":"power-7"})", false},
        {"SequencePower.getCaps", "null", true},
        {"SequencePower.destroy", "null", true},
    };
    std::vector<talvo::demo::JsonRequest> seen;
    // Questions about the method list are dropped so that the positions match the table, which
    // holds the object traffic alone.
    for (const auto& r : requests())
        if (r.method.find("listMethod") == std::string::npos) seen.push_back(r);
    ASSERT_EQ(seen.size(), std::size(expected));
    for (std::size_t i = 0; i < seen.size(); ++i) {
        const Value sent = parseJson(seen[i].text);
        EXPECT_EQ(seen[i].method, expected[i].method) << i;
        // Both sides are parsed before comparing, so the order of keys and the spacing of the sent
        // text do not matter.
        EXPECT_EQ(sent["params"], parseJson(expected[i].params)) << expected[i].method;
        // An object member of 0 counts as no object, so a reader that ignores the factory's result
        // fails in the rows that need one.
        EXPECT_EQ(sent.isMember("object") && sent["object"].asUInt() != 0, expected[i].withObject) << expected[i].method;
    }
    // Zero objects left means that each one made here was also destroyed.
    EXPECT_EQ(m_caps.liveObjects(), 0);
    everyRequestIsJson();
}

// Walks through the stages at which a request can stop: the method is not listed, the factory
// gives no object, the input record is bad, or no codec is set. The last two must stop before the
// device is asked.
TEST_F(DevCapsTest, RemoteObjectRefusals)
{
    m_capsReader->SetCodec(NET_DEVCAPS_VIDEOIN_FISHEYE, numberCodec(NET_DEVCAPS_VIDEOIN_FISHEYE));
    m_capsReader->SetCodec(NET_DEVCAPS_SEQPOWER, numberCodec(NET_DEVCAPS_SEQPOWER));
    m_capsReader->SetCodec(NET_DEVCAPS_COMPOSITE, numberCodec(NET_DEVCAPS_COMPOSITE));
    tagNET_IN_VIDEOIN_FISHEYE_CAPS fishIn{sizeof fishIn, 0};
    tagNET_OUT_VIDEOIN_FISHEYE_CAPS fishOut{};
    fishOut.dwSize = sizeof fishOut;
    // Not listed by the device.
    EXPECT_EQ(m_capsReader->GetDevCaps(dev(), NET_DEVCAPS_VIDEOIN_FISHEYE, &fishIn, &fishOut, kWait), kUnsupported);
    // Listed, but the factory gives no object: nothing to destroy.
    m_host.listed = {"devVideoInput.getCapsEx", "SequencePower.getCaps", "monitorWallManager.getCompositeCaps",
                     "devVideoDetect.getCaps"};
    // The factory call itself is still sent. What must not follow is the capability call or a
    // destroy, as there is no object number to use in them.
    m_caps.refuseInstance("devVideoInput");
    EXPECT_EQ(m_capsReader->GetDevCaps(dev(), NET_DEVCAPS_VIDEOIN_FISHEYE, &fishIn, &fishOut, kWait),
              code(NET_ERROR_GET_INSTANCE));
    EXPECT_TRUE(m_caps.destroyed().empty());
    EXPECT_TRUE(requests("devVideoInput.getCapsEx").empty());

    // Records that fail their own checks are refused before any exchange.
    const std::size_t before = requests().size();
    tagNET_IN_CAP_SEQPOWER powerIn{sizeof powerIn, ""};
    tagNET_OUT_CAP_SEQPOWER powerOut{sizeof powerOut, 0};
    EXPECT_EQ(m_capsReader->GetDevCaps(dev(), NET_DEVCAPS_SEQPOWER, &powerIn, &powerOut, kWait), kIllegal);
    powerIn.pszDeviceID = nullptr;
    EXPECT_EQ(m_capsReader->GetDevCaps(dev(), NET_DEVCAPS_SEQPOWER, &powerIn, &powerOut, kWait), kIllegal);
    auto compositeIn = std::make_unique<tagNET_IN_COMPOSITE_CAPS>();
    std::memset(compositeIn.get(), 0, sizeof *compositeIn);
    compositeIn->dwSize = sizeof *compositeIn;
    tagNET_OUT_COMPOSITE_CAPS compositeOut{};
    compositeOut.dwSize = sizeof compositeOut;
    // Each tuple breaks one condition and keeps the others valid: no channels, a width of 0, and a
    // negative height.
    for (auto [count, w, h] : {std::tuple{0, 2, 2}, std::tuple{1, 0, 2}, std::tuple{1, 2, -1}}) {
        compositeIn->nChannelCount = count;
        compositeIn->nLayoutWidth = w;
        compositeIn->nLayoutHeight = h;
        EXPECT_EQ(m_capsReader->GetDevCaps(dev(), NET_DEVCAPS_COMPOSITE, compositeIn.get(), &compositeOut, kWait),
                  kIllegal);
    }
    tagNET_IN_VIDEO_DETECT_CAPS detectIn{sizeof detectIn, -1};
    tagNET_OUT_VIDEO_DETECT_CAPS detectOut{};
    detectOut.dwSize = sizeof detectOut;
    EXPECT_EQ(m_capsReader->GetDevCaps(dev(), NET_DEVCAPS_VIDEO_DETECT, &detectIn, &detectOut, kWait), kIllegal);
    detectIn.dwSize = 0;
    EXPECT_EQ(m_capsReader->GetDevCaps(dev(), NET_DEVCAPS_VIDEO_DETECT, &detectIn, &detectOut, kWait), kIllegal);
    EXPECT_EQ(requests().size(), before);
    // A type whose answer no module reads yet answers as a device without it.
    detectIn = {sizeof detectIn, 0};
    EXPECT_EQ(m_capsReader->GetDevCaps(dev(), NET_DEVCAPS_VIDEO_DETECT, &detectIn, &detectOut, kWait), kUnsupported);
    EXPECT_EQ(requests().size(), before);
}

// Names become numbers: Net is 1, RS232 is 2, RS485 is 3, and for protocols NONE is 1 and POS is
// 2. An unknown name is stored as 0 and keeps its place in the list.
TEST_F(DevCapsTest, PointOfSaleCapabilities)
{
    // The second case sends twelve connect types and keeps the first ten. In the third, a text
    // where a list or a number is expected counts as absent. The last has no caps at all and still
    // succeeds.
    struct Case {
        const char* caps;
        std::vector<int> connect, protocols;
        int maxNum;
    } cases[] = {
        {R"({"caps":{"ConnectType":["RS485","Bluetooth"],"Protocol":["POS","NONE","x"],"MaxNum":4}})", {3, 0}, {2, 1, 0}, 4},
        {R"({"caps":{"ConnectType":["Net","RS232","RS485","Net","Net","Net","Net","Net","Net","RS232","RS485","Net"]}})",
         {1, 2, 3, 1, 1, 1, 1, 1, 1, 2}, {}, 0},
        {R"({"caps":{"ConnectType":"Net","MaxNum":"7"}})", {}, {}, 0},
        {R"({})", {}, {}, 0},
    };
    for (const Case& c : cases) {
        m_caps.setCaps("POS.getCaps", c.caps);
        tagNET_IN_POS_GETCAPS in{sizeof in};
        tagNET_OUT_POS_GETCAPS out{};
        out.dwSize = sizeof out;
        // A leftover value, so the cases without a usable MaxNum prove that the reader writes 0
        // and does not merely leave the field alone.
        out.nMaxNum = 99;
        ASSERT_EQ(m_capsReader->GetDevCaps(dev(), NET_DEVCAPS_POS, &in, &out, kWait), 0) << c.caps;
        EXPECT_EQ(std::vector<int>(out.emConnectTypes, out.emConnectTypes + out.nConnectTypeNum), c.connect) << c.caps;
        EXPECT_EQ(std::vector<int>(out.emProtocols, out.emProtocols + out.nProtocolNum), c.protocols) << c.caps;
        EXPECT_EQ(out.nMaxNum, c.maxNum) << c.caps;
    }
    const auto sent = requests("POS.getCaps");
    ASSERT_EQ(sent.size(), std::size(cases));
    const Value first = parseJson(sent[0].text);
    // This type needs no remote object: the method is called directly with a fixed parameter, and
    // no factory request may appear.
    EXPECT_EQ(first["params"], parseJson(R"({"type":"All"})"));
    EXPECT_FALSE(first.isMember("object"));
    EXPECT_TRUE(requests("POS.factory.instance").empty());
}

TEST_F(DevCapsTest, UserManagementCapabilitiesAndRecordSizes)
{
    m_caps.setCaps("userManager.getCaps",
                   R"({"caps":{"AccountLimitation":true,"IndividualAccessFilter":false,"MaxPageSize":64}})");
    tagNET_IN_USER_MNG_GETCAPS in{sizeof in};
    tagNET_OUT_USER_MNG_GETCAPS out{};
    out.dwSize = sizeof out;
    ASSERT_EQ(m_capsReader->GetDevCaps(dev(), NET_DEVCAPS_USER_MNG, &in, &out, kWait), 0);
    EXPECT_TRUE(out.bAccountLimitation);
    EXPECT_FALSE(out.bIndividualAccessFilter);
    EXPECT_EQ(out.dwMaxPageSize, 64u);
    const auto sent = requests("userManager.getCaps");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(parseJson(sent[0].text)["params"].isNull());

    // A record of an older, shorter layout gets what it reaches.
    tagNET_OUT_USER_MNG_GETCAPS shorter{};
    // Five bytes reach one byte past dwSize, into the low byte of bAccountLimitation. A TRUE of 1
    // fits there, so the flag arrives while dwMaxPageSize keeps its 77.
    shorter.dwSize = 5;
    shorter.dwMaxPageSize = 77;
    ASSERT_EQ(m_capsReader->GetDevCaps(dev(), NET_DEVCAPS_USER_MNG, &in, &shorter, kWait), 0);
    EXPECT_TRUE(shorter.bAccountLimitation);
    EXPECT_EQ(shorter.dwMaxPageSize, 77u);

    // A size below 4 fails after the exchange; an in record below 4 before it.
    const std::size_t asked = requests("userManager.getCaps").size();
    out.dwSize = 2;
    EXPECT_EQ(m_capsReader->GetDevCaps(dev(), NET_DEVCAPS_USER_MNG, &in, &out, kWait), code(NET_ERROR_INVALID_DWSIZE));
    EXPECT_EQ(requests("userManager.getCaps").size(), asked + 1);
    // The out record is made valid again before the in record is spoiled, so the second failure
    // can be blamed on the in record. The count stays at asked + 1, which shows that it was
    // refused before sending.
    out.dwSize = sizeof out;
    in.dwSize = 3;
    EXPECT_EQ(m_capsReader->GetDevCaps(dev(), NET_DEVCAPS_USER_MNG, &in, &out, kWait), code(NET_ERROR_INVALID_DWSIZE));
    EXPECT_EQ(requests("userManager.getCaps").size(), asked + 1);

    // A refused request is the device's failure.
    m_manager.refuse("userManager.getCaps");
    m_dev->setJsonMethod("userManager.getCaps", [](talvo::demo::DemoDevice&, talvo::demo::DemoDevice::ConnId,
                                                   const std::string&, const talvo::demo::JsonRequest& r) {
        return talvo::demo::DemoDevice::jsonError(r, 0x10000001);
    });
    in.dwSize = sizeof in;
    // Just the sign is checked, since the number depends on how the device's error is translated.
    EXPECT_LT(m_capsReader->GetDevCaps(dev(), NET_DEVCAPS_USER_MNG, &in, &out, kWait), 0);
}

// Both types send a channel and the name "All" in getCaps. Thermography wraps that call in a
// factory and a destroy, and radiometry sends it alone.
TEST_F(DevCapsTest, ThermographyMakesItsObjectRadiometryDoesNot)
{
    tagNET_IN_THERMO_GETCAPS in{sizeof in, 2};
    tagNET_OUT_THERMO_GETCAPS out{};
    out.dwSize = sizeof out;
    // Without a codec no object is made either, so there is nothing to release after the refusal.
    EXPECT_EQ(m_capsReader->GetDevCaps(dev(), NET_DEVCAPS_THERMOGRAPHY, &in, &out, kWait), kUnsupported);
    EXPECT_TRUE(requests().empty());
    DevCapsCodec codec;
    codec.answer = [](const DevCapsQuery&, const Value&, void*) { return true; };
    m_capsReader->SetCodec(NET_DEVCAPS_THERMOGRAPHY, codec);
    m_capsReader->SetCodec(NET_DEVCAPS_RADIOMETRY, codec);
    ASSERT_EQ(m_capsReader->GetDevCaps(dev(), NET_DEVCAPS_THERMOGRAPHY, &in, &out, kWait), 0);
    tagNET_IN_RADIOMETRY_GETCAPS rin{sizeof rin, 1};
    tagNET_OUT_RADIOMETRY_GETCAPS rout{};
    rout.dwSize = sizeof rout;
    ASSERT_EQ(m_capsReader->GetDevCaps(dev(), NET_DEVCAPS_RADIOMETRY, &rin, &rout, kWait), 0);
    // The full list is compared, so an extra request or a destroy sent too early fails as well as
    // a missing one.
    std::vector<std::string> methods;
    for (const auto& r : requests()) methods.push_back(r.method);
    EXPECT_EQ(methods, (std::vector<std::string>{"ThermographyManager.factory.instance", "ThermographyManager.getCaps",
                                                 "ThermographyManager.destroy", "RadiometryManager.getCaps"}));
    EXPECT_EQ(parseJson(requests("ThermographyManager.getCaps")[0].text)["params"],
              parseJson(R"({"channel":2,"name":"All"})"));
    EXPECT_EQ(parseJson(requests("RadiometryManager.getCaps")[0].text)["params"],
              parseJson(R"({"channel":1,"name":"All"})"));
    EXPECT_EQ(m_caps.liveObjects(), 0);
}

// The exported function, through the SDK's own modules.
TEST_F(DevCapsTest, TheNineTypesThroughTheExportedFunction)
{
    const LLONG login = m_login;
    // The device's own method list replaces m_host.listed here. It leaves out the fisheye and
    // composite methods, so those two types must come back as unsupported.
    m_caps.setMethods({"POS.getCaps", "userManager.getCaps", "devVideoDetect.getCaps", "SequencePower.getCaps"});
    m_caps.setCaps("POS.getCaps", R"({"caps":{"ConnectType":["Net"],"MaxNum":2}})");
    m_caps.setCaps("userManager.getCaps", R"({"caps":{"MaxPageSize":32}})");
    m_manager.setTextConfig("DspEncodeCap", R"({"DspEncodeCap":{"EncodeModeMask":2,"ImageSizeMask":1}})");
    std::vector<unsigned char> record(2048, 0);
    // Word 30 starts at byte 120 of the ability record. It turns on the text protocol here just as
    // m_host.words[30] does in the tests that use the reader directly.
    const uint32_t word30 = 1;
    std::memcpy(record.data() + 30 * 4, &word30, 4);
    dev()->set_info(dev(), DeviceInfo::AbilityRecord, record.data());

    tagNET_IN_CAP_SEQPOWER powerIn{sizeof powerIn, "p"};
    tagNET_OUT_CAP_SEQPOWER powerOut{sizeof powerOut, 0};
    tagNET_IN_ENCODE_CFG_CAPS encodeIn{sizeof encodeIn, 0, 0, nullptr};
    auto encodeOutRecord = encodeOut();
    tagNET_IN_VIDEOIN_FISHEYE_CAPS fishIn{sizeof fishIn, 0};
    tagNET_OUT_VIDEOIN_FISHEYE_CAPS fishOut{};
    fishOut.dwSize = sizeof fishOut;
    // One channel and a 1 by 1 layout pass the record checks, so the expected NET_UNSUPPORTED
    // comes from the method list and not from a bad input.
    auto compositeIn = std::make_unique<tagNET_IN_COMPOSITE_CAPS>();
    std::memset(compositeIn.get(), 0, sizeof *compositeIn);
    *compositeIn = {sizeof *compositeIn, 1, {}, 1, 1};
    tagNET_OUT_COMPOSITE_CAPS compositeOut{};
    compositeOut.dwSize = sizeof compositeOut;
    tagNET_IN_VIDEO_DETECT_CAPS detectIn{sizeof detectIn, 0};
    tagNET_OUT_VIDEO_DETECT_CAPS detectOut{};
    detectOut.dwSize = sizeof detectOut;
    tagNET_IN_THERMO_GETCAPS thermoIn{sizeof thermoIn, 0};
    tagNET_OUT_THERMO_GETCAPS thermoOut{};
    thermoOut.dwSize = sizeof thermoOut;
    tagNET_IN_RADIOMETRY_GETCAPS radioIn{sizeof radioIn, 0};
    tagNET_OUT_RADIOMETRY_GETCAPS radioOut{};
    radioOut.dwSize = sizeof radioOut;
    tagNET_IN_POS_GETCAPS posIn{sizeof posIn};
    tagNET_OUT_POS_GETCAPS posOut{};
    posOut.dwSize = sizeof posOut;
    tagNET_IN_USER_MNG_GETCAPS userIn{sizeof userIn};
    tagNET_OUT_USER_MNG_GETCAPS userOut{};
    userOut.dwSize = sizeof userOut;

    struct Case {
        int type;
        void* in;
        void* out;
        uint32_t error;  // 0: success
    } cases[] = {
        // Types 3 and 4 ask for methods this device does not list.
        {NET_DEVCAPS_SEQPOWER, &powerIn, &powerOut, 0},
        {NET_DEVCAPS_ENCODE_CFG, &encodeIn, encodeOutRecord.get(), 0},
        {NET_DEVCAPS_VIDEOIN_FISHEYE, &fishIn, &fishOut, NET_UNSUPPORTED},
        {NET_DEVCAPS_COMPOSITE, compositeIn.get(), &compositeOut, NET_UNSUPPORTED},
        {NET_DEVCAPS_VIDEO_DETECT, &detectIn, &detectOut, 0},
        {NET_DEVCAPS_THERMOGRAPHY, &thermoIn, &thermoOut, 0},
        {NET_DEVCAPS_RADIOMETRY, &radioIn, &radioOut, 0},
        {NET_DEVCAPS_POS, &posIn, &posOut, 0},
        {NET_DEVCAPS_USER_MNG, &userIn, &userOut, 0},
        {10, &userIn, &userOut, NET_ILLEGAL_PARAM},
        {0, &userIn, &userOut, NET_ILLEGAL_PARAM},
    };
    for (const Case& c : cases) {
        const BOOL ok = CLIENT_GetDevCaps(login, c.type, c.in, c.out, kWait);
        EXPECT_EQ(ok != 0, c.error == 0) << c.type;
        if (c.error != 0) {
            // The last error is read after failures alone, because a successful call says nothing
            // here about what it leaves there.
            EXPECT_EQ(CLIENT_GetLastError(), c.error) << c.type;
        }
    }
    EXPECT_EQ(CLIENT_GetDevCaps(0, NET_DEVCAPS_POS, &posIn, &posOut, kWait), 0);
    EXPECT_EQ(CLIENT_GetLastError(), NET_INVALID_HANDLE);
    EXPECT_EQ(sizesOf(encodeOutRecord->stuMainFormatCaps[0]), (std::vector<std::pair<int, int>>{{704, 576}}));
    EXPECT_EQ(posOut.nConnectTypeNum, 1);
    EXPECT_EQ(posOut.emConnectTypes[0], NET_POS_CONNECT_NET);
    EXPECT_EQ(posOut.nMaxNum, 2);
    // The refused calls for types 10 and 0 were given the same record after the successful one, so
    // the 32 also shows that they left it alone.
    EXPECT_EQ(userOut.dwMaxPageSize, 32u);
    EXPECT_EQ(m_caps.liveObjects(), 0);
}
