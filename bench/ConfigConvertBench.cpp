// The configuration converter beside plain jsoncpp and RapidJSON.
//
// For each built name (16 GPS receivers in the one GPS record; 16 mosaic
// records, one per channel; the door station and the location version have
// one record per device, so their answers hold one; "Encode" and "Record" for
// 16 channels, all channels asked for; "Network" with 32 interfaces;
// "RemoteDevice" with 64 devices of two video inputs each; "MonitorWall" with
// 128 blocks; "StorageGroup" with 1024 channels; "VideoAnalyseRule" with 32
// rules of eight kinds in a caller's buffer of 11 MB; "VideoAnalyseModule"
// with 16 modules; "VideoAnalyseGlobal" with a traffic scene of 8 lanes and 32
// numbered scenes of the five kinds):
//   ours:   CLIENT_ParseData of the device's answer, then CLIENT_PacketData
//           of the records;
//   theirs: jsoncpp parsing the same answer and reading every member the
//           converter reads, then building the same document and writing it
//           with its fast writer (at most 1.3 × is the aim);
//   floor:  RapidJSON parsing the same answer and reading every member
//           (reported as a ratio; at most 13 × is the aim).
// The output buffer is 32 KiB, as the application passes for one channel (the
// packet side clears the whole buffer); 256 KiB for the 16 channels of
// "Encode". And InterfaceParamConvert of the
// largest record (a monitor wall, 2.4 MB) beside memcpy of the same bytes (at
// most 3 ×), with the allocations it made counted by a malloc hook (none is
// the aim). "MonitorWall" and "StorageGroup" work on heap records of 2.4 MB
// and 40 KiB: those allocated by one parse and one packet are counted too
// (one per call is the aim).
#include <benchmark/benchmark.h>
#include <json/json.h>
#include <rapidjson/document.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "bench/PairRatio.h"
#include "configsdk/ParamCopy.h"
#include "configsdk/qxconfigsdk.h"
#include "netsdk/include/qxconfigsdk_analyse.h"
#include "netsdk/include/qxconfigsdk_analyse_global.h"
#include "netsdk/include/qxconfigsdk_device.h"
#include "netsdk/include/qxconfigsdk_encode.h"
#include "netsdk/include/qxconfigsdk_network.h"
#include "netsdk/include/qxconfigsdk_record.h"

// The entry points of glibc behind malloc and free. The replacements below forward to them,
// because calling malloc by its own name there would recurse without end.
extern "C" void* __libc_malloc(size_t);
extern "C" void __libc_free(void*);

namespace {
// Counts calls to the malloc below from any thread. Readers take the difference of two loads, so
// the absolute value, which includes start-up and library allocations, means nothing.
std::atomic<long> g_allocations{0};
std::atomic<long> g_recordAllocations{0};  // blocks of exactly g_recordSize bytes
// The block size being looked for. pairLines sets it to one record's size for the counted run and
// puts it back to 0 afterwards.
std::atomic<size_t> g_recordSize{0};
}

// Takes the place of the library's malloc for the whole program, including operator new of
// libstdc++, which ends here. calloc and realloc are not replaced, so requests made through them
// are not counted. Nothing in the body may allocate, or it would call itself; lock-free atomics
// with relaxed order are enough, since the counters order no other data.
extern "C" void* malloc(size_t n)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    // The match is on the exact size: a record allocated with even one extra byte counts in the
    // total but not as a record.
    if (n == g_recordSize.load(std::memory_order_relaxed)) {
        g_recordAllocations.fetch_add(1, std::memory_order_relaxed);
    }
    return __libc_malloc(n);
}
// Defined together with malloc so that both ends of a block's life go to the same glibc heap.
// Blocks from calloc may be released here too, as pairLines does.
extern "C" void free(void* p)
{
    __libc_free(p);
}

namespace {

using talvo::bench::PairTimes;

// One row of the benchmark: the record layout the name needs and the texts both sides work on.
// names() fills the rows as aggregates, so the order of the members matters; textBytes and prepare
// may be left off and then keep their defaults.
struct Name {
    const char* name;
    std::size_t recordSize;
    // recordSize times records is the length of the record buffer that the callers allocate and
    // that ours() hands to the parser.
    std::size_t records;
    // Left empty in the rows and filled by names() from table, so the text parsed and the document
    // written hold the same data.
    std::string answer;
    std::string table;  // the text of params.table, for the writers
    std::size_t textBytes = 32 * 1024;
    // Null when the records need no setting up. Otherwise ours() calls it before each parse.
    void (*prepare)(unsigned char* records, std::size_t count) = nullptr;  // the caller's sizes and arrays
};

std::string gpsTable()
{
    std::string t = "[";
    for (int i = 0; i < 16; ++i) {
        // The separator goes before an element, and is empty for element 0, so no trailing comma
        // arises. Wrapping it in std::string makes the chain of + a string concatenation.
        // SampleInterval runs from 1000 to 1015, so the elements differ.
        t +=
            std::string(i ? "," : "") + R"({"Enable":true,"SampleInterval":)" + std::to_string(1000 + i) +
            R"(,"NotifyInterval":5000,"SyncTime":false,"CurMode":"BEIDOU","SupportModes":["GPS","BEIDOU","GLONASS","MIX"],)"
            R"("CurModule":"UM220-III module )" +
            std::to_string(i) + R"(","ShowLocation":true,"SaveDays":30,"TransferPlatform":["Kaveo","JTBB"]})";
    }
    return t + "]";
}

