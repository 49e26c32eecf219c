// Video diagnosis tasks: all tasks keyed by name, one task by its reported
// name, the codec of one task object with its sources and remote devices,
// and the stream and connection type names.
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "configsdk/AlarmHostFamily.h"
#include "configsdk/ConfigTable.h"
#include "configsdk/Contract.h"
#include "configsdk/JsonHelpers.h"
#include "netsdk/include/qxconfigsdk_diagnosis.h"

namespace ConfigSdk {

namespace Json = NetSDK::Json;

namespace detail {

namespace {

// The index is the stream type value, so the order of the names fixes the meaning of each number.
// Slot 0 is the empty name for no known stream.
const char* const kStreamTypes[7] = {"", "Main", "Extra1", "Extra2", "Extra3", "Snapshot", "Object"};
// Entry i stands for the type number i - 1: "AUTO" is -1, "TCP" 0, "UDP" 1 and "MCAST" 2. Both
// ConvertConnetType functions rely on that shift by one.
const char* const kConnectTypes[4] = {"AUTO", "TCP", "UDP", "MCAST"};

}  // namespace

// The search starts at 1, so an empty text is unknown and cannot match slot 0. "Snapshot" gives 5.
// An unknown text sets the type to 0, while a null text leaves it as it was; both return 0.
int ParseVideoStream(CFG_EM_STREAM_TYPE& type, const char* text)
{
    if (text == nullptr) {
        return 0;
    }
    for (int i = 1; i < 7; ++i) {
        if (EqualNoCase(text, kStreamTypes[i])) {
            type = i;
            return 1;
        }
    }
    type = 0;
    return 0;
}

// A value outside 0 to 6 gives the empty name, the same as 0, so the table is not read past its
// ends.
const char* PacketVideoStream(const CFG_EM_STREAM_TYPE& type)
{
    return type >= 0 && type < 7 ? kStreamTypes[type] : "";
}

// The comparison is exact: "TCP" is found at index 1 and gives 0, while "tcp" matches nothing and
// gives -1, the same number as "AUTO".
int ConvertConnetType(const std::string& name)
{
    for (int i = 0; i < 4; ++i) {
        if (name == kConnectTypes[i]) {
            return i - 1;
        }
    }
    return -1;
}

// The way back adds the one again: 2 reads entry 3, "MCAST". A number outside -1 to 2 is written
// as "AUTO".
const char* ConvertConnetType(int type)
{
    return type >= -1 && type <= 2 ? kConnectTypes[type + 1] : kConnectTypes[0];
}

// A member that is absent or null leaves its field as the caller set it, so the caller's starting
// values act as defaults. The caller also provides the videoInputs array and its size in
// maxVideoInputCount.
int ParseRemoteDevice(const Json::Value& d, tagCFG_TASK_REMOTEDEVICE* r)
{
    if (r == nullptr) {
        return 0;
    }
    if (!d["Address"].isNull()) {
        readRaw(d["Address"], r->address);
    }
    if (!d["ProtocolType"].isNull()) {
        readRaw(d["ProtocolType"], r->protocolType);
    }
    if (!d["UserName"].isNull()) {
        readRaw(d["UserName"], r->userName);
    }
    if (!d["Password"].isNull()) {
        readRaw(d["Password"], r->password);
    }
    if (!d["Port"].isNull()) {
        // The packet writes the port unsigned (-1 as 4294967295), which the
        // plain number read would turn into 0: a port the converter packed
        // would be lost on its way back. Read in either form.
        r->port = static_cast<int32_t>(static_cast<uint32_t>(d["Port"].asInt64()));
    }
    const Json::Value& inputs = d["VideoInputs"];
    // Without an input array the device fields already read still count as success, and
    // videoInputCount keeps its value.
    if (inputs.type() != Json::arrayValue) {
        return 1;
    }
    // A null array has room for nothing, whatever maxVideoInputCount says. The count then becomes
    // 0 and the loop does not touch the pointer.
    const int capacity = r->videoInputs == nullptr ? 0 : r->maxVideoInputCount;
    // Five inputs with room for three give a count of 3, and the rest are dropped without an
    // error.
    r->videoInputCount = static_cast<int32_t>(std::min<long long>(inputs.size(), capacity));
    for (int i = 0; i < r->videoInputCount; ++i) {
        const Json::Value& e = inputs[static_cast<Json::ArrayIndex>(i)];
        tagCFG_TASK_VIDEO_INPUT& v = r->videoInputs[i];
        if (!e["Name"].isNull()) {
            readRaw(e["Name"], v.name);
        }
        if (!e["ControlID"].isNull()) {
            readRaw(e["ControlID"], v.controlId);
        }
        if (!e["MainStreamUrl"].isNull()) {
            readRaw(e["MainStreamUrl"], v.mainStreamUrl);
        }
        if (!e["ExtraStreamUrl"].isNull()) {
            readRaw(e["ExtraStreamUrl"], v.extraStreamUrl);
        }
        if (!e["Enable"].isNull()) {
            v.enable = e["Enable"].asInt() != 0 ? 1 : 0;
        }
        // Unlike the fields above, this one is assigned for every entry read, so an older value
        // does not survive. A text that is no known name gives -1, "AUTO".
        v.serviceType = ConvertConnetType(e["ServiceType"].asString());
    }
    return 1;
}

int PacketRemoteDevice(Json::Value& d, const tagCFG_TASK_REMOTEDEVICE* r)
{
    // A positive capacity without an array is refused before anything is written to d. A device
    // with no array and a capacity of 0 passes and gets no "VideoInputs" member.
    if (r == nullptr || (r->videoInputs == nullptr && r->maxVideoInputCount > 0)) {
        return 0;
    }
    writeRaw(d["Address"], r->address);
    writeRaw(d["ProtocolType"], r->protocolType);
    writeRaw(d["UserName"], r->userName);
    writeRaw(d["Password"], r->password);
    d["Port"] = static_cast<Json::UInt>(static_cast<uint32_t>(r->port));
    // The number of inputs written is maxVideoInputCount. videoInputCount is the result of a parse
    // and is not looked at here, so the caller sets the maximum to what is to be sent.
    for (int i = 0; i < r->maxVideoInputCount; ++i) {
        const tagCFG_TASK_VIDEO_INPUT& v = r->videoInputs[i];
        Json::Value& e = d["VideoInputs"][static_cast<Json::ArrayIndex>(i)];
        writeRaw(e["Name"], v.name);
        e["Enable"] = v.enable != 0;
        writeRaw(e["ControlID"], v.controlId);
        writeRaw(e["MainStreamUrl"], v.mainStreamUrl);
        writeRaw(e["ExtraStreamUrl"], v.extraStreamUrl);
        e["ServiceType"] = ConvertConnetType(v.serviceType);
    }
    return 1;
}

// Both task parses end here, once per task. The caller owns the sources array and states its room
// in totalSourceCount; this function fills the first returnSourceCount entries.
void ParseVideoDiagnosisTaskOne(const Json::Value& o, tagCFG_DIAGNOSIS_TASK* task)
{
    if (o.isNull() || task == nullptr) {
        return;
    }
    readRaw(o["Profile"], task->profileName);
    const Json::Value& sources = o["Sources"];
    // Ten sources with room for four give 4. The count is set before the array is tested, so a
    // task with a null sources pointer still reports a count though no entry is filled.
    task->returnSourceCount = static_cast<int32_t>(std::min<long long>(sources.size(), task->totalSourceCount));
    if (task->sources == nullptr || task->returnSourceCount < 1) {
        return;
    }
    for (int i = 0; i < task->returnSourceCount; ++i) {
        const Json::Value& e = sources[static_cast<Json::ArrayIndex>(i)];
        tagCFG_TASK_SOURCE& s = task->sources[i];
        // The valid flags are set in both directions, so a reused record does not keep an old 1.
        // The channel and the duration have no flag and keep their earlier value when the member
        // is absent.
        s.deviceValid = e["Device"].isNull() ? 0 : 1;
        if (s.deviceValid) {
            readRaw(e["Device"], s.device);
        }
        if (!e["VideoChannel"].isNull()) {
            s.videoChannel = e["VideoChannel"].asInt();
        }
        if (!e["Duration"].isNull()) {
            s.duration = e["Duration"].asInt();
        }
        s.deviceInfoValid = e["DeviceInfo"].isNull() ? 0 : 1;
        if (s.deviceInfoValid) {
            ParseRemoteDevice(e["DeviceInfo"], &s.deviceInfo);
        }
        // The text passed here is not null, so ParseVideoStream assigns the field every time, with
        // 0 for an unknown name. The temporary string lives until the call has returned.
        ParseVideoStream(s.videoStream, e["VideoStream"].asString().c_str());
        s.startTimeValid = e["StartTime"].isNull() ? 0 : 1;
        if (s.startTimeValid) {
            GetJsonTime(e["StartTime"], s.startTime);
        }
    }
}

// A task without a profile name is refused before o is touched. Otherwise the return is 1, even
// when some sources were left out.
int PacketVideoDiagnosisTaskOne(Json::Value& o, const tagCFG_DIAGNOSIS_TASK* task)
{
    if (task == nullptr || task->profileName[0] == '\0') {
        return 0;
    }
    writeRaw(o["Profile"], task->profileName);
    for (int i = 0; task->sources != nullptr && i < task->totalSourceCount; ++i) {
        const tagCFG_TASK_SOURCE& s = task->sources[i];
        // Taking the element by its index creates it before the tests below. A source that is then
        // skipped keeps its place in the array, and the sources after it keep their indexes.
        Json::Value& e = o["Sources"][static_cast<Json::ArrayIndex>(i)];
        // The start time is written ahead of the skips, so a source left out by them can still
        // carry "StartTime".
        if (s.startTimeValid) {
            SetJsonTime(e["StartTime"], s.startTime);
        }
        if (s.deviceValid && s.device[0] == '\0') {
            continue;
        }
        // With device information given, its address alone decides; without it, deviceValid does.
        // For example, deviceInfoValid 1 with an empty address skips the source even when
        // deviceValid is 1.
        const bool written = s.deviceInfoValid ? s.deviceInfo.address[0] != '\0' : s.deviceValid != 0;
        if (!written) {
            continue;
        }
        writeRaw(e["Device"], s.device);
        e["VideoChannel"] = s.videoChannel;
        e["VideoStream"] = PacketVideoStream(s.videoStream);
        e["Duration"] = s.duration;
        PacketRemoteDevice(e["DeviceInfo"], &s.deviceInfo);
    }
    return 1;
}

}  // namespace detail

namespace {

using namespace detail;
using Table = tagCFG_VIDEODIAGNOSIS_TASK_TABLE;

// The call conditions of both task parses.
Table* taskTable(const char* text, void* out, unsigned int outLength)
{
    // The length must be exactly the table's size, not at least that, because the record has no
    // other sign of its layout.
    if (text == nullptr || out == nullptr || outLength != sizeof(Table)) {
        return nullptr;
    }
    auto* table = static_cast<Table*>(out);
    // This looks at the first task only. The sources pointers of later tasks are tested in
    // ParseVideoDiagnosisTaskOne, where a null one ends that task early.
    if (table->tasks == nullptr || table->totalCount == 0 || table->tasks[0].sources == nullptr ||
        table->tasks[0].totalSourceCount == 0) {
        return nullptr;
    }
    return table;
}

}  // namespace

// Tasks are walked in ascending byte order of their names; more tasks than
// the caller's capacity fail with nothing written.
int VideoDiagnosis_Task_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    Table* table = taskTable(text, out, outLength);
    Json::Value root;
    // diagnosisAnswer fills this in, and it becomes the return value of every path that got past
    // the answer check, except for too many tasks.
    int result = 0;
    if (table == nullptr || !diagnosisAnswer(text, root, result)) {
        return 0;
    }
    const Json::Value& t = AnswerTable(std::as_const(root));
    if (t.isNull()) {
        detail::setLength(returnedLength, sizeof(Table));
        return result;
    }
    Json::Value::Members names = t.getMemberNames();
    std::sort(names.begin(), names.end());
    // The comparison is signed and 64 bits wide, so a negative totalCount fails even for an empty
    // list; as an unsigned number it would pass for a huge capacity.
    if (static_cast<long long>(names.size()) > table->totalCount) {
        return 0;
    }
    table->returnCount = static_cast<int32_t>(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        tagCFG_DIAGNOSIS_TASK& task = table->tasks[i];
        // Clearing the whole field and copying at most one byte less than its size keeps the
        // terminator. A longer name is cut in the record, but the lookup below still uses the full
        // name.
        std::memset(task.taskName, 0, sizeof task.taskName);
        std::strncpy(task.taskName, names[i].c_str(), sizeof task.taskName - 1);
        ParseVideoDiagnosisTaskOne(t[names[i]], &task);
    }
    detail::setLength(returnedLength, sizeof(Table));
    return result;
}

