// The matrix, monitor-wall and power requests: the split family's word
// tables both ways, the golden texts of the requests (judged by python3 as
// well), and the readers of the camera list, the product definition, the
// picture-in-picture channels, the channel counts, the screen information and
// the power state against fixtures, wrong kinds and failures.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "netsdk/requests/ProductDefinition.h"
#include "netsdk/requests/ReqDevCaps.h"
#include "netsdk/requests/ReqMatrix.h"
#include "netsdk/requests/ReqSplit.h"
#include "netsdk/requests/tests/JsonTestUtil.h"
#include "netsdk/transport/platform/SdkTables.h"

using NetSDK::Json::Value;
using reqtest::parse;

namespace {

// The session number shows up in the goldens in three ways: as "session" in each envelope, as the
// literal 91 inside the self-envelope template, and as "proc" in the two detachTour requests.
// Changing it here means changing those literals too.
constexpr uint32_t kMxSession = 91;
// Works out to 119 * 256 + 43 = 30507, which is the number the goldens expect as "id".
constexpr uint32_t kMxRequestId = (0x77u << 8) | 43u;

// The object defaults to 0 here and in mxEnvelope alike, so a request made with a bare header
// matches an envelope that has no "object" member.
tagReqPublicParam mxHeader(uint32_t object = 0) { return {kMxSession, kMxRequestId, object}; }

// Turns "no text was built" into an empty string, so a request that refuses to serialize can be
// compared with "" like any other result.
std::string mxTextOf(IPDU& request)
{
    int length = 0;
    char* text = request.Serialize(length);
    return reqtest::ownedText(text, length).value_or("");
}

// Hands over the length explicitly and returns the reader's code: 0 for success, otherwise an
// error that the tests compare with a named code or only expect to be negative.
int mxRead(IPDU& request, const std::string& reply)
{
    return request.Deserialize(reply.c_str(), static_cast<int>(reply.size()));
}

// `params` is pasted in as raw JSON, so the text null becomes a JSON null and an object must come
// with its braces. `method` goes between quotes without escaping.
std::string mxEnvelope(const char* method, const std::string& params, uint32_t object = 0)
{
    std::string e = std::string(R"({"id":)") + std::to_string(kMxRequestId) + R"(,"method":")" + method +
                    R"(","params":)" + params + R"(,"session":)" + std::to_string(kMxSession);
    // An object of 0 is left out altogether. Any other is written in decimal, so 0x3001 appears as
    // 12289.
    if (object != 0) e += R"(,"object":)" + std::to_string(object);
    return e + "}";
}

// A definition reply's "params" around `definition`.
tagQX_PRODUCTION_DEFNITION mxDefinitionOf(const std::string& definition)
{
    tagQX_PRODUCTION_DEFNITION d;
    // The fill makes a field that the reader forgets visible: it would show 0x5A bytes instead of
    // 0. The checks for missing members depend on it, and a zeroed record would let them pass for
    // the wrong reason.
    std::memset(static_cast<void*>(&d), 0x5A, sizeof d);
    // Success is expected for any kind of `definition`, because the tests also pass an array and
    // members of the wrong kind. Only the fields tell whether something was read.
    EXPECT_TRUE(deserialize(parse(R"({"definition":)" + definition + "}"), d));
    return d;
}

}  // namespace

// Modes are a base number per word plus the number that follows the word: "PIP3" is 1000 + 3 and
// "CompositeSplit9" is 3000 + 9. The rows pin the bases, the fallback and the edges between the
// ranges.
TEST(MatrixWords, SplitModesBothWays)
{
    // "Freestyle" gives 2000, so a word counts by its beginning and a tail without digits adds
    // nothing. Case matters: "split4" is unknown and falls back to 1, as the empty text does.
    struct ToInt {
        const char* text;
        int mode;
    } toInt[] = {{"CompositeSplit", 3000}, {"CompositeSplit9", 3009}, {"Freestyle", 2000}, {"split4", 1},
                 {"PIP", 1000},            {"Split4", 4},             {"", 1},             {"PIP3", 1003}};
    for (const ToInt& c : toInt) EXPECT_EQ(CReqSplitGetMode::ConvertSplitModeToInt(c.text), c.mode) << c.text;
    // The rows 999 and 1000 sit on both sides of a range edge, "Split999" and "PIP". A mode equal
    // to its base is written without a number, and a negative mode gives an empty text.
    struct ToText {
        int mode;
        const char* text;
    } toText[] = {{3000, "CompositeSplit"}, {3001, "CompositeSplit1"}, {999, "Split999"}, {-5, ""},
                  {0, "Split"},             {1000, "PIP"},             {1001, "PIP1"},    {2000, "Free"},
                  {9, "Split9"},            {3004, "CompositeSplit4"}};
    for (const ToText& c : toText) EXPECT_EQ(CReqSplitGetMode::ConvertSplitModeToString(c.mode), c.text) << c.mode;
    // Every mode a text gives goes back to the same text.
    for (const char* text : {"Split", "Split16", "PIP", "PIP2", "Free", "Free6", "CompositeSplit", "CompositeSplit12"})
        EXPECT_EQ(CReqSplitGetMode::ConvertSplitModeToString(CReqSplitGetMode::ConvertSplitModeToInt(text)), text);
    // The monitor-wall manager reads modes through the same table.
    EXPECT_EQ(CReqMonitorWallManagerGetCompositeCaps::ConvertSplitModeToInt("CompositeSplit"), 3000);
}

