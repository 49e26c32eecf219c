// The matrix readers beside a bare parse of the same text by jsoncpp:
//  - a "LogicDeviceManager.getCameraAll" reply of 256 cameras, each with a
//    remote device of 8 video inputs, read by the camera-list request and
//    copied into 256 caller cameras with room for 8 inputs each;
//  - a full product definition read by its field table.
// The readers should cost at most twice the bare parse.
#include "netsdk/requests/ProductDefinition.h"
#include "netsdk/requests/ReqMatrix.h"
#include "netsdk/transport/platform/JsonValue.h"
#include "bench/PairRatio.h"

#include <benchmark/benchmark.h>

#include <json/json.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Measures how much the matrix readers add to plain JSON parsing, first as four separate
// benchmarks and then, in main, as two alternating pairs timed in thread CPU seconds. Each reply
// text is built once and handed to both the reader and the bare parse, so both work on identical
// bytes. Cameras go from text to the request's own list, then through a scratch struct into the
// caller's array; the definition goes from text to a JSON tree and from there into one struct.
// Each reader checks one known value at the end, so the texts and those checks must change
// together.
constexpr int kCameras = 256;
constexpr int kInputs = 8;

// Builds the reply from the inside out: the eight inputs of a camera first, then the camera's
// head, which stops inside an open VideoInputs list, then the envelope around all cameras.
std::string cameraReply()
{
    std::string cameras;
    for (int i = 0; i < kCameras; ++i) {
        std::string inputs;
        for (int k = 0; k < kInputs; ++k) {
            // snprintf cuts off what does not fit, which would leave broken JSON, so a longer
            // field here or in the camera head may need a larger buffer.
            char in[512];
            std::snprintf(in, sizeof in,
                          "%s{\"Name\":\"in%d\",\"Enable\":1,\"ControlID\":\"ctl%d.%d\",\"ServiceType\":\"TCP\","
                          "\"MainStreamUrl\":\"rtsp://10.1.%d.%d/stream/main/%d\","
                          "\"ExtraStreamUrl\":\"rtsp://10.1.%d.%d/stream/extra/%d\"}",
                          k ? "," : "", k, i, k, i / 250, i % 250 + 1, k + 1, i / 250, i % 250 + 1, k + 1);
            inputs += in;
        }
        char camera[1024];
        std::snprintf(camera, sizeof camera,
                      "%s{\"Name\":\"camera %d\",\"DeviceID\":\"dev-%04d\",\"ControlID\":\"ctl%d\",\"Channel\":%d,"
                      "\"UniqueChannel\":%d,\"VideoStream\":\"Main\",\"Type\":\"Remote\",\"DeviceInfo\":{"
                      "\"Address\":\"10.1.%d.%d\",\"Port\":37777,\"UserName\":\"viewer\",\"Password\":\"secret\","
                      "\"Name\":\"remote %d\",\"Enable\":true,\"ProtocolType\":\"Talvo3\",\"Definition\":\"High\","
                      "\"VideoInputChannels\":%d,\"AudioInputChannels\":1,\"DeviceType\":\"CAM-100\","
                      "\"SerialNo\":\"SN%08d\",\"HttpPort\":80,\"RtspPort\":554,\"VideoInputs\":[",
                      i ? "," : "", i, i, i, i, 1000 + i, i / 250, i % 250 + 1, i, kInputs, i);
        // The closing marks end, in order, the input list, DeviceInfo and the camera.
        cameras += std::string(camera) + inputs + "]}}";
    }
    return "{\"id\":1193003,\"result\":true,\"session\":77,\"params\":{\"camera\":[" + cameras + "]}}";
}