std::string mosaicTable()
{
    std::string t = "[";
    for (int i = 0; i < 16; ++i) {
        // PicCompressRate is 40 + i, so the last of the 16 elements has 55.
        t += std::string(i ? "," : "") + R"({"Enable":true,"PicCompressRate":)" + std::to_string(40 + i) +
             R"(,"UploadNormalSnap":false})";
    }
    return t + "]";
}

std::string encodeTable()
{
    // Writes one complete stream object with its audio and video parts. The closing braces for
    // both Video and the stream are in the last literal, so callers add just the commas between
    // streams.
    auto stream = [](int bitRate, const char* codec, int width, int height) {
        return std::string(R"({"VideoEnable":true,"AudioEnable":true,"SnapEnable":false,)") +
               R"("Audio":{"Compression":"G.711A","Depth":16,"Frequency":8000,"Mode":0,"Pack":"PS","PacketPeriod":40},)" +
               R"("Video":{"BitRate":)" + std::to_string(bitRate) + R"(,"BitRateControl":"VBR","Compression":")" +
               codec + R"(","FPS":25.0,"GOP":50,"Height":)" + std::to_string(height) + R"(,"Width":)" +
               std::to_string(width) + R"(,"Pack":"PS","Profile":"High","Quality":4}})";
    };
    std::string t = "[";
    for (int c = 0; c < 16; ++c) {
        // Nine streams per channel, three in each of the three lists, which makes 144 for the 16
        // channels. The first main stream carries the channel in its bit rate: channel 3 has 4099.
        t += std::string(c ? "," : "") + R"({"MainFormat":[)" + stream(4096 + c, "H.265", 2560, 1440) + "," +
             stream(2048, "H.264", 1920, 1080) + "," + stream(1024, "H.264", 1280, 720) + R"(],"ExtraFormat":[)" +
             stream(512, "H.264", 704, 576) + "," + stream(256, "H.264", 352, 288) + "," +
             stream(128, "MJPG", 352, 288) + R"(],"SnapFormat":[)" + stream(1024, "MJPG", 2560, 1440) + "," +
             stream(512, "MJPG", 1920, 1080) + "," + stream(256, "MJPG", 704, 576) + "]}";
    }
    return t + "]";
}

std::string recordTable()
{
    std::string t = "[";
    for (int c = 0; c < 16; ++c) {
        t += std::string(c ? "," : "") + R"({"PreRecord":5,"Redundancy":false,"Stream":0,"HolidayEnable":true,)" +
             R"("TimeSection":[)";
        // Eight rows of six sections, 48 strings per channel and 768 in the document, so this
        // table is mostly a test of reading time sections.
        for (int row = 0; row < 8; ++row) {
            t += row ? ",[" : "[";
            for (int i = 0; i < 6; ++i) {
                // Row 7, section 5 gives (7 + 5) % 8 = 4, start hour 05 and end hour 2 followed by
                // 5 % 4 = 1: "4 05:00:00-21:59:59". The % 4 keeps the end hour between 20 and 23,
                // and i below 6 keeps the start hour at two digits.
                t += std::string(i ? "," : "") + "\"" + std::to_string((row + i) % 8) + " 0" + std::to_string(i) +
                     ":00:00-2" + std::to_string(i % 4) + ":59:59\"";
            }
            t += "]";
        }
        t += "]}";
    }
    return t + "]";
}

std::string networkTable()
{
    // An object and not an array: the interfaces are members beside the host settings. The text
    // starts with three members, so the loop can put a comma before each interface, the first
    // included.
    std::string t = R"({"Hostname":"recorder-01","Domain":"site.local","DefaultInterface":"eth0")";
    for (int i = 0; i < 32; ++i) {
        const std::string n = std::to_string(i);
        t += R"(,"eth)" + n + R"(":{"IPAddress":"10.0.)" + n + R"(.2","SubnetMask":"255.255.255.0",)" +
             R"("DefaultGateway":"10.0.)" + n + R"(.1","DhcpEnable":false,"DnsAutoGet":false,"MTU":1500,)" +
             R"("DnsServers":["10.0.)" + n + R"(.1","8.8.8.8"]})";
    }
    return t + "}";
}