TEST(MatrixWords, StreamTypesProtocolsAndDefinitions)
{
    // The match is exact in case. "main", "EXTRA1" and the empty text all give 0, which is also
    // the number of "Main", so an unknown word cannot be told from the main stream.
    struct Stream {
        const char* text;
        int type;
    } streams[] = {{"Auto", -1}, {"Main", 0}, {"Extra1", 1}, {"Extra3", 3}, {"@", 4},
                   {"Preview", 5}, {"main", 0}, {"EXTRA1", 0}, {"", 0}};
    for (const Stream& s : streams) EXPECT_EQ(CReqSplitGetSource::ConvertStreamTypeToInt(s.text), s.type) << s.text;
    // Covers the whole range that has words of its own, from -1 to 5. Going through the text and
    // back must return the same number.
    for (int type = -1; type <= 5; ++type)
        EXPECT_EQ(CReqSplitGetSource::ConvertStreamTypeToInt(CReqSplitGetSource::ConvertStreamTypeToString(type)),
                  type);
    EXPECT_EQ(CReqSplitGetSource::ConvertStreamTypeToString(4), "@");
    // Numbers outside -1 to 5 become "Auto", so 6 does not survive a round trip: it comes back as
    // -1.
    EXPECT_EQ(CReqSplitGetSource::ConvertStreamTypeToString(6), "Auto");
    EXPECT_EQ(CReqSplitGetSource::ConvertStreamTypeToString(-2), "Auto");

    EXPECT_EQ(CReqSplitSetSource::ConvertProtocolTypeToInt("Talvo2"), 0);
    EXPECT_EQ(CReqSplitSetSource::ConvertProtocolTypeToInt("Onvif"), 2);
    EXPECT_EQ(CReqSplitSetSource::ConvertProtocolTypeToInt("VNC"), 3);
    // "ONVIF" in capitals is not the table's "Onvif", so it takes the second route: 100 plus the
    // number from TranslateIPCType. The expected value calls the same function, so this line
    // checks the offset and not the number behind it.
    EXPECT_EQ(CReqSplitSetSource::ConvertProtocolTypeToInt("ONVIF"), 100 + TranslateIPCType("ONVIF"));
    // An unknown maker ends at 100 and not at 0, because 0 already belongs to a word of the table.
    EXPECT_EQ(CReqSplitSetSource::ConvertProtocolTypeToInt("no-such-maker"), 100);
    EXPECT_EQ(CReqSplitSetSource::ConvertDefinitionToInt("High"), 1);
    EXPECT_EQ(CReqSplitSetSource::ConvertDefinitionToInt("high"), 0);
    EXPECT_EQ(CReqSplitSetSource::ConvertDefinitionToInt(""), 0);

    // Channel types are matched with case, and an unknown word gives 0. The camera list test
    // relies on this with "remote" and "Remote".
    EXPECT_EQ(CReqMatrixGetCameraAll::ConvertChannelType("Remote"), 2);
    EXPECT_EQ(CReqMatrixGetCameraAll::ConvertChannelType("remote"), 0);
    EXPECT_EQ(CReqMatrixGetCameraAll::ConvertChannelType("Cascade"), 5);
    // Camera streams ignore case, unlike the split family above, and are numbered differently: the
    // first extra stream is 2 here but 1 in ConvertStreamTypeToInt. The two numbers must not be
    // mixed.
    EXPECT_EQ(CReqMatrixGetCameraAll::ConvertCameraStreamType("extra1"), 2);
    EXPECT_EQ(CReqMatrixGetCameraAll::ConvertCameraStreamType("NONE"), 9);
    EXPECT_EQ(CReqMatrixGetCameraAll::ConvertCameraStreamType("Extra4"), 0);
    // Power words need their exact case, so "on" gives 0 like an unknown word. "OnFault" has a
    // number of its own, and the power reader further down still reports it as powered on.
    EXPECT_EQ(ConvertPowerState("OnFault"), 2);
    EXPECT_EQ(ConvertPowerState("on"), 0);
}