// readDefinition tests for the 64 in VideoInputChannels, so that number cannot change here alone.
std::string definitionReply()
{
    return R"({"id":1193003,"result":true,"session":77,"params":{"definition":{
        "VideoInputChannels":64,"VideoOutputChannels":16,"RemoteDecodeChannels":32,"Device":"NVD-0405","Vendor":"Talvo",
        "OEMVersion":1,"MajorVersion":3,"MinorVersion":2,"Revision":11,"WebVersion":"3.2.1","DefaultLanguage":"English",
        "BuildDateTime":"2026-03-14 09:10:11","AudioInputChannels":4,"AudioOutputChannels":2,"IsGeneralRecord":1,
        "IsLocalStore":1,"IsRemoteStore":0,"IsLocalurgentStore":1,"IsRealtimeCompress":1,"VideoStandards":["PAL","NTSC"],
        "DefaultVideoStandard":"PAL","MaxExtraStream":3,"RemoteRecordChannels":32,"RemoteSnapChannels":32,
        "RemoteVideoAnalyseChannels":8,"RemoteTransmitChannels":16,"RemoteTransmitFileChannels":4,
        "StreamTransmitChannels":64,"StreamReadChannels":64,"MaxStreamSendBitrate":200000,"MaxStreamRecvBitrate":320000,
        "CompressOldFile":0,"RAID":1,"MaxPreRecordTime":30,"IsPtzAlarm":1,"HasPtz":1,"ATM":0,"3G":0,
        "Faceboard":{"NumericKey":1,"ShiftKey":1,"CorrectKeyMap":0,"NewATM":0},"VideoOutputCompositeChannels":4,
        "SupportedWPS":0,"VGAVideoOutputChannels":2,"TVVideoOutputChannels":14,"MaxRemoteInputChannels":128,
        "MaxMatrixInputChannels":64,"MaxRoadWays":4,"Traffic":{"MaxParkingSpaceScreen":2,"SupportBreaking":255,
        "SupportBreaking1":15},"PtzMotionRange":{"HorizontalAngle":[0,360],"VerticalAngle":[-15,90]},
        "PtzFunctionMenu":{"Support":1},"LightingControl":{"Support":1,"ModeList":["On-Off","AdjustBrightness","ZoomPrio"],
        "NearLightNumber":2,"FarLightNumber":2},"Focus":1,"Iris":1,
        "PtzProtocolList":["Talvo","Proto-A","Proto-B","Proto-C","Proto-D","Proto-E","Proto-F","Proto-G"],
        "RainBrushControl":{"Support":1,"BrushNumber":1},"LowerMatrixInputChannels":[16,16,16,16],
        "LowerMatrixOutputChannels":[4,4,4,4],"VideoAnalyse":{"Support":true,
        "SupportScenes":["Normal","Traffic","TrafficPatrol","FaceDetection","Atm","Indoor","Prison","Heat"],
        "SupportRules":["CrossLineDetection","CrossRegionDetection","PasteDetection","LeftDetection","Preservation",
        "TakenAwayDetection","WanderDetection","CrossFenceDetection","MoveDetection","TailDetection","RioterDetection",
        "FightDetection","RetrogradeDetection","FireDetection","SmokeDetection","NumberStat"]},
        "IntelliTracker":{"Support":true}}}})";
}

const std::string& cameras()
{
    // Built on first use and kept for the whole process, so the references handed out stay valid.
    static const std::string text = cameraReply();
    return text;
}
const std::string& definition()
{
    static const std::string text = definitionReply();
    return text;
}

::Json::CharReader& bareReader()
{
    // The reader is created once and reused, so the bare side is not charged for setting up a
    // parser on each call.
    static std::unique_ptr<::Json::CharReader> r(::Json::CharReaderBuilder().newCharReader());
    return *r;
}

// The tree is a local, so freeing it falls inside the timed call, as it does for the tree in
// readDefinition.
bool bareParse(const std::string& text)
{
    ::Json::Value root;
    std::string errors;
    const bool ok = bareReader().parse(text.data(), text.data() + text.size(), &root, &errors);
    // Makes the tree count as used, so the optimizer cannot drop the parse as work without a
    // result.
    benchmark::DoNotOptimize(root);
    return ok;
}

// The caller's side: 256 cameras with room for 8 inputs each.
struct CallerCameras {
    // Room for 256 x 8 = 2048 inputs. Each one is zeroed and given its own size, once; later reads
    // reuse these entries without clearing them.
    CallerCameras() : cameras(kCameras), inputs(static_cast<std::size_t>(kCameras) * kInputs)
    {
        for (tagQX_VIDEO_INPUTS& in : inputs) {
            std::memset(static_cast<void*>(&in), 0, sizeof in);
            in.dwSize = sizeof in;
        }
    }
    std::vector<tagQX_MATRIX_CAMERA_INFO> cameras;
    // One flat array in which camera i owns entries i * 8 to i * 8 + 7, so camera 3 has 24 to 31.
    // The cameras keep pointers into it, so it must not be resized.
    std::vector<tagQX_VIDEO_INPUTS> inputs;
};

bool readCameras(CallerCameras& caller)
{
    CReqMatrixGetCameraAll request;
    // The limit equals the number of cameras in the text, and the size check below accepts nothing
    // but all 256.
    request.SetKeepLimit(kCameras);
    const std::string& text = cameras();
    if (request.Deserialize(text.c_str(), static_cast<int>(text.size())) != 0) return false;
    if (request.m_cameras.size() != kCameras) return false;
    // One scratch camera serves the whole loop, so there is a single allocation per read and not
    // one per camera.
    auto camera = std::make_unique<tagQX_MATRIX_CAMERA_INFO>();
    for (std::size_t i = 0; i < request.m_cameras.size(); ++i) {
        tagQX_MATRIX_CAMERA_INFO& element = caller.cameras[i];
        // Clearing the element also wipes the input pointer and capacity from the previous read,
        // so both are set again below before the copy.
        std::memset(static_cast<void*>(&element), 0, sizeof element);
        element.dwSize = sizeof element;
        element.stuRemoteDevice.dwSize = sizeof element.stuRemoteDevice;
        element.stuRemoteDevice.pstuVideoInputs = &caller.inputs[i * kInputs];
        element.stuRemoteDevice.nMaxVideoInputCount = kInputs;
        std::memset(static_cast<void*>(camera.get()), 0, sizeof *camera);
        camera->dwSize = sizeof *camera;
        camera->stuRemoteDevice.dwSize = sizeof camera->stuRemoteDevice;
        // The element is converted into the scratch camera, the parsed camera is copied over that,
        // and the result is converted back. The order matters, because only the last step writes
        // to the caller's element.
        CReqMatrixGetCameraAll::InterfaceParamConvert(&element, camera.get());
        CReqMatrixGetCameraAll::CopyCameraInfo(request.m_cameras[i], *camera);
        CReqMatrixGetCameraAll::InterfaceParamConvert(camera.get(), &element);
    }
    // Only the last camera is looked at: its 8 returned inputs show that the loop reached the end
    // and that the nested list was read.
    return caller.cameras.back().stuRemoteDevice.nRetVideoInputCount == kInputs;
}

