// CLIENT_GetDevCaps for every type through the SDK's own modules and the
// capability request objects, against the demo device's answers: what each
// type reads, the remote objects released, refusals and damaged answers.
#include <cstddef>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>

#include "netsdk/config/DevCaps.h"
#include "netsdk/config/tests/NewConfigTestUtil.h"
#include "netsdk/include/qxnetsdk_caps.h"
#include "netsdk/requests/ReqDevCaps.h"
#include "tools/demo-device/DemoCaps.h"

using namespace newconfigtest;
using NetSDK::Json::Value;

namespace {

constexpr int kWait = 1000;

// One method for each of the nine capability types the tests ask for. The fixture hands the list
// to the demo device before each test, so a new type needs its method added here.
const std::vector<std::string> kAllMethods = {
    "SequencePower.getCaps", "encode.getConfigCaps", "devVideoInput.getCapsEx", "monitorWallManager.getCompositeCaps",
    "devVideoDetect.getCaps", "ThermographyManager.getCaps", "RadiometryManager.getCaps", "POS.getCaps",
    "userManager.getCaps"};

// The in and out records of every type, with their sizes set.
struct Records {
    // The first value of each braced record is its own size; sizeof is not evaluated, so naming
    // the member inside its own initializer is fine. "seq-1" comes back as "DeviceID" in the
    // factory request.
    tagNET_IN_CAP_SEQPOWER powerIn{sizeof powerIn, "seq-1"};
    tagNET_OUT_CAP_SEQPOWER powerOut{sizeof powerOut, 0};
    // Channel 0, stream 0 and no configuration text, which the request shows as channel 0 and
    // stream "Main" without a "config" member.
    tagNET_IN_ENCODE_CFG_CAPS encodeIn{sizeof encodeIn, 0, 0, nullptr};
    std::unique_ptr<tagNET_OUT_ENCODE_CFG_CAPS> encodeOut = zeroed<tagNET_OUT_ENCODE_CFG_CAPS>();
    tagNET_IN_VIDEOIN_FISHEYE_CAPS fishIn{sizeof fishIn, 1};
    std::unique_ptr<tagNET_OUT_VIDEOIN_FISHEYE_CAPS> fishOut = zeroed<tagNET_OUT_VIDEOIN_FISHEYE_CAPS>();
    std::unique_ptr<tagNET_IN_COMPOSITE_CAPS> compositeIn = zeroed<tagNET_IN_COMPOSITE_CAPS>();
    std::unique_ptr<tagNET_OUT_COMPOSITE_CAPS> compositeOut = zeroed<tagNET_OUT_COMPOSITE_CAPS>();
    // The 2 goes out as the channel of the detector's factory request, not with getCaps.
    tagNET_IN_VIDEO_DETECT_CAPS detectIn{sizeof detectIn, 2};
    std::unique_ptr<tagNET_OUT_VIDEO_DETECT_CAPS> detectOut = zeroed<tagNET_OUT_VIDEO_DETECT_CAPS>();
    tagNET_IN_THERMO_GETCAPS thermoIn{sizeof thermoIn, 0};
    std::unique_ptr<tagNET_OUT_THERMO_GETCAPS> thermoOut = zeroed<tagNET_OUT_THERMO_GETCAPS>();
    tagNET_IN_RADIOMETRY_GETCAPS radioIn{sizeof radioIn, 0};
    std::unique_ptr<tagNET_OUT_RADIOMETRY_GETCAPS> radioOut = zeroed<tagNET_OUT_RADIOMETRY_GETCAPS>();
    tagNET_IN_POS_GETCAPS posIn{sizeof posIn};
    std::unique_ptr<tagNET_OUT_POS_GETCAPS> posOut = zeroed<tagNET_OUT_POS_GETCAPS>();
    tagNET_IN_USER_MNG_GETCAPS userIn{sizeof userIn};
    std::unique_ptr<tagNET_OUT_USER_MNG_GETCAPS> userOut = zeroed<tagNET_OUT_USER_MNG_GETCAPS>();

    // Channels 0 to 3 in a layout two wide and two high, sent as "channels":[0,1,2,3] and
    // "layout":"2x2".
    Records()
    {
        compositeIn->nChannelCount = 4;
        for (int i = 0; i < 4; ++i) compositeIn->anChannels[i] = i;
        compositeIn->nLayoutWidth = 2;
        compositeIn->nLayoutHeight = 2;
    }

