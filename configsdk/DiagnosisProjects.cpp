// Video diagnosis projects keyed by name with their tasks and weekly
// sections, the real-time project list and the server state.
#include <algorithm>
#include <cstdio>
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

namespace {

using namespace detail;
using Table = tagCFG_VIDEODIAGNOSIS_PROJECT_TABLE;

// Project sections keep the device's unpadded form ("1 8:0:0-17:30:0"),
// unlike every other section writer.
Json::Value unpaddedSection(const tagCFG_TIME_SECTION& s)
{
    // Large enough for extreme values: seven numbers of at most 11 characters, six separators and
    // the closing zero byte make 84.
    char text[96];
    std::snprintf(text, sizeof text, "%d %d:%d:%d-%d:%d:%d", static_cast<int>(s.dwRecordMask), s.nBeginHour, s.nBeginMin, s.nBeginSec,
                  s.nEndHour, s.nEndMin, s.nEndSec);
    return Json::Value(text);
}

// Flags and sections the answer lacks keep the caller's values, as the task record is not cleared
// first.
void readProjectTask(const Json::Value& e, tagCFG_PROJECT_TASK& task)
{
    readRaw(e["Name"], task.name);
    if (!e["Enable"].isNull()) {
        task.enable = e["Enable"].asBool() ? 1 : 0;
    }
    if (!e["IsCycle"].isNull()) {
        task.isCycle = e["IsCycle"].asBool() ? 1 : 0;
    }
    const Json::Value& week = e["TimeSection"];
    if (week.isNull()) {
        return;
    }
    // Once "TimeSection" is there, all 7 x 6 = 42 sections go through the text reader. A missing
    // one is not skipped as a missing key is, but handed on as the text of a null value.
    for (Json::ArrayIndex k = 0; k < 7; ++k) {
        for (Json::ArrayIndex l = 0; l < 6; ++l) {
            getTimeScheduleFromStr(task.timeSections[k][l], week[k][l].asString().c_str());
        }
    }
}

// One state object (a null value reads nothing): each key that is present.
void ParseVideoDiagnosisState(const Json::Value& o, tagCFG_VIDEODIAGNOSIS_STATE_INFO* s)
{
    if (o.isNull() || s == nullptr) {
        return;
    }
    // A key that is absent leaves its member alone, which reads as 0 because
    // VideoDiagnosis_GetState_Parse clears the buffer before calling this.
    if (!o["Enable"].isNull()) {
        s->enable = o["Enable"].asBool() ? 1 : 0;
    }
    if (!o["Running"].isNull()) {
        s->running = o["Running"].asBool() ? 1 : 0;
    }
    if (!o["CurrentProject"].isNull()) {
        readRaw(o["CurrentProject"], s->currentProject);
    }
    if (!o["CurrentTask"].isNull()) {
        readRaw(o["CurrentTask"], s->currentTask);
    }
    if (!o["CurrentProfile"].isNull()) {
        readRaw(o["CurrentProfile"], s->currentProfile);
    }
    // Keys and members are paired by index, so both arrays must keep the same order.
    const char* const keys[] = {"SourceCountOfCurrentTask", "IndexOfCurrentSource", "TaskCountOfCurrentProject",
                                "IndexOfCurrentTask"};
    int32_t* const members[] = {&s->sourceCountOfCurrentTask, &s->indexOfCurrentSource, &s->taskCountOfCurrentProject,
                                &s->indexOfCurrentTask};
    for (int i = 0; i < 4; ++i) {
        if (!o[keys[i]].isNull()) {
            *members[i] = o[keys[i]].asInt();
        }
    }
    if (!o["CurrentTimeSection"].isNull()) {
        getTimeScheduleFromStr(s->currentTimeSection, o["CurrentTimeSection"].asString().c_str());
    }
}

}  // namespace

// Projects are walked in ascending byte order of their names; more projects
// than the caller's capacity fail with nothing written.
int VideoDiagnosis_Project_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    if (text == nullptr || out == nullptr || outLength != sizeof(Table)) {
        return 0;
    }
    auto& table = *static_cast<Table*>(out);
    // The order matters: projects[0] may be looked at only once the array and its capacity are
    // known to be there. Just the first project's task list is checked here; the loop below tests
    // the later ones for null.
    if (table.projects == nullptr || table.totalCount == 0 || table.projects[0].totalTaskCount == 0 ||
        table.projects[0].tasks == nullptr) {
        return 0;
    }
    Json::Value root;
    int result = 0;
    if (!diagnosisAnswer(text, root, result)) {
        return 0;
    }
    const Json::Value& t = AnswerTable(std::as_const(root));
    // A null table still reports the length, but returnCount stays as the caller set it.
    if (t.isNull()) {
        detail::setLength(returnedLength, sizeof table);
        return result;
    }
    Json::Value::Members names = t.getMemberNames();
    std::sort(names.begin(), names.end());
    // Tested before the first write, so a table that is too small keeps its earlier contents
    // whole.
    if (static_cast<long long>(names.size()) > table.totalCount) {
        return 0;
    }
    table.returnCount = static_cast<int32_t>(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        tagCFG_VIDEODIAGNOSIS_PROJECT& p = table.projects[i];
        std::memset(p.name, 0, sizeof p.name);
        std::strncpy(p.name, names[i].c_str(), sizeof p.name - 1);
        const Json::Value& tasks = t[names[i]]["Tasks"];
        // Surplus tasks are dropped where surplus projects fail: 8 tasks for a capacity of 5 give
        // 5. Each project has its own capacity, and the count is stored even where its task list
        // is null.
        p.returnTaskCount = static_cast<int32_t>(std::min<long long>(tasks.size(), p.totalTaskCount));
        for (int32_t j = 0; p.tasks != nullptr && j < p.returnTaskCount; ++j) {
            readProjectTask(tasks[static_cast<Json::ArrayIndex>(j)], p.tasks[j]);
        }
    }
    detail::setLength(returnedLength, sizeof table);
    return result;
}