TEST(MatrixRequests, GoldenTexts)
{
    // `make` is a factory, so each request is built when the loop reaches its row and no state
    // passes from one row to another.
    struct Case {
        const char* what;
        std::function<std::unique_ptr<IPDU>()> make;
        std::string expected;  // "" builds no text
    };
    auto wall = [](uint32_t number) {
        auto r = std::make_unique<CReqMonitorWallIntance>();
        r->SetRequestInfo(mxHeader(), number);
        return std::unique_ptr<IPDU>(std::move(r));
    };
    // The second member, 2, has no counterpart in the golden text: only the three flags are
    // written, each as "On" or "Off". The first member is the record's own size.
    auto tv = [](bool decode, bool control, bool camera) {
        auto r = std::make_unique<CReqMonitorWallSetTVInfo>();
        tagNET_CTRL_MONITORWALL_TVINFO info{sizeof info, 2, decode, control, camera};
        r->SetRequestInfo(mxHeader(0x3001), info);
        return std::unique_ptr<IPDU>(std::move(r));
    };
    // Takes over the raw pointer: the returned unique_ptr deletes the request through IPDU. The
    // header has to be set before the request is serialized, which the other factories here do as
    // well.
    auto plain = [](IREQ* r, uint32_t object) {
        r->SetRequestInfo(mxHeader(object));
        return std::unique_ptr<IPDU>(r);
    };
    // Same shape as `plain`, but for requests derived from CReqObjectCall. Their goldens come from
    // `self`, since they write "object" even when it is 0.
    auto envelopeCall = [](CReqObjectCall* r, uint32_t object) {
        r->SetRequestInfo(mxHeader(object));
        return std::unique_ptr<IPDU>(r);
    };
    // Passes the name on as it is, including null. A null and an empty name must both build no
    // text instead of a request with an empty "name".
    auto named = [](CReqMatrixSwitch* r, const char* name) {
        r->SetRequestInfo(mxHeader(), name);
        return std::unique_ptr<IPDU>(r);
    };
    // The object is fixed at 0x4001, so the goldens of these rows must carry the same one. The
    // channel goes out unchanged, even -1.
    auto channel = [](CReqSequencePowerChannel* r, int c) {
        r->SetRequestInfo(mxHeader(0x4001), c);
        return std::unique_ptr<IPDU>(r);
    };
    auto projector = [](const char* id) {
        auto r = std::make_unique<CReqProjectorInstance>();
        r->SetRequestInfo(mxHeader(), id);
        return std::unique_ptr<IPDU>(std::move(r));
    };
    // Unlike mxEnvelope this always contains "object", so the face board row expects "object":0.
    // The session is spelled out as 91 and does not follow kMxSession.
    const std::string selfEnvelope = R"({"id":%ID%,"method":"%M%","object":%O%,"params":null,"session":91})";
    auto self = [&](const char* method, uint32_t object) {
        std::string s = selfEnvelope;
        // The counts 4, 3 and 3 are the lengths of the markers "%ID%", "%M%" and "%O%". If a
        // marker is renamed without its count, pieces of it stay in the text; if it is missing,
        // replace throws.
        s.replace(s.find("%ID%"), 4, std::to_string(kMxRequestId));
        s.replace(s.find("%M%"), 3, method);
        s.replace(s.find("%O%"), 3, std::to_string(object));
        return s;
    };
    // The factories capture the helper lambdas by reference, which holds because both live until
    // the end of the test. Expected texts are made while the vector is built, the requests only in
    // the loop.
    const std::vector<Case> cases = {
        {"camera list", [&] { return plain(new CReqMatrixGetCameraAll, 0); },
         mxEnvelope("LogicDeviceManager.getCameraAll", "null")},
        {"save switch", [&] { return named(new CReqMatrixSave, "evening"); },
         mxEnvelope("matrix.saveSwitch", R"({"name":"evening"})")},
        {"restore switch", [&] { return named(new CReqMatrixRestore, "evening"); },
         mxEnvelope("matrix.restoreSwitch", R"({"name":"evening"})")},
        {"save switch without a name", [&] { return named(new CReqMatrixSave, nullptr); }, ""},
        {"restore switch with an empty name", [&] { return named(new CReqMatrixRestore, ""); }, ""},
        {"video inputs", [&] { return plain(new CReqLogicDevMgrGetVideoInChn, 0); },
         mxEnvelope("LogicDeviceManager.getVideoInputChannels", "null")},
        {"video outputs", [&] { return plain(new CReqLogicDevMgrGetVideoOutChn, 0); },
         mxEnvelope("LogicDeviceManager.getVideoOutputChannels", "null")},
        {"wall instance", [&] { return wall(3); }, mxEnvelope("monitorWall.factory.instance", R"({"channel":3})")},
        {"wall destroy", [&] { return plain(new CReqMonitorWallDestroy, 0x3001); },
         mxEnvelope("monitorWall.destroy", "null", 0x3001)},
        {"wall tour end", [&] { return plain(new CReqMonitorWallDetachTour, 0x3001); },
         mxEnvelope("monitorWall.detachTour", R"({"proc":91})", 0x3001)},
        {"screen information", [&] { return tv(true, false, true); },
         mxEnvelope("monitorWall.setTvInfo", R"({"info":{"decodeChannel":"On","controlID":"Off","cameraID":"On"}})",
                  0x3001)},
        {"screen information, all off", [&] { return tv(false, false, false); },
         mxEnvelope("monitorWall.setTvInfo", R"({"info":{"decodeChannel":"Off","controlID":"Off","cameraID":"Off"}})",
                  0x3001)},
        {"screen information read", [&] { return plain(new CReqMonitorWallGetTVInfo, 0x3001); },
         mxEnvelope("monitorWall.getTvInfo", "null", 0x3001)},
        {"camera-state detach", [&] { return envelopeCall(new CReqLogicDevDetach, 0x2201); },
         self("LogicDeviceManager.detachCameraState", 0x2201)},
        {"logic device end", [&] { return envelopeCall(new CReqLogicDevDestroy, 0x2201); },
         self("LogicDeviceManager.destroy", 0x2201)},
        {"face board", [&] { return envelopeCall(new CReqFaceBoradInstance, 0); },
         self("faceBoard.factory.instance", 0)},
        {"face board end", [&] { return envelopeCall(new CReqFaceBoardDestroy, 0x5001); },
         self("faceBoard.destroy", 0x5001)},
        {"power state", [&] { return envelopeCall(new CReqGetPowerState, 0x5001); },
         self("faceBoard.getPowerState", 0x5001)},
        {"sequencer open", [&] { return channel(new CReqSequencePowerOpen, 2); },
         mxEnvelope("SequencePower.open", R"({"channel":2})", 0x4001)},
        {"sequencer close of channel -1", [&] { return channel(new CReqSequencePowerClose, -1); },
         mxEnvelope("SequencePower.close", R"({"channel":-1})", 0x4001)},
        {"sequencer open all", [&] { return plain(new CReqSequencePowerOpenAll, 0x4001); },
         mxEnvelope("SequencePower.openAll", "null", 0x4001)},
        {"sequencer close all", [&] { return plain(new CReqSequencePowerCloseAll, 0x4001); },
         mxEnvelope("SequencePower.closeAll", "null", 0x4001)},
        {"projector", [&] { return projector("screen-1"); },
         mxEnvelope("projector.factory.instance", R"({"DeviceID":"screen-1"})")},
        {"projector without an id", [&] { return projector(nullptr); }, ""},
        {"projector rise", [&] { return plain(new CReqProjectorRise, 0x6001); },
         mxEnvelope("projector.rise", "null", 0x6001)},
        {"projector fall", [&] { return plain(new CReqProjectorFall, 0x6001); },
         mxEnvelope("projector.fall", "null", 0x6001)},
        {"projector stop", [&] { return plain(new CReqProjectorStop, 0x6001); },
         mxEnvelope("projector.stop", "null", 0x6001)},
        {"projector end", [&] { return plain(new CReqProjectorDestroy, 0x6001); },
         mxEnvelope("projector.destroy", "null", 0x6001)},
        {"split tour end", [&] { return plain(new CReqSplitDetachTour, 0x5101); },
         mxEnvelope("split.detachTour", R"({"proc":91})", 0x5101)},
    };
    // Collects each text together with its golden, so that a single call after the loop hands them
    // all to python3.
    std::vector<std::pair<std::string, std::string>> built;
    for (const Case& c : cases) {
        auto request = c.make();
        const std::string text = mxTextOf(*request);
        // A row that expects no text ends here. An empty string is not JSON, so it must not reach
        // parse or the python3 check.
        if (c.expected.empty()) {
            EXPECT_EQ(text, "") << c.what;
            continue;
        }
        // Both sides are compared as parsed values, so spacing and the order of members do not
        // count. The raw text is printed only when they differ.
        EXPECT_EQ(parse(text), parse(c.expected)) << c.what << "\n" << text;
        built.emplace_back(text, c.expected);
    }
    reqtest::expectPythonReadsAsGolden(built, "matrix-golden");
}