std::string remoteDeviceTable()
{
    std::string t = "{";
    for (int i = 0; i < 64; ++i) {
        const std::string n = std::to_string(i);
        // The two inputs are joined first, because they sit in an array inside the device object.
        // Both carry the device number n, so strings differ between devices.
        std::string inputs;
        for (int j = 0; j < 2; ++j) {
            inputs += std::string(j ? "," : "") + R"({"Name":"input )" + std::to_string(j) +
                      R"(","Enable":true,"ControlID":"ctl-)" + n + R"(","MainStreamUrl":"rtsp://10.1.0.)" + n +
                      R"(/main","ExtraStreamUrl":"rtsp://10.1.0.)" + n + R"(/sub","ServiceType":"TCP"})";
        }
        // Devices are members keyed by "uuid:" and their number, "uuid:0" to "uuid:63", so the
        // reader has to walk the member names and cannot index them.
        t += std::string(i ? "," : "") + R"("uuid:)" + n + R"(":{"Enable":true,"Address":"10.1.0.)" + n +
             R"(","Port":37777,"ProtocolType":"Private","UserName":"admin","Password":"secret","SerialNo":"SN)" + n +
             R"(","DeviceClass":"IPC","DeviceType":"IPC-A2","Name":"camera )" + n +
             R"(","MachineAddress":"hall","MachineGroup":"ground","Definition":"High","VideoInputChannels":2,)" +
             R"("AudioInputChannels":1,"RtspPort":554,"HttpPort":80,"Vendor":"Private","VideoInputs":[)" + inputs +
             "]}";
    }
    return t + "}";
}

// Gives each device record a place for its two video inputs, which lie outside the record and
// belong to the caller.
void prepareRemoteDevices(unsigned char* records, std::size_t count)
{
    // Static, because the records keep pointers into it after this function returns. It holds 128
    // entries, is never resized, and is shared by every call, so two record buffers prepared here
    // would write to the same inputs.
    static std::vector<AV_CFG_RemoteDeviceVideoInput> inputs(2 * 64);
    auto* d = reinterpret_cast<AV_CFG_RemoteDevice*>(records);
    for (std::size_t i = 0; i < count; ++i) {
        ParamCopy::Prepare(ParamCopy::kRemoteDevice, &d[i]);
        // Set after Prepare, so these two fields hold the values given here whatever Prepare
        // writes. Device 63 gets entries 126 and 127, the last two; the % 64 keeps the index
        // inside the array for a larger count.
        d[i].pstVideoInputs = &inputs[2 * (i % 64)];
        d[i].nMaxVideoInputs = 2;
    }
}

std::string wallTable()
{
    // One wall whose grid of 8 by 16 matches the 128 blocks that follow. The array and the wall
    // stay open here and are closed by the return statement.
    std::string t = R"([{"Name":"lobby","GridLine":8,"GridColumn":16,"Enable":true,"Desc":"main wall","Blocks":[)";
    for (int b = 0; b < 128; ++b) {
        t += std::string(b ? "," : "") + R"({"Line":1,"Column":1,"Name":"block)" + std::to_string(b) +
             R"(","Rect":[0,0,1024,1024],"CompositeID":"c)" + std::to_string(b) + R"(","VideoOutputs":[)";
        // Four outputs per block, 512 in all. The device name repeats after eight blocks, so block
        // 9 names "decoder1" again.
        for (int o = 0; o < 4; ++o) {
            t += std::string(o ? "," : "") + R"({"Device":"decoder)" + std::to_string(b % 8) + R"(","Name":"out)" +
                 std::to_string(o) + R"(","Channel":)" + std::to_string(o) + "}";
        }
        t += R"(],"PowerSchedule":[)";
        // Seven days of six sections, 42 strings per block and 5376 for the wall, which makes the
        // schedule the bulk of this text. The first section of a day differs from the five after
        // it.
        for (int d = 0; d < 7; ++d) {
            t += d ? ",[" : "[";
            for (int s = 0; s < 6; ++s) {
                t += std::string(s ? "," : "") + (s == 0 ? R"("1 08:00:00-20:00:00")" : R"("0 00:00:00-00:00:00")");
            }
            t += "]";
        }
        t += "]}";
    }
    return t + "]}]";
}

std::string storageGroupTable()
{
    std::string t = R"([{"Name":"Disk1","Memo":"all channels","FileHoldTime":30,"OverWrite":true,)"
                    R"("RecordPathRule":"%y/%M/%d/%c","PicturePathRule":"pic/%y/%M/%d","Channels":[)";
    // 1024 short objects. MaxPictures cycles through 100 to 106, so channel 8 has 100 + 8 % 7 =
    // 101 and the path "/ch8".
    for (int c = 0; c < 1024; ++c) {
        t += std::string(c ? "," : "") + R"({"MaxPictures":)" + std::to_string(100 + c % 7) + R"(,"Path":"/ch)" +
             std::to_string(c) + "\"}";
    }
    return t + "]}]";
}