    // Makes an output record on the heap with every byte zero, so a test can tell what a call
    // filled in.
    template <typename T>
    static std::unique_ptr<T> zeroed()
    {
        auto r = std::make_unique<T>();
        std::memset(static_cast<void*>(r.get()), 0, sizeof(T));
        // Must follow the memset, which would otherwise wipe it; the size tells the call how far
        // it may write into the record.
        r->dwSize = sizeof(T);
        return r;
    }

    // Pairs the in and out record of a type. The pointers lead into this object, so they are good
    // only as long as it lives.
    std::pair<void*, void*> of(int type)
    {
        switch (type) {
        case NET_DEVCAPS_SEQPOWER: return {&powerIn, &powerOut};
        case NET_DEVCAPS_ENCODE_CFG: return {&encodeIn, encodeOut.get()};
        case NET_DEVCAPS_VIDEOIN_FISHEYE: return {&fishIn, fishOut.get()};
        case NET_DEVCAPS_COMPOSITE: return {compositeIn.get(), compositeOut.get()};
        case NET_DEVCAPS_VIDEO_DETECT: return {&detectIn, detectOut.get()};
        case NET_DEVCAPS_THERMOGRAPHY: return {&thermoIn, thermoOut.get()};
        case NET_DEVCAPS_RADIOMETRY: return {&radioIn, radioOut.get()};
        case NET_DEVCAPS_POS: return {&posIn, posOut.get()};
        // Any type without a case of its own falls through to the user manager's records, so a new
        // type needs a case above.
        default: return {&userIn, userOut.get()};
        }
    }
};

// Adds the capability answers to the logged-in demo device. Tests change single answers through
// m_caps, and it also counts the remote objects that are still open.
class DevCapsRequestsTest : public NewConfigTest {
protected:
    void SetUp() override
    {
        NewConfigTest::SetUp();
        talvo::demo::installCaps(*m_dev, &m_caps);
        m_caps.setMethods(kAllMethods);
    }
    // The exported call; 0 or the SDK's last error.
    uint32_t getCaps(int type, Records& r)
    {
        // The last error is read only after a failed call, so a success gives 0 whatever an
        // earlier call left behind.
        auto [in, out] = r.of(type);
        return CLIENT_GetDevCaps(m_login, type, in, out, kWait) ? 0u : CLIENT_GetLastError();
    }

    // The capability requests (the method lists are the core's) as python3's
    // json reads them: one document each.
    void capabilityRequestsAreJson()
    {
        // Without python3 the skip returns from this helper alone and the caller goes on, so the
        // helper should stay the last step of a test.
        if (const std::string missing = talvo::test::missingPython(); !missing.empty()) GTEST_SKIP() << missing;
        talvo::test::TempDir dir("devcaps-requests");
        std::size_t count = 0;
        {
            // The inner block closes the stream, which puts the whole file on disk before python3
            // opens it.
            std::ofstream f(dir.file("requests"), std::ios::binary);
            for (const auto& q : requests())
                if (q.method.find(".listMethod") == std::string::npos) {
                    // A zero byte cannot stand unescaped in JSON, so it parts the documents
                    // without doubt. Three requests split into four pieces, the last one empty,
                    // which the script drops with [:-1].
                    f << q.text << '\0';
                    ++count;
                }
        }
        const auto out = talvo::test::runCommand(
            talvo::test::python3() +
                " -c 'import json,sys; print(len([json.loads(t) for t in open(sys.argv[1]).read().split(chr(0))[:-1]]))' " +
                dir.file("requests"),
            true);
        // json.loads raises on the first bad document, so the count is printed only if all of them
        // parse; print adds the line break.
        EXPECT_EQ(out.output, std::to_string(count) + "\n");
    }

    talvo::demo::DemoCaps m_caps;
};

}  // namespace