TEST(MatrixRequests, TheCameraListSkipsNullsAndReadsEachCamera)
{
    CReqMatrixGetCameraAll request;
    // Four entries, two of them null: the door must land at index 0 and the gate at index 1. The
    // nulls stand before each camera, so a reader that kept the original positions would fail.
    const std::string reply = R"({"result":true,"params":{"camera":[
        null,
        {"Name":"door","DeviceID":"d1","ControlID":"c1","Channel":3,"UniqueChannel":30,
         "VideoStream":"extra1","Type":"remote"},
        null,
        {"Name":"gate","Channel":4,"VideoStream":7,"Type":"Remote",
         "DeviceInfo":{"Address":"192.168.100.200.300","UserName":"a-rather-long-user","Port":80,
                       "ProtocolType":"Onvif","Definition":"High",
                       "VideoInputs":[{"Name":"v0"},{"Name":"v1"},{"Name":"v2"}]}}]}})";
    ASSERT_EQ(mxRead(request, reply), 0);
    // Asserted and not just expected, since the lines below index into the list.
    ASSERT_EQ(request.m_cameras.size(), 2u);
    // The total counts the cameras that were kept, 2, and not the 4 entries of the array.
    EXPECT_EQ(request.m_total, 2);
    const QXCameraInfo& door = request.m_cameras[0];
    EXPECT_STREQ(door.szName, "door");
    EXPECT_EQ(door.nChannel, 3);
    EXPECT_EQ(door.nUniqueChannel, 30);
    EXPECT_EQ(door.emStreamType, 2) << "extra1 in lower case is still the first extra stream";
    EXPECT_EQ(door.emChannelType, 0) << "remote in lower case is no channel type";
    // This flag follows the presence of "DeviceInfo" and not the channel type. The budget test
    // below has cameras with "DeviceInfo" and no "Type", and they are marked remote.
    EXPECT_EQ(door.bRemoteDevice, 0);
    const QXCameraInfo& gate = request.m_cameras[1];
    EXPECT_EQ(gate.emStreamType, 0) << "a number is no stream text";
    EXPECT_EQ(gate.emChannelType, 2);
    EXPECT_EQ(gate.bRemoteDevice, 1);
    // The request itself keeps all three inputs. The limit of two belongs to the caller's record
    // and applies only when the camera is copied out.
    EXPECT_EQ(gate.stuRemoteDevice.nVideoInputNum, 3);
    EXPECT_EQ(gate.stuRemoteDevice.nProtocolType, 2);

    // Copied into the caller's record: texts cut to the fields, inputs to
    // the caller's capacity.
    tagQX_VIDEO_INPUTS inputs[2];
    std::memset(static_cast<void*>(inputs), 0, sizeof inputs);
    // The sizes are set after the clearing, which would otherwise wipe them. Each nested record
    // carries its own dwSize: the inputs, the camera and its remote device.
    inputs[0].dwSize = inputs[1].dwSize = sizeof inputs[0];
    auto camera = std::make_unique<tagQX_MATRIX_CAMERA_INFO>();
    std::memset(static_cast<void*>(camera.get()), 0, sizeof *camera);
    camera->dwSize = sizeof *camera;
    camera->stuRemoteDevice.dwSize = sizeof camera->stuRemoteDevice;
    // The copy writes through this pointer into the array above, so nMaxVideoInputCount must never
    // be larger than the number of elements behind it.
    camera->stuRemoteDevice.pstuVideoInputs = inputs;
    camera->stuRemoteDevice.nMaxVideoInputCount = 2;
    CReqMatrixGetCameraAll::CopyCameraInfo(gate, *camera);
    // The address has 19 characters and keeps 15, the user name keeps 7: each is one less than its
    // field of 16 or 8 bytes, leaving room for the terminator.
    EXPECT_STREQ(camera->stuRemoteDevice.szAddress, "192.168.100.200");
    EXPECT_STREQ(camera->stuRemoteDevice.szUserName, "a-rathe");
    // Reports the 2 inputs written, not the 3 the camera has.
    EXPECT_EQ(camera->stuRemoteDevice.nRetVideoInputCount, 2);
    EXPECT_STREQ(inputs[1].szName, "v1");
    EXPECT_EQ(camera->stuRemoteDevice.emProtocolType, 2);
    EXPECT_EQ(camera->stuRemoteDevice.nDefinition, 1);

    // A refused reply keeps the list; an empty one empties it.
    EXPECT_LT(mxRead(request, R"({"result":false,"error":{"code":1}})"), 0);
    EXPECT_EQ(request.m_cameras.size(), 2u);
    // "camera" as an object instead of an array still succeeds, and so does a reply without
    // "params" below. Both mean an empty list, unlike the refused reply before them.
    EXPECT_EQ(mxRead(request, R"({"result":true,"params":{"camera":{}}})"), 0);
    EXPECT_TRUE(request.m_cameras.empty());
    EXPECT_EQ(mxRead(request, R"({"result":true})"), 0);
    EXPECT_EQ(request.m_total, 0);
}