void prepareWalls(unsigned char* records, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        // The records arrive as plain bytes, so the step from one to the next is a multiple of the
        // structure's size.
        ParamCopy::Prepare(ParamCopy::kMonitorWall, records + i * sizeof(AV_CFG_MonitorWall));
    }
}

void prepareGroups(unsigned char* records, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        ParamCopy::Prepare(ParamCopy::kStorageGroup, records + i * sizeof(AV_CFG_StorageGroup));
    }
}

// 32 analysis rules of eight kinds, each with its linkage and week sections.
std::string ruleTable()
{
    // Fragments, not whole objects: each holds the Type and Config members and closes Config,
    // while the braces of the rule itself come from the loop below. A fragment must not start or
    // end with a comma.
    const char* const configs[] = {
        R"("Type":"CrossLineDetection","Config":{"DetectLine":[[0,0],[800,600]],"Direction":"Both",)"
        R"("TriggerPosition":["Center"],"SizeFilter":{"MinSize":[10.0,10.0],"MaxSize":[500.0,500.0]}})",
        R"("Type":"CrossRegionDetection","Config":{"DetectRegion":[[0,0],[800,0],[800,600],[0,600]],)"
        R"("Direction":"Enter","Action":["Appear","Inside"],"MinDuration":3,"ReportInterval":10})",
        R"("Type":"StayDetection","Config":{"DetectRegion":[[10,10],[700,10],[700,500]],"MinDuration":30,)"
        R"("TriggerPosition":["BottomCenter"],"TriggerTargetsNumber":1,"ReportInterval":60})",
        R"("Type":"TrafficParking","Config":{"TrackEnable":true,"Sensitivity":5,"LaneNumber":2,"Delay":30,)"
        R"("ParkingAllowedTime":120,"ReportTimes":3,"DetectRegion":[[0,300],[800,300],[800,600],[0,600]]})",
        R"("Type":"TrafficOverSpeed","Config":{"LaneNumber":1,"SpeedLimit":[20,120],"MinDuration":2})",
        R"("Type":"FaceDetection","Config":{"DetectRegion":[[0,0],[800,0],[800,600]],)"
        R"("HumanFaceTypes":["Normal","HideEye"],"MinDuration":1,"Sensitivity":5,"ReportInterval":5})",
        R"("Type":"LeaveDetection","Config":{"Mode":"BySentry","MinDuration":60,"ReportInterval":120,)"
        R"("DetectRegion":[[100,100],[400,100],[400,400]],"TriggerMode":["NoPerson","Leave"]})",
        R"("Type":"HeatMap","Config":{"DetectRegion":[[0,0],[800,0],[800,600],[0,600]]})",
    };
    // The week is built once and pasted into each rule: seven days of ten sections, 70 strings, or
    // 2240 over the 32 rules.
    std::string sections = "[";
    for (int d = 0; d < 7; ++d) {
        sections += std::string(d ? "," : "") + "[";
        for (int s = 0; s < 10; ++s) {
            sections += std::string(s ? "," : "") + (s == 0 ? R"("1 00:00:00-23:59:59")" : R"("0 00:00:00-23:59:59")");
        }
        sections += "]";
    }
    sections += "]";
    std::string t = "[";
    for (int i = 0; i < 32; ++i) {
        // Each of the eight kinds comes four times; rule 10 takes configs[2], StayDetection. The
        // final "}}" closes EventHandler and then the rule.
        t += std::string(i ? "," : "") + R"({"Name":"rule )" + std::to_string(i) +
             R"(","Enable":true,"PtzPresetId":0,"ObjectTypes":["Human","Vehicle"],)" + configs[i % 8] +
             R"(,"EventHandler":{"RecordEnable":true,"RecordChannels":[0],"RecordLatch":10,"SnapshotEnable":true,)"
             R"("SnapshotChannels":[0],"AlarmOutEnable":false,"TimeSection":)" +
             sections + "}}";
    }
    return t + "]";
}

// The caller's rule buffer: room for 32 rules of the largest kind.
void prepareRules(unsigned char* records, std::size_t)
{
    // 11,520,000 bytes, allocated and zeroed on the first call and kept, so repeated conversions
    // do not pay for it again. The record points into it, so it has to outlive this function.
    static std::vector<char> buffer(32 * 360000);
    // The count starts at 0 before each parse, with the buffer and its capacity beside it. The
    // size fits easily in the 32-bit field.
    tagCFG_ANALYSERULES_INFO set{0, buffer.data(), static_cast<int32_t>(buffer.size())};
    // The record is just this small header; the rules themselves go to the buffer it points to.
    // Copying the bytes avoids treating the raw storage as an object of that type.
    std::memcpy(records, &set, sizeof set);
}