// Asks for each type once, checks the decoded record against the demo's default answers, then
// compares the request texts the device received.
TEST_F(DevCapsRequestsTest, EveryTypeFromTheDemoDevice)
{
    // One set serves all nine types, since each type has its own pair of records in it.
    Records r;
    struct Case {
        int type;
        std::function<void(const Records&)> check;
    } cases[] = {
        {NET_DEVCAPS_SEQPOWER, [](const Records& r) { EXPECT_EQ(r.powerOut.nChannelNum, 4); }},
        {NET_DEVCAPS_ENCODE_CFG,
         [](const Records& r) {
             const tagNET_OUT_ENCODE_CFG_CAPS& e = *r.encodeOut;
             EXPECT_EQ(e.nMainFormCaps, 1);
             EXPECT_EQ(e.nExtraFormCaps, 1);
             EXPECT_EQ(e.nSnapFormCaps, 1);
             const tagNET_STREAM_CFG_CAPS& m = e.stuMainFormatCaps[0];
             // The mask has one bit per codec, at the position of the codec's enum value, so
             // exactly these two codecs may be set.
             EXPECT_EQ(m.dwEncodeModeMask, (1u << NET_VIDEO_CODEC_H264) | (1u << NET_VIDEO_CODEC_H265));
             ASSERT_EQ(m.nResolutionTypeNum, 3);
             EXPECT_EQ(m.stuResolutionTypes[0].nWidth, 1920);
             EXPECT_EQ(m.stuResolutionTypes[2].nHeight, 576);  // D1 of a PAL device
             EXPECT_EQ(m.nMaxBitRateOptions, 8192);
             EXPECT_EQ(m.emAudioCompressionTypes[1], NET_AUDIO_CODEC_AAC);
             EXPECT_EQ(e.stuExtraFormatCaps[0].nFPSMax, 15);
         }},
        {NET_DEVCAPS_VIDEOIN_FISHEYE,
         [](const Records& r) {
             EXPECT_EQ(r.fishOut->nMountModeNum, 2);
             EXPECT_EQ(r.fishOut->emCalibrateModes[1], 3);  // "Panorama"
             EXPECT_EQ(r.fishOut->nEPtzCmdNum, 3);
             EXPECT_EQ(r.fishOut->emType, 1);  // "Chip"
         }},
        {NET_DEVCAPS_COMPOSITE,
         [](const Records& r) {
             // The range ends at nModeCount, so a wrong count fails the comparison just as a wrong
             // mode or a wrong order does.
             EXPECT_EQ(std::vector<int>(r.compositeOut->emModes, r.compositeOut->emModes + r.compositeOut->nModeCount),
                       (std::vector<int>{1, 4, 9}));
             EXPECT_EQ(r.compositeOut->nMaxFreeWindow, 16);
         }},
        {NET_DEVCAPS_VIDEO_DETECT,
         [](const Records& r) {
             EXPECT_TRUE(r.detectOut->bSupportMotion);
             EXPECT_EQ(r.detectOut->nMotionColumns, 22u);
             EXPECT_EQ(r.detectOut->nMotionRows, 18u);
             EXPECT_EQ(r.detectOut->emDetectVersion[0], NET_DETECT_VERSION_V3);
         }},
        {NET_DEVCAPS_THERMOGRAPHY,
         [](const Records& r) {
             // Bits 1, 2 and 3 are set, so the mask holds the three modes numbered 1 to 3 and
             // leaves bit 0 clear.
             EXPECT_EQ(r.thermoOut->dwPresetModeMask, 0b1110u);
             EXPECT_EQ(r.thermoOut->dwPresetColorizationMask, (1u << 1) | (1u << 3));
             EXPECT_FLOAT_EQ(r.thermoOut->stuBrightness.defaultValue, 50);
             EXPECT_FLOAT_EQ(r.thermoOut->stuEZoom.maximum, 16);
         }},
        {NET_DEVCAPS_RADIOMETRY,
         [](const Records& r) {
             EXPECT_EQ(r.radioOut->nMaxNum, 24u);
             EXPECT_EQ(r.radioOut->dwMeterTypeMask, 0b1110u);
             EXPECT_FLOAT_EQ(r.radioOut->stuReflectedTemperature.minimum, -40);
             EXPECT_FLOAT_EQ(r.radioOut->fIsothermMaxTemp, 150.5f);
         }},
        {NET_DEVCAPS_POS, [](const Records& r) { EXPECT_EQ(r.posOut->nMaxNum, 4); }},
        {NET_DEVCAPS_USER_MNG, [](const Records& r) { EXPECT_EQ(r.userOut->dwMaxPageSize, 20u); }},
    };
    for (const Case& c : cases) {
        // A failed call ends the test here, so no check runs on a record that was never filled.
        ASSERT_EQ(getCaps(c.type, r), 0u) << c.type;
        c.check(r);
    }
    // Objects made through a factory request must have been released by the time the calls return;
    // one left open would show here.
    EXPECT_EQ(m_caps.liveObjects(), 0);
    // The requests the objects wrote, as the device saw them.
    const auto sent = [this](const char* method) {
        // The list must hold exactly one request per method. The lambda returns a value, so it
        // cannot use ASSERT; an empty list yields an empty Value, which then fails the comparison
        // instead of being indexed.
        const auto list = requests(method);
        EXPECT_EQ(list.size(), 1u) << method;
        return list.empty() ? Value() : parseJson(list[0].text)["params"];
    };
    EXPECT_EQ(sent("devVideoInput.getCapsEx"), parseJson(R"({"Name":"VideoInFishEye"})"));
    EXPECT_EQ(sent("monitorWallManager.getCompositeCaps"), parseJson(R"({"channels":[0,1,2,3],"layout":"2x2"})"));
    EXPECT_EQ(sent("encode.getConfigCaps"), parseJson(R"({"channel":0,"stream":"Main"})"));
    EXPECT_EQ(sent("ThermographyManager.getCaps"), parseJson(R"({"channel":0,"name":"All"})"));
    // The sequencer's device ID and the detector's channel select the remote object, so they
    // travel with the creation of that object.
    EXPECT_EQ(sent("SequencePower.factory.instance"), parseJson(R"({"DeviceID":"seq-1"})"));
    EXPECT_EQ(sent("devVideoDetect.factory.instance"), parseJson(R"({"channel":2})"));
    capabilityRequestsAreJson();
}