TEST(MatrixRequests, OneReplyKeepsABoundedNumberOfVideoInputs)
{
    // Each input costs a few bytes of text and kilobytes of record: past the
    // budget the remote devices come without inputs.
    std::string inputs = "[";
    for (int k = 0; k < 256; ++k) inputs += k ? ",{}" : "{}";
    inputs += "]";
    // The budget is used up by kMaxKeptVideoInputs / 256 cameras with 256 inputs each, and two
    // more follow. With a budget of 1024, for example, there would be 6 cameras, of which the
    // first 4 use it all.
    const int cameras = CReqMatrixGetCameraAll::kMaxKeptVideoInputs / 256 + 2;
    std::string list = "[";
    for (int i = 0; i < cameras; ++i)
        list += std::string(i ? "," : "") + R"({"Name":"c","DeviceInfo":{"Address":"10.0.0.1","VideoInputs":)" + inputs +
                "}}";
    CReqMatrixGetCameraAll request;
    ASSERT_EQ(mxRead(request, R"({"result":true,"params":{"camera":)" + list + "]}}"), 0);
    ASSERT_EQ(static_cast<int>(request.m_cameras.size()), cameras);
    // Sums over the whole reply, because the budget is shared by the cameras and is not a limit
    // for each one. The sum must meet it exactly.
    int kept = 0;
    for (const QXCameraInfo& c : request.m_cameras) {
        kept += c.stuRemoteDevice.nVideoInputNum;
        // Running out of budget costs a camera only its inputs. Its remote flag and address must
        // still be read.
        EXPECT_EQ(c.bRemoteDevice, 1);
        EXPECT_STREQ(c.stuRemoteDevice.szAddress, "10.0.0.1");
    }
    EXPECT_EQ(kept, CReqMatrixGetCameraAll::kMaxKeptVideoInputs);
    EXPECT_EQ(request.m_cameras.front().stuRemoteDevice.nVideoInputNum, 256);
    EXPECT_EQ(request.m_cameras.back().stuRemoteDevice.nVideoInputNum, 0);
    // The count and the pointer go together: with no inputs kept, the pointer is null.
    EXPECT_EQ(request.m_cameras.back().stuRemoteDevice.pstVideoInputs, nullptr);
}