int VideoDiagnosis_Project_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    if (in == nullptr || out == nullptr || inLength != sizeof(Table)) {
        return 0;
    }
    const auto& table = *static_cast<const Table*>(in);
    // A totalCount of 0 is accepted here, unlike in the parse; the loop then adds nothing and an
    // empty value goes to diagnosisOut.
    if (table.projects == nullptr) {
        return 0;
    }
    Json::Value root;
    for (int32_t i = 0; i < table.totalCount; ++i) {
        const tagCFG_VIDEODIAGNOSIS_PROJECT& p = table.projects[i];
        const std::string name(p.name, strnlen(p.name, sizeof p.name));
        if (name.empty()) {
            continue;
        }
        // Created before the tasks are looked at, so a project without a named task still appears,
        // with a null value.
        Json::Value& member = root[name];
        // The bound is the capacity, not returnTaskCount, so slots past the last task read must
        // have empty names to stay out.
        for (int32_t j = 0; p.tasks != nullptr && j < p.totalTaskCount; ++j) {
            const tagCFG_PROJECT_TASK& task = p.tasks[j];
            if (task.name[0] == '\0') {
                continue;
            }
            // The task keeps its own index: with tasks 0 and 2 named and 1 empty, the array has
            // three elements and the middle one is null.
            Json::Value& e = member["Tasks"][static_cast<Json::ArrayIndex>(j)];
            e["Enable"] = task.enable != 0;
            e["IsCycle"] = task.isCycle != 0;
            writeRaw(e["Name"], task.name);
            for (Json::ArrayIndex k = 0; k < 7; ++k) {
                for (Json::ArrayIndex l = 0; l < 6; ++l) {
                    // All 42 sections are written, unused ones too: a section of zeros goes out as
                    // "0 0:0:0-0:0:0".
                    e["TimeSection"][k][l] = unpaddedSection(task.timeSections[k][l]);
                }
            }
        }
    }
    return diagnosisOut(root, out, outLength);
}

int VideoDiagnosis_RealProject_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    using RealTable = tagCFG_VIDEODIAGNOSIS_REALPROJECT_TABLE;
    if (in == nullptr || out == nullptr || inLength != sizeof(RealTable)) {
        return 0;
    }
    const auto& table = *static_cast<const RealTable*>(in);
    // A null list is refused only if the count says there are entries in it.
    if (table.totalCount > 0 && table.realProjects == nullptr) {
        return 0;
    }
    Json::Value root;
    for (int32_t i = 0; i < table.totalCount; ++i) {
        const tagCFG_VIDEODIAGNOSIS_REALPROJECT& r = table.realProjects[i];
        // No entry is skipped, not even one with an empty project name, so the array has no gaps.
        Json::Value& e = root[static_cast<Json::ArrayIndex>(i)];
        writeRaw(e["Project"], r.projectName);
        Json::Value& task = e["Task"];
        PacketVideoDiagnosisTaskOne(task, &r.task);
    }
    return diagnosisOut(root, out, outLength);
}

int VideoDiagnosis_GetState_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    using State = tagCFG_VIDEODIAGNOSIS_STATE_INFO;
    // A longer buffer is welcome here, as it may take several states in a row.
    if (text == nullptr || out == nullptr || outLength < sizeof(State)) {
        return 0;
    }
    Json::Value root;
    int result = 0;
    if (!diagnosisAnswer(text, root, result)) {
        return 0;
    }
    const Json::Value& state = AnswerParam(std::as_const(root), "state");
    auto* records = static_cast<State*>(out);
    // One state may come as an object, several as an array. For any other type the buffer and the
    // returned length stay untouched.
    if (state.type() == Json::objectValue) {
        std::memset(out, 0, outLength);
        ParseVideoDiagnosisState(state, records);
        detail::setLength(returnedLength, sizeof(State));
    } else if (state.type() == Json::arrayValue) {
        std::memset(out, 0, outLength);
        // Only whole records count: a buffer of two and a half records takes 2 states, and a third
        // in the answer is dropped.
        const std::size_t n = std::min<std::size_t>(state.size(), outLength / sizeof(State));
        for (std::size_t i = 0; i < n; ++i) {
            ParseVideoDiagnosisState(state[static_cast<Json::ArrayIndex>(i)], &records[i]);
        }
        // The length tells the caller how many states were filled; an empty array gives 0 with the
        // buffer cleared.
        detail::setLength(returnedLength, n * sizeof(State));
    }
    return result;
}

}  // namespace ConfigSdk