// 16 detection modules.
std::string moduleTable()
{
    std::string t = "[";
    for (int i = 0; i < 16; ++i) {
        // Sensitivity stays a single digit: module 12 gets 12 % 10 = 2. The nested filters, boxes
        // and region lists make each module several levels deep.
        t += std::string(i ? "," : "") + R"({"ObjectType":"Vehicle","SnapShot":true,"Sensitivity":)" +
             std::to_string(i % 10) +
             R"(,"PtzPresetId":0,"AntiDisturbance":true,"Backlight":false,"Shadow":true,"ContourAssistantTrack":false,)"
             R"("DetectRegion":[[0,0],[8191,0],[8191,8191],[0,8191]],"ExcludeRegion":[[[1,1],[20,1],[20,20]]],)"
             R"("Backgroud":"Normal","Accuracy":3,"MovingStep":2,"DetectBalance":1,)"
             R"("SizeFilter":{"Type":"ByLength","MinSize":[10.0,10.0],"MaxSize":[4000.0,4000.0],"MeasureMode":"Pixel",)"
             R"("CalibrateBoxs":[{"CenterPoint":[100,100],"Ratio":1.0}],"BySize":true,"ByArea":false,"ByRatio":false},)"
             R"("ObjectFilter":[{"ObjectType":"Human","SizeFilter":{"MinSize":[5.0,5.0]}}],)"
             R"("Attributes":["Color","Brand"],"Category":["Bus","SaloonCar","Microbus"],"PlateAnalyseMode":1})";
    }
    return t + "]";
}

// A traffic detail of 8 lanes, 2 light groups and 2 parking spaces.
std::string trafficDetail()
{
    // Returns a complete object that globalTable puts after a "Detail" key. It is used for the
    // main scene and for eight of the numbered ones, nine copies and 72 lanes in one document.
    std::string d = R"({"CameraHeight":6.5,"CameraDistance":20.0,"NearDetectPoint":[100,900],"FarDetectPoint":[120,200],)"
                    R"("NearDistance":10,"FarDistance":80,"Type":"Gate","PlateHints":["A","B"],"Lanes":[)";
    for (int i = 0; i < 8; ++i) {
        d += std::string(i ? "," : "") + R"({"Number":)" + std::to_string(i) +
             R"(,"DrivingDirection":["Approach","North","South"],"LeftLine":[[1,2],[3,4]],"LeftLineType":"WhiteSolid",)"
             R"("RightLine":[[5,6],[7,8]],"RightLineType":"Yellow","Direction":["Straight","TurnLeft"],)"
             R"("StopLine":[[9,10],[11,12]],"TrafficLightNumber":2,"DetectLine":[[13,14],[15,16]]})";
    }
    d += R"(],"LightGroups":[)";
    for (int g = 0; g < 2; ++g) {
        d += std::string(g ? "," : "") +
             R"({"Number":1,"Area":[1,2,3,4],"Direction":"Vertical","ExternalDetection":true,"SwingDetection":false,)"
             R"("LightAttribute":[{"Enable":true,"YellowTime":3,"Types":["Red","Green"],"Direction":["Straight"]}]})";
    }
    d += R"(],"YellowPlateLetter":true,"HangingWordPlate":false,"NonStdPolicePlate":true,"Judgment":"Direction",)"
         R"("ReportMode":"plate","PlateMatch":7,"LeftDivisionLine":[[0,0],[0,100]],"RightDivisionLine":[[5,0],[5,100]],)"
         R"("AdjustLightColor":{"Enable":true,"VideoEnable":false,"Level":2,"Mode":1,"LevelSeparate":[)"
         R"({"Type":"Video","Time":"Day","Level":1},{"Type":"Video","Time":"Night","Level":2},)"
         R"({"Type":"Picture","Time":"Day","Level":3},{"Type":"Picture","Time":"Night","Level":4}]},)"
         R"("ParkingSpace":[{"Number":5,"Area":[[1,1],[2,2],[3,3]],"ShieldArea":[[[4,4],[5,5]]]},)"
         R"({"Number":6,"Area":[[1,1],[2,2],[3,3]],"ShieldArea":[[[4,4],[5,5]]]}]})";
    return d;
}