TEST(MatrixRequests, TheProductDefinitionByItsTable)
{
    const tagQX_PRODUCTION_DEFNITION d = mxDefinitionOf(R"({
        "VideoInputChannels":16,"VideoOutputChannels":4,"RemoteDecodeChannels":8,"Device":"matrix-8000",
        "Vendor":"a-vendor-name-longer-than-its-field","MajorVersion":3,"BuildDateTime":"2026-03-14 09:10:11",
        "IsLocalStore":1,"IsRemoteStore":"1","IsGeneralRecord":true,
        "VideoStandards":["NTSC","PAL","SECAM"],"DefaultVideoStandard":"NTSC",
        "Faceboard":{"NumericKey":1},"3G":5,
        "LightingControl":{"Support":1,"ModeList":["On-Off","AdjustBrightness","ZoomPrio"],"NearLightNumber":2},
        "PtzProtocolList":["A","B","C"],
        "PtzMotionRange":{"HorizontalAngle":[10],"VerticalAngle":[-15,90]},
        "LowerMatrixInputChannels":[1,2,3],
        "Traffic":{"MaxRoadWays":6,"SupportBreaking":7,"SupportBreaking1":"1","MaxParkingSpaceScreen":3},
        "VideoAnalyse":{"Support":true,"SupportScenes":["Normal","Traffic"],"SupportRules":["Cross"]},
        "IntelliTracker":{"Support":true}})");
    // The reader sets the size itself; otherwise the fill would still be here.
    EXPECT_EQ(d.dwSize, sizeof d);
    EXPECT_EQ(d.nVideoInChannel, 16);
    EXPECT_EQ(d.nVideoOutChannel, 4);
    EXPECT_EQ(d.nVideoOutputChannels, 4) << "one member under both names";
    EXPECT_EQ(d.nRemoteDecChannel, 8);
    EXPECT_STREQ(d.szDevType, "matrix-8000");
    EXPECT_STREQ(d.szVendor, "a-vendor-name-l") << "cut to its 16 bytes";
    EXPECT_EQ(d.stuBuildDateTime.dwYear, 2026u);
    EXPECT_EQ(d.stuBuildDateTime.dwSecond, 11u);
    // These flags take a number or a JSON boolean. The text "1" in the next line is the kind they
    // refuse.
    EXPECT_TRUE(d.bLocalStore);
    EXPECT_FALSE(d.bRemoteStore) << "a text is not a number";
    EXPECT_TRUE(d.bGeneralRecord);
    EXPECT_EQ(d.dwVideoStandards, 3u);
    EXPECT_EQ(d.nDefVideoStandard, 1);
    EXPECT_TRUE(d.bNumericKey);
    EXPECT_TRUE(d.b3G);
    EXPECT_TRUE(d.bLightingControl);
    // Each mode that matches sets the bit of its position, 1 + 2 + 4 = 7 for the full list in the
    // expected order.
    EXPECT_EQ(d.dwLightingControlMode, 7u);
    EXPECT_EQ(d.nNearLightNumber, 2);
    // The names are joined with semicolons and nothing follows the last one.
    EXPECT_STREQ(d.szPtzProtocolList, "A;B;C");
    EXPECT_EQ(d.nPtzHorizontalAngleMin, 0) << "one element is no pair";
    EXPECT_EQ(d.nPtzHorizontalAngleMax, 0);
    EXPECT_EQ(d.nPtzVerticalAngleMin, -15);
    EXPECT_EQ(d.nPtzVerticalAngleMax, 90);
    EXPECT_EQ(d.nLowerMatrixInputChannels[2], 3);
    // Elements past the end of the reply's list read as 0.
    EXPECT_EQ(d.nLowerMatrixInputChannels[3], 0);
    EXPECT_EQ(d.nMaxRoadWays, 0) << "read only directly under the definition";
    // Unlike "MaxRoadWays", this member and "SupportBreaking" are taken from inside "Traffic".
    EXPECT_EQ(d.nMaxParkingSpaceScreen, 3);
    EXPECT_EQ(d.dwSupportBreaking, 7u);
    EXPECT_EQ(d.dwSupportBreaking1, 0u) << "a text is not read";
    // One "Support" member feeds two fields, this flag and the one inside stuVideoAnalyse.
    EXPECT_TRUE(d.bSupportVideoAnalyse);
    EXPECT_TRUE(d.stuVideoAnalyse.bSupport);
    EXPECT_STREQ(d.stuVideoAnalyse.szSupportScenes[1], "Traffic");
    EXPECT_STREQ(d.stuVideoAnalyse.szSupportRules[0], "Cross");
    EXPECT_TRUE(d.bSupportIntelliTracker);
    EXPECT_FALSE(d.bDecoder);
    EXPECT_EQ(d.nMaxExtraStream, 0) << "missing members read as 0 (the 0x5A fill is gone)";

    // The counterpart of the first fixture: "MaxRoadWays" stands directly under the definition,
    // "SupportBreaking1" is a number, and the angle pair lies outside "PtzMotionRange" and must be
    // ignored.
    const tagQX_PRODUCTION_DEFNITION other = mxDefinitionOf(R"({"MaxRoadWays":6,"Traffic":{"SupportBreaking1":1},
        "LightingControl":{"ModeList":["On-Off","ZoomPrio"]},
        "PtzProtocolList":[],"VideoAnalyse":{"Support":false,"SupportRules":["Cross"]},"HorizontalAngle":[1,2]})");
    EXPECT_EQ(other.nMaxRoadWays, 6);
    EXPECT_EQ(other.dwSupportBreaking1, 1u);
    // "On-Off" matches position 0 and gives 1. "ZoomPrio" now stands at position 1, where another
    // word is expected, so it adds nothing.
    EXPECT_EQ(other.dwLightingControlMode, 1u) << "compared by position";
    EXPECT_STREQ(other.szPtzProtocolList, "");
    EXPECT_STREQ(other.stuVideoAnalyse.szSupportRules[0], "") << "no rules without scenes";
    EXPECT_EQ(other.nPtzHorizontalAngleMax, 0);

    // A protocol list longer than the field is cut and terminated.
    std::string longList = "[";
    // Joined, the 300 names would need 1500 letters, 790 digits and 299 semicolons, 2589
    // characters in all.
    for (int i = 0; i < 300; ++i) longList += std::string(i ? "," : "") + "\"proto" + std::to_string(i) + "\"";
    const tagQX_PRODUCTION_DEFNITION cut = mxDefinitionOf(R"({"PtzProtocolList":)" + longList + "]}");
    // The cut uses the field to the full: only the last byte is left, for the terminator.
    EXPECT_EQ(std::strlen(cut.szPtzProtocolList), sizeof cut.szPtzProtocolList - 1);
    EXPECT_EQ(std::strncmp(cut.szPtzProtocolList, "proto0;proto1;", 14), 0);

    // Wrong kinds everywhere read as nothing.
    const tagQX_PRODUCTION_DEFNITION wrong = mxDefinitionOf(R"({"VideoStandards":"PAL","LightingControl":[1],
        "PtzProtocolList":"A","LowerMatrixOutputChannels":{"a":1},"VideoAnalyse":"yes","Device":7})");
    EXPECT_EQ(wrong.dwVideoStandards, 0u);
    EXPECT_STREQ(wrong.szPtzProtocolList, "");
    EXPECT_STREQ(wrong.szDevType, "");
    // The whole definition is an array here. The read still succeeds and still sets the size.
    const tagQX_PRODUCTION_DEFNITION none = mxDefinitionOf("[1,2]");
    EXPECT_EQ(none.dwSize, sizeof none);
}