// A caller's encode configuration must reach the device as JSON within the request, and the answer
// must be read from the entry that belongs to the channel.
TEST_F(DevCapsRequestsTest, TheEncodeConfigurationGoesWithTheQuestion)
{
    Records r;
    const char* config = R"({"Video":{"Compression":"H.265","Width":1920}})";
    // Channel 1 and stream 1, so the request names the stream "Extra1".
    r.encodeIn = {sizeof r.encodeIn, 1, 1, config};
    // Two entries with different frame rates tell them apart: channel 1 takes the one at index 1,
    // with 30, where always taking the first would give 25.
    m_caps.setCaps("encode.getConfigCaps", R"({"caps":[{"MainFormat":[{"Video":{"FPSMax":25}}]},)"
                                           R"({"MainFormat":[{"Video":{"FPSMax":30}}]}]})");
    ASSERT_EQ(getCaps(NET_DEVCAPS_ENCODE_CFG, r), 0u);
    EXPECT_EQ(r.encodeOut->stuMainFormatCaps[0].nFPSMax, 30);  // the channel's entry
    const Value sent = parseJson(requests("encode.getConfigCaps").at(0).text)["params"];
    // The text is sent as the only element of an array, as an object and not as a quoted string.
    // Both sides are parsed first, so spacing does not matter.
    EXPECT_EQ(sent, parseJson(std::string(R"({"channel":1,"stream":"Extra1","config":[)") + config + "]}"));
}