std::string globalTable()
{
    // The fixed members come first, so each numbered scene below can begin with a comma.
    std::string t = R"({"TimePeriod":{"Day":["06:00:00","18:30:00"],"Night":["18:30:00","06:00:00"],"SwitchMode":"ByColor"},)"
                    R"("Scene":{"Type":"Traffic","Jitter":3,"Dejitter":true,"CustomData":"AQIDBAUGBwg=",)"
                    R"("Staffs":[{"Start":[10,20],"End":[30,40],"Length":2.5}],"Detail":)" +
                    trafficDetail() + R"(},"CalibrateArea":[{"Line":[[1,2],[3,4]],"Length":1.5}])";
    // The numbers start at 1 and become part of the key, "Scene1" to "Scene32", beside the
    // unnumbered "Scene" above.
    for (int n = 1; n <= 32; ++n) {
        t += R"(,"Scene)" + std::to_string(n) + R"(":)";
        // The remainder picks the kind, so the kinds take turns: 5 is a face scene, 6 a normal
        // one, 7 a patrol and 8 a traffic scene. Each branch writes a whole object, which closes
        // both Detail and the scene.
        switch (n % 4) {
        case 0: t += R"({"Type":"Traffic","Detail":)" + trafficDetail() + "}"; break;
        case 1:
            t += R"({"Type":"FaceDetection","Detail":{"CameraHeight":3.5,"CameraDistance":4.5,)"
                 R"("MainDirection":[[1,2],[5,6]],"FaceAngleDown":-10,"FaceAngleUp":20,"FaceAngleLeft":-30,)"
                 R"("FaceAngleRight":40,"DetectType":"LargeFace"}})";
            break;
        case 2:
            t += R"({"Type":"Normal","Detail":{"CameraHeight":2.5,"CameraDistance":8.0,"CameraAngle":45.0,)"
                 R"("Landline":[[0,10],[100,10]]}})";
            break;
        default: t += R"({"Type":"TrafficPatrol","Detail":{"PlateHints":["X","Y"]}})"; break;
        }
    }
    return t + "}";
}

std::vector<Name>& names()
{
    // Built on first use and kept until exit, so the references the benchmarks take stay valid and
    // building the texts falls outside their timed loops.
    static std::vector<Name> all = [] {
        // The position of a row is the argument the benchmarks receive. The 13 rows are numbers 0
        // to 12, and the three DenseRange calls below have to follow when a row is added or
        // removed.
        std::vector<Name> v = {
            {"GPS", sizeof(tagCFG_GPS_INFO_ALL), 1, "", gpsTable()},
            {"TrafficSnapMosaic", sizeof(tagCFG_TRAFFIC_SNAP_MOSAIC_INFO), 16, "", mosaicTable()},
            {"VTOBasicInfo", sizeof(tagCFG_VTO_BASIC_INFO), 1, "",
             R"({"Number":"8001","DeviceType":3,"Type":1,"AnalogVersion":"V2.400","FaceDetect":true,"Position":12})"},
            {"GPSLocationVersion", sizeof(tagCFG_LOCATION_VER_INFO), 1, "", R"({"Version":7})"},
            {"Encode", sizeof(tagCFG_ENCODE_INFO), 16, "", encodeTable(), 256 * 1024},
            {"Record", sizeof(tagCFG_RECORD_INFO), 16, "", recordTable()},
            {"Network", sizeof(tagCFG_NETWORK_SETTINGS), 1, "", networkTable()},
            {"RemoteDevice", sizeof(AV_CFG_RemoteDevice), 64, "", remoteDeviceTable(), 256 * 1024,
             prepareRemoteDevices},
            {"MonitorWall", sizeof(AV_CFG_MonitorWall), 1, "", wallTable(), 1 << 20, prepareWalls},
            {"StorageGroup", sizeof(AV_CFG_StorageGroup), 1, "", storageGroupTable(), 256 * 1024, prepareGroups},
            {"VideoAnalyseRule", sizeof(tagCFG_ANALYSERULES_INFO), 1, "", ruleTable(), 1 << 20, prepareRules},
            {"VideoAnalyseModule", sizeof(tagCFG_ANALYSEMODULES_INFO), 1, "", moduleTable(), 256 * 1024},
            {"VideoAnalyseGlobal", sizeof(tagCFG_ANALYSEGLOBAL_INFO), 1, "", globalTable(), 256 * 1024},
        };
        // By reference, since the answer has to be stored in the row itself. The table is placed
        // under params, where both readers look for it.
        for (Name& n : v) {
            n.answer = R"({"id":5,"result":true,"session":123,"channel":-1,"params":{"table":)" + n.table + "}}";
        }
        return v;
    }();
    return all;
}

// Reads every member the converter reads (jsoncpp).
long readAll(const Json::Value& v)
{
    long sum = 0;
    switch (v.type()) {
    case Json::arrayValue:
        for (const Json::Value& e : v) {
            sum += readAll(e);
        }
        break;
    case Json::objectValue:
        for (auto it = v.begin(); it != v.end(); ++it) {
            sum += readAll(*it);
        }
        break;
    // strlen goes through the characters, so a string costs its length and not just a pointer
    // read.
    case Json::stringValue: sum += static_cast<long>(std::strlen(v.asCString())); break;
    case Json::booleanValue: sum += v.asBool(); break;
    case Json::intValue:
    case Json::uintValue: sum += static_cast<long>(v.asLargestInt()); break;
    // Floating-point numbers and nulls are visited but add nothing; the RapidJSON walk treats them
    // the same way.
    default: break;
    }
    return sum;
}