TEST(MatrixRequests, PictureInPictureCountsAtMost255)
{
    auto channels = [](int n) {
        std::string list = "[";
        // Entry i carries the channel i + 1, so a shifted or skipped entry shows in its value.
        for (int i = 0; i < n; ++i) list += std::string(i ? "," : "") + R"({"Channel":)" + std::to_string(i + 1) + "}";
        auto out = std::make_unique<PICINPIC_CHANNEL>();
        std::memset(out.get(), 0x5A, sizeof *out);
        EXPECT_TRUE(deserialize(parse(R"({"definition":)" + list + "]}"), *out));
        return out;
    };
    EXPECT_EQ(channels(3)->byChannelNum, 3);
    EXPECT_EQ(channels(3)->nChannels[2], 3);
    EXPECT_EQ(channels(256)->byChannelNum, 255) << "not wrapped round to 0";
    auto many = channels(258);
    // 258 narrowed to one byte would be 2. The count stops at 255 instead, so the last entry
    // written is index 254 with channel 255.
    EXPECT_EQ(many->byChannelNum, 255);
    EXPECT_EQ(many->nChannels[254], 255);
    EXPECT_EQ(many->nChannels[255], 0x5A5A) << "nothing past the count is written";
    auto none = std::make_unique<PICINPIC_CHANNEL>();
    // An object in place of the list is accepted and counts no channel.
    EXPECT_TRUE(deserialize(parse(R"({"definition":{"Channel":1}})"), *none));
    EXPECT_EQ(none->byChannelNum, 0);
}