// An answer of the wrong shape still counts as success and leaves the fields unfilled, whereas a
// refusal by the device becomes an SDK error. Both must release the remote object.
TEST_F(DevCapsRequestsTest, DamagedAnswersAndRefusals)
{
    struct Case {
        int type;
        const char* method;
        const char* params;   // the answer's "params"; null: a refusal
        uint32_t error;       // 0: success
    } cases[] = {
        // Members of the wrong type read as nothing.
        {NET_DEVCAPS_SEQPOWER, "SequencePower.getCaps", R"({"caps":{"channelNum":"four"}})", 0},
        {NET_DEVCAPS_VIDEOIN_FISHEYE, "devVideoInput.getCapsEx", R"({"caps":{"VideoInFishEye":["CeilMode"]}})", 0},
        {NET_DEVCAPS_COMPOSITE, "monitorWallManager.getCompositeCaps", R"({"caps":{"Modes":{"a":"Split4"}}})", 0},
        {NET_DEVCAPS_VIDEO_DETECT, "devVideoDetect.getCaps", R"({"caps":[1,2,3]})", 0},
        {NET_DEVCAPS_ENCODE_CFG, "encode.getConfigCaps", R"({"caps":"MainFormat"})", 0},
        {NET_DEVCAPS_THERMOGRAPHY, "ThermographyManager.getCaps", R"({"caps":{"PresetModes":"Indoor"}})", 0},
        {NET_DEVCAPS_RADIOMETRY, "RadiometryManager.getCaps", R"([1])", 0},
        // The device's refusal with its code.
        {NET_DEVCAPS_VIDEO_DETECT, "devVideoDetect.getCaps", nullptr, NET_ILLEGAL_PARAM},
        {NET_DEVCAPS_ENCODE_CFG, "encode.getConfigCaps", nullptr, NET_ILLEGAL_PARAM},
        {NET_DEVCAPS_RADIOMETRY, "RadiometryManager.getCaps", nullptr, NET_ILLEGAL_PARAM},
    };
    // The device's own error number, which the SDK has to translate: the caller is expected to see
    // NET_ILLEGAL_PARAM and not this value.
    constexpr int kDeviceIllegalParam = 0x11030001;
    for (const Case& c : cases) {
        // Fresh records for each case, so nothing carries over from the one before.
        Records r;
        if (c.params != nullptr) {
            m_caps.setCaps(c.method, c.params);
        } else {
            // Replaces the method's handler on the device itself, so this method answers with an
            // error while the others keep their capability answers.
            m_dev->setJsonMethod(c.method, [](talvo::demo::DemoDevice&, talvo::demo::DemoDevice::ConnId,
                                              const std::string&, const talvo::demo::JsonRequest& q) {
                return talvo::demo::DemoDevice::jsonError(q, kDeviceIllegalParam);
            });
        }
        EXPECT_EQ(getCaps(c.type, r), c.error) << c.method << " " << (c.params ? c.params : "refused");
        // Checked after refusals too: when getCaps fails, the object created for it must still be
        // released.
        EXPECT_EQ(m_caps.liveObjects(), 0) << c.method;
    }
    // Nothing of the damaged answers reached the records.
    Records r;
    m_caps.setCaps("SequencePower.getCaps", R"({"caps":{"channelNum":"four"}})");
    ASSERT_EQ(getCaps(NET_DEVCAPS_SEQPOWER, r), 0u);
    // The field was 0 before the call, so 0 here means the text "four" was not turned into a
    // number.
    EXPECT_EQ(r.powerOut.nChannelNum, 0);
}

// The caller's dwSize limits the copy: members beyond it keep what the caller had there, and the
// call still succeeds.
TEST_F(DevCapsRequestsTest, ShorterCallerRecordsGetWhatTheyReach)
{
    Records r;
    // A caller built against a layout that ends after the motion grid's columns.
    r.detectOut->dwSize = offsetof(tagNET_OUT_VIDEO_DETECT_CAPS, nMotionRows);
    // A value the demo never sends, since it reports 18 rows; finding 77 afterwards proves that
    // the member just past the given size was not written.
    r.detectOut->nMotionRows = 77;
    ASSERT_EQ(getCaps(NET_DEVCAPS_VIDEO_DETECT, r), 0u);
    EXPECT_EQ(r.detectOut->nMotionColumns, 22u);
    EXPECT_EQ(r.detectOut->nMotionRows, 77u);
    // And one whose composite record stops inside the modes.
    r.compositeOut->dwSize = offsetof(tagNET_OUT_COMPOSITE_CAPS, emModes) + 8;
    // A marker beyond the shortened record, where the full one would receive 16.
    r.compositeOut->nMaxFreeWindow = -5;
    ASSERT_EQ(getCaps(NET_DEVCAPS_COMPOSITE, r), 0u);
    // The count is that of the device, not of the modes that fitted. Eight bytes hold two 4-byte
    // modes, 1 and 4, so the third stays 0 instead of 9, and a caller with a short record must not
    // rely on the count alone.
    EXPECT_EQ(r.compositeOut->nModeCount, 3);
    EXPECT_EQ(r.compositeOut->emModes[1], 4);
    EXPECT_EQ(r.compositeOut->emModes[2], 0);
    EXPECT_EQ(r.compositeOut->nMaxFreeWindow, -5);
}