// Does the two stages one after the other, parsing the whole text into a tree and then filling the
// struct from its "params" part, so the time includes both.
bool readDefinition(tagQX_PRODUCTION_DEFNITION& out)
{
    NetSDK::Json::Value reply;
    const std::string& text = definition();
    if (!NetSDK::Json::Reader().parse(text, reply, false)) return false;
    deserialize(reply["params"], out);
    return out.nVideoInChannel == 64;
}

void BM_CamerasReadAndCopied(benchmark::State& state)
{
    // The caller's arrays are made outside the timed loop, so allocating them is not charged to
    // the reader.
    CallerCameras caller;
    for (auto _ : state)
        if (!readCameras(caller)) state.SkipWithError("camera reply not read");
    // Both camera benchmarks report bytes of the same text, so their throughput figures can be
    // compared directly.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * cameras().size()));
}
BENCHMARK(BM_CamerasReadAndCopied)->Unit(benchmark::kMillisecond);

void BM_CamerasBareParse(benchmark::State& state)
{
    for (auto _ : state)
        if (!bareParse(cameras())) state.SkipWithError("camera reply not parsed");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * cameras().size()));
}
BENCHMARK(BM_CamerasBareParse)->Unit(benchmark::kMillisecond);

void BM_DefinitionRead(benchmark::State& state)
{
    // One struct is reused by all iterations, which keeps its allocation out of the timing.
    auto out = std::make_unique<tagQX_PRODUCTION_DEFNITION>();
    for (auto _ : state)
        if (!readDefinition(*out)) state.SkipWithError("definition not read");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * definition().size()));
}
BENCHMARK(BM_DefinitionRead)->Unit(benchmark::kMicrosecond);

void BM_DefinitionBareParse(benchmark::State& state)
{
    for (auto _ : state)
        if (!bareParse(definition())) state.SkipWithError("definition not parsed");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * definition().size()));
}
BENCHMARK(BM_DefinitionBareParse)->Unit(benchmark::kMicrosecond);

}  // namespace

// A main of its own is needed because the paired comparisons run after the registered benchmarks,
// whichever of those a filter selects.
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    using talvo::bench::PairTimes;
    CallerCameras caller;
    PairTimes cameraTimes;
    // Thread CPU time is used on both sides, so time spent waiting for the processor does not
    // enter the ratio. The caller's arrays are again made beforehand.
    if (talvo::bench::alternate(
            21, [&] { return talvo::bench::timed([&] { return readCameras(caller); }, talvo::bench::threadCpuSeconds); },
            [&] { return talvo::bench::timed([] { return bareParse(cameras()); }, talvo::bench::threadCpuSeconds); },
            cameraTimes))
        talvo::bench::printPair("getCameraAll, 256 cameras x 8 inputs", "read + copy into caller cameras",
                                "jsoncpp parse of the same text", cameraTimes);
    auto out = std::make_unique<tagQX_PRODUCTION_DEFNITION>();
    PairTimes definitionTimes;
    // One definition is small: time 200 of them per run.
    auto many = [](const std::function<bool()>& one) {
        // The returned function holds its own copy of `one`; a reference to the parameter would
        // dangle once `many` has returned.
        return [one] {
            for (int i = 0; i < 200; ++i)
                if (!one()) return false;
            return true;
        };
    };
    // Both sides are wrapped in the same batch of 200, so the ratio is still that of one read to
    // one parse, while the printed times are for 200.
    if (talvo::bench::alternate(
            21,
            [&] { return talvo::bench::timed(many([&] { return readDefinition(*out); }), talvo::bench::threadCpuSeconds); },
            [&] { return talvo::bench::timed(many([] { return bareParse(definition()); }), talvo::bench::threadCpuSeconds); },
            definitionTimes))
        talvo::bench::printPair("product definition x200", "parse + field table", "jsoncpp parse of the same text",
                                definitionTimes);
    return 0;
}