int VideoDiagnosis_Task_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    if (in == nullptr || out == nullptr || inLength != sizeof(Table)) {
        return 0;
    }
    const auto& table = *static_cast<const Table*>(in);
    if (table.tasks == nullptr || table.totalCount == 0) {
        return 0;
    }
    Json::Value root;
    // Every one of the totalCount tasks is taken; returnCount plays no part when writing.
    for (int32_t i = 0; i < table.totalCount; ++i) {
        const tagCFG_DIAGNOSIS_TASK& task = table.tasks[i];
        // strnlen keeps the read inside the field when the name fills it without a terminator. Two
        // tasks with the same name share one member, and the later one writes over the fields of
        // the earlier.
        Json::Value& member = root[std::string(task.taskName, strnlen(task.taskName, sizeof task.taskName))];
        PacketVideoDiagnosisTaskOne(member, &task);
    }
    return diagnosisOut(root, out, outLength);
}

int VideoDiagnosis_TaskOne_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    Table* table = taskTable(text, out, outLength);
    Json::Value root;
    int result = 0;
    if (table == nullptr || !diagnosisAnswer(text, root, result)) {
        return 0;
    }
    const Json::Value& params = AnswerParams(std::as_const(root));
    if (params["table"].isNull()) {
        return result;
    }
    table->returnCount = 1;
    tagCFG_DIAGNOSIS_TASK& task = table->tasks[0];
    if (!params["name"].isNull()) {
        const std::string name = params["name"].asString();
        // The task name is what follows the last dot: "a.b" gives "b". A name without a dot leaves
        // taskName as the caller set it.
        const std::size_t dot = name.rfind('.');
        if (dot != std::string::npos) {
            const std::string taskName = name.substr(dot + 1);
            std::memset(task.taskName, 0, sizeof task.taskName);
            std::strncpy(task.taskName, taskName.c_str(), sizeof task.taskName - 1);
        }
    }
    ParseVideoDiagnosisTaskOne(params["table"], &task);
    detail::setLength(returnedLength, sizeof(Table));
    return result;
}

int VideoDiagnosis_TaskOne_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    if (in == nullptr || out == nullptr || inLength != sizeof(Table)) {
        return 0;
    }
    const auto& table = *static_cast<const Table*>(in);
    // The text holds exactly one task, as the bare object with no name around it, so a table of
    // two is refused. taskName is not written.
    if (table.tasks == nullptr || table.totalCount != 1) {
        return 0;
    }
    Json::Value root;
    PacketVideoDiagnosisTaskOne(root, &table.tasks[0]);
    return diagnosisOut(root, out, outLength);
}

}  // namespace ConfigSdk