TEST(MatrixRequests, ChannelCountsScreenInformationAndPower)
{
    // Without "MaxTotal" the total is the sum, 4 + 8 = 12. A given "MaxTotal" wins with 16. Two
    // values of 2147483647 would overflow, so their sum stays at that limit. The current total is
    // 2 + 3 = 5 in both cases.
    struct Counts {
        const char* info;
        int maxTotal, curTotal;
    } counts[] = {{R"({"MaxLocal":4,"CurLocal":2,"MaxRemote":8,"CurRemote":3})", 12, 5},
                  {R"({"MaxLocal":4,"CurLocal":2,"MaxRemote":8,"CurRemote":3,"MaxTotal":16})", 16, 5},
                  {R"({"MaxLocal":2147483647,"MaxRemote":2147483647})", 2147483647, 0},
                  {"null", 0, 0}};
    for (const Counts& c : counts) {
        // A new request for each row, so the last row's zeros cannot be leftovers and the earlier
        // counts cannot leak into it.
        CReqLogicDevMgrGetVideoInChn request;
        ASSERT_EQ(mxRead(request, std::string(R"({"result":true,"params":{"channelCountInfo":)") + c.info + "}}"), 0);
        EXPECT_EQ(request.m_info.dwSize, sizeof request.m_info);
        EXPECT_EQ(request.m_info.nMaxTotal, c.maxTotal) << c.info;
        EXPECT_EQ(request.m_info.nCurTotal, c.curTotal) << c.info;
    }
    CReqLogicDevMgrGetVideoOutChn refused;
    EXPECT_LT(mxRead(refused, R"({"result":false})"), 0);
    // After a refusal not even the size is set, which tells an untouched record from one that was
    // read with all counts 0.
    EXPECT_EQ(refused.m_info.dwSize, 0u);

    // Only "On" is on.
    CReqMonitorWallGetTVInfo tv;
    ASSERT_EQ(mxRead(tv, R"({"result":true,"params":{"info":{"decodeChannel":"on","controlID":true,"cameraID":"On"}}})"),
              0);
    EXPECT_FALSE(tv.GetRespone()->bDecodeChannel);
    EXPECT_FALSE(tv.GetRespone()->bControlID);
    EXPECT_TRUE(tv.GetRespone()->bCameraID);

    CReqGetPowerState power;
    ASSERT_EQ(mxRead(power, R"({"result":true,"params":{"state":{"Power":[{"Switch":"OnFault"},{"Switch":"off"},
              {"Switch":"On"}],"Battery":[{"Percent":80,"Charging":true}]}}})"),
              0);
    ASSERT_EQ(power.m_powers.size(), 3u);
    // "OnFault" counts as on, just like "On" in the third entry.
    EXPECT_TRUE(power.m_powers[0].bPowerOn);
    EXPECT_FALSE(power.m_powers[1].bPowerOn);
    EXPECT_TRUE(power.m_powers[2].bPowerOn);
    ASSERT_EQ(power.m_batteries.size(), 1u);
    EXPECT_EQ(power.m_batteries[0].nPercent, 80);
    EXPECT_EQ(power.m_batteries[0].bCharging, 1);
    // An array for "state" succeeds with both lists empty; a refusal empties
    // them too; text that does not parse leaves them.
    ASSERT_EQ(mxRead(power, R"({"result":true,"params":{"state":[{"Power":[1]}]}})"), 0);
    EXPECT_TRUE(power.m_powers.empty());
    // Even an empty entry makes one record. That gives the next two replies something to keep or
    // to empty.
    ASSERT_EQ(mxRead(power, R"({"result":true,"params":{"state":{"Power":[{}]}}})"), 0);
    EXPECT_EQ(mxRead(power, "{not json"), static_cast<int>(NET_SDK_ERROR_RETURN_DATA));
    EXPECT_EQ(power.m_powers.size(), 1u);
    EXPECT_LT(mxRead(power, R"({"result":false})"), 0);
    EXPECT_TRUE(power.m_powers.empty());

    CReqLogicDevDetach detach;
    // The device's own error code is translated into an SDK code and is not passed through.
    EXPECT_EQ(mxRead(detach, R"({"result":false,"error":{"code":285409281}})"),
              static_cast<int>(NET_SDK_ERROR_ILLEGAL_PARAM));
    // A reply without "result" is malformed data, a different error from a refusal that carries a
    // code.
    EXPECT_EQ(mxRead(detach, R"({"params":null})"), static_cast<int>(NET_SDK_ERROR_RETURN_DATA));
    EXPECT_EQ(mxRead(detach, R"({"result":true})"), 0);

    CReqFaceBoradInstance board;
    // Here "result" is the number of the new object and not a yes or no, so 12 must end up in
    // m_object.
    EXPECT_EQ(mxRead(board, R"({"result":12})"), 0);
    EXPECT_EQ(board.m_object, 12u);
    CReqFaceBoradInstance one;  // "result" read as an unsigned number: true is 1
    EXPECT_EQ(mxRead(one, R"({"result":true})"), 0);
    EXPECT_EQ(one.m_object, 1u);
    CReqFaceBoradInstance none;
    // A negative number cannot name an object. The read fails and m_object stays 0.
    EXPECT_EQ(mxRead(none, R"({"result":-4})"), static_cast<int>(NET_SDK_ERROR_RETURN_DATA));
    EXPECT_EQ(none.m_object, 0u);
}