// The same walk for RapidJSON. A string adds its stored length here, without a pass over its
// characters.
long readAllRapid(const rapidjson::Value& v)
{
    long sum = 0;
    if (v.IsArray()) {
        for (const auto& e : v.GetArray()) {
            sum += readAllRapid(e);
        }
    } else if (v.IsObject()) {
        for (const auto& m : v.GetObject()) {
            sum += readAllRapid(m.value);
        }
    } else if (v.IsString()) {
        sum += static_cast<long>(v.GetStringLength());
    } else if (v.IsBool()) {
        // A number that fits a signed 64-bit integer is taken by the next test, so the unsigned
        // branch after it is reached just for values of 2^63 and above.
        sum += v.GetBool();
    } else if (v.IsInt64()) {
        sum += static_cast<long>(v.GetInt64());
    } else if (v.IsUint64()) {
        sum += static_cast<long>(v.GetUint64());
    }
    return sum;
}

// One conversion there and back. The size that the parse reports in ret is what the packet call
// gets as its input length, so the order is fixed and a failed parse ends the work with false.
bool ours(const Name& n, std::vector<unsigned char>& records, std::vector<char>& text)
{
    unsigned int ret = 0;
    // Part of the measured time, as it runs on each conversion. Rows without a prepare function
    // start from whatever the previous conversion left in records; the buffer is zero just for the
    // first.
    if (n.prepare != nullptr) {
        n.prepare(records.data(), n.records);
    }
    if (CLIENT_ParseData(n.name, n.answer.c_str(), records.data(), static_cast<unsigned>(n.recordSize * n.records),
                         &ret) != 1) {
        return false;
    }
    return CLIENT_PacketData(n.name, records.data(), ret, text.data(), static_cast<unsigned>(text.size())) == 1;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
// The yardstick: document is the table already parsed by the caller, outside the timing. The
// deprecation warning is silenced around this function because FastWriter is marked deprecated in
// jsoncpp.
bool plainJsoncpp(const Name& n, const Json::Value& document)
{
    // Kept between calls, so creating the reader is not charged to jsoncpp. The parse target below
    // is new each time.
    static std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    Json::Value root;
    std::string errors;
    if (!reader->parse(n.answer.data(), n.answer.data() + n.answer.size(), &root, &errors)) {
        return false;
    }
    benchmark::DoNotOptimize(readAll(root["params"]["table"]));
    // Copying a Json::Value copies the whole tree, which allocates each member anew as building it
    // would.
    Json::Value built = document;  // building the same document, then writing it
    Json::FastWriter writer;
    benchmark::DoNotOptimize(writer.write(built));
    return true;
}
#pragma GCC diagnostic pop

// A new Document for each call, so the memory its allocator takes is part of the measured floor.
// Parse reads up to the terminating zero, which c_str() supplies.
bool rapid(const Name& n)
{
    rapidjson::Document d;
    d.Parse(n.answer.c_str());
    if (d.HasParseError()) {
        return false;
    }
    benchmark::DoNotOptimize(readAllRapid(d["params"]["table"]));
    return true;
}

// Conversions in one timed batch. The same number is used on both sides, so it cancels out in the
// ratio while the cost of reading the clock is spread over 200 runs.
constexpr int kRepeat = 200;

void BM_Converter(benchmark::State& state)
{
    const Name& n = names()[static_cast<std::size_t>(state.range(0))];
    // Allocated before the loop, so the timing covers the conversion and not the buffers.
    std::vector<unsigned char> records(n.recordSize * n.records);
    std::vector<char> text(n.textBytes);  // the buffer size the app passes
    for (auto _ : state) {
        if (!ours(n, records, text)) {
            // After SkipWithError the loop must be left by hand, hence the break.
            state.SkipWithError("conversion failed");
            break;
        }
    }
    state.SetLabel(n.name);
}
// Both ends are included, so this covers the 13 rows of names(); 13 would index past the last.
BENCHMARK(BM_Converter)->DenseRange(0, 12)->Unit(benchmark::kMicrosecond);

void BM_PlainJsoncpp(benchmark::State& state)
{
    const Name& n = names()[static_cast<std::size_t>(state.range(0))];
    Json::Value document;
    std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    std::string errors;
    // The document to be written is parsed once, before timing starts, from the bare table without
    // the answer around it.
    reader->parse(n.table.data(), n.table.data() + n.table.size(), &document, &errors);
    for (auto _ : state) {
        plainJsoncpp(n, document);
    }
    state.SetLabel(n.name);
}
BENCHMARK(BM_PlainJsoncpp)->DenseRange(0, 12)->Unit(benchmark::kMicrosecond);

void BM_RapidJsonFloor(benchmark::State& state)
{
    const Name& n = names()[static_cast<std::size_t>(state.range(0))];
    for (auto _ : state) {
        rapid(n);
    }
    state.SetLabel(n.name);
}
BENCHMARK(BM_RapidJsonFloor)->DenseRange(0, 12)->Unit(benchmark::kMicrosecond);

// Prints the comparisons that the benchmark library cannot express: allocation counts, ratios of
// two sides run as pairs, and the copy beside memcpy.
void pairLines()
{
    for (const Name& n : names()) {
        std::vector<unsigned char> records(n.recordSize * n.records);
        std::vector<char> text(n.textBytes);  // the buffer size the app passes
        // The prepare function identifies the two rows whose working records are counted,
        // MonitorWall and StorageGroup.
        if (n.prepare == prepareWalls || n.prepare == prepareGroups) {
            // Set after records has been allocated: that vector is one block of exactly this size
            // and would otherwise be counted as a working record.
            g_recordSize = n.recordSize;
            const long before = g_recordAllocations.load();
            const long all = g_allocations.load();
            if (!ours(n, records, text)) {
                std::printf("%s: conversion failed\n", n.name);
                continue;
            }
            // The differences are computed before printf is entered, so a buffer that printf
            // allocates for itself is not in them.
            std::printf("%s: working records allocated by one parse and one packet: %ld (all allocations: %ld)\n",
                        n.name, g_recordAllocations.load() - before, g_allocations.load() - all);
            g_recordSize = 0;
        }
        Json::Value document;
        std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
        std::string errors;
        reader->parse(n.table.data(), n.table.data() + n.table.size(), &document, &errors);
        // Used for both comparisons of this row. It stops at the first failed conversion and
        // reports false, so a broken run does not pass for a fast one.
        auto oursBatch = [&] {
            return talvo::bench::timed([&] {
                for (int i = 0; i < kRepeat; ++i) {
                    if (!ours(n, records, text)) {
                        return false;
                    }
                }
                return true;
            });
        };
        PairTimes jsoncpp;
        talvo::bench::alternate(
            15, oursBatch,
            [&] {
                return talvo::bench::timed([&] {
                    for (int i = 0; i < kRepeat; ++i) {
                        plainJsoncpp(n, document);
                    }
                    return true;
                });
            },
            jsoncpp);
        talvo::bench::printPair(std::string(n.name) + " x" + std::to_string(kRepeat), "parse + packet",
                                "jsoncpp parse + read every member + build + write", jsoncpp);
        PairTimes floor;
        // Ours is run again and not taken from the pair above, so each ratio rests on measurements
        // made beside its own counterpart.
        talvo::bench::alternate(
            15, oursBatch,
            [&] {
                return talvo::bench::timed([&] {
                    for (int i = 0; i < kRepeat; ++i) {
                        rapid(n);
                    }
                    return true;
                });
            },
            floor);
        talvo::bench::printPair(std::string(n.name) + " floor x" + std::to_string(kRepeat), "parse + packet",
                                "RapidJSON parse + read every member", floor);
    }

    // The size-aware copy of the largest record beside memcpy.
    auto* src = static_cast<AV_CFG_MonitorWall*>(std::calloc(1, sizeof(AV_CFG_MonitorWall)));
    // Zeroed, so the fields not set below are equal in both records. They live on the heap because
    // 2.4 MB each would strain a stack.
    auto* dst = static_cast<AV_CFG_MonitorWall*>(std::calloc(1, sizeof(AV_CFG_MonitorWall)));
    // The size-aware copy goes by nStructSize, so both sides need it, in the record and in the
    // structures nested in it, before the first copy.
    src->nStructSize = dst->nStructSize = sizeof(AV_CFG_MonitorWall);
    for (int b = 0; b < 128; ++b) {
        src->stuBlocks[b].nStructSize = dst->stuBlocks[b].nStructSize = sizeof(AV_CFG_MonitorWallBlock);
        src->stuBlocks[b].stuRect.nStructSize = dst->stuBlocks[b].stuRect.nStructSize = sizeof(AV_CFG_Rect);
        // 128 outputs in each of 128 blocks, 16384 nested structures, so the copy has many small
        // sizes to look at where memcpy has one.
        for (int t = 0; t < 128; ++t) {
            src->stuBlocks[b].stuTVs[t].nStructSize = dst->stuBlocks[b].stuTVs[t].nStructSize =
                sizeof(AV_CFG_MonitorWallTVOut);
            std::strcpy(src->stuBlocks[b].stuTVs[t].szName, "output");
        }
    }
    // The allocation counter goes along so that the allocations made during the copies can be
    // reported with the times.
    talvo::bench::printCopyBesideMemcpy(
        "MonitorWall copy x10 (" + std::to_string(sizeof(AV_CFG_MonitorWall)) + " bytes)", src, dst, 10, [](auto* from, auto* to) { InterfaceParamConvert(from, to); }, g_allocations);
    std::free(src);
    std::free(dst);
}

}  // namespace

// Written out in place of BENCHMARK_MAIN, because the paired lines have to run after the
// registered benchmarks. They run whatever filter was given on the command line.
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    pairLines();
    return 0;
}
