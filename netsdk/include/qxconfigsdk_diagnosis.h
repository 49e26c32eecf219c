// Public records of the converter's video-diagnosis configurations: the
// server's capabilities, profiles with their detection records, global
// project choice, channel count, tasks with their sources, projects,
// real-time projects and the server state. Flags are one byte (0 or
// 1); texts are zero-terminated in fixed arrays. List records carry the
// capacity, the returned count and a pointer to the caller's array; the
// converter never allocates or frees them. Layouts are fixed (LP64).
#pragma once

#include <cstddef>
#include <cstdint>

#include "netsdk/include/qxconfigsdk_cfg.h"

// Stream types: 0 none, 1 "Main", 2 "Extra1", 3 "Extra2", 4 "Extra3",
// 5 "Snapshot", 6 "Object".
using CFG_EM_STREAM_TYPE = int32_t;
// Connection types: -1 "AUTO", 0 "TCP", 1 "UDP", 2 "MCAST".
using CFG_EM_CONNECT_TYPE = int32_t;

struct tagCFG_VIDEODIAGNOSIS_CAPS_INFO {
    int32_t supportedTypeCount;  // 0 to 11
    // Eleven rows, as many as the detection pointers in tagCFG_VIDEODIAGNOSIS_PROFILE. Only the
    // first supportedTypeCount rows are meaningful.
    char supportedTypes[11][260];
    int32_t maxProfiles;
    int32_t maxTasks;
    int32_t maxSourcesOfTask;
    int32_t maxProjects;
};
static_assert(sizeof(tagCFG_VIDEODIAGNOSIS_CAPS_INFO) == 4 + 2860 + 16, "tagCFG_VIDEODIAGNOSIS_CAPS_INFO layout");

struct tagCFG_DIAGNOSIS_THRESHOLD_DETECTION {
    uint8_t enable;
    int32_t minDuration;
    uint8_t threshold1;
    uint8_t threshold2;
};
static_assert(sizeof(tagCFG_DIAGNOSIS_THRESHOLD_DETECTION) == 12, "tagCFG_DIAGNOSIS_THRESHOLD_DETECTION layout");

struct tagCFG_DIAGNOSIS_STRIATION_DETECTION {
    uint8_t enable;
    int32_t minDuration;
    uint8_t threshold1;
    uint8_t threshold2;
    // Takes one of the two tail bytes that the plain threshold record leaves as padding. Both
    // records are therefore 12 bytes, and the size check cannot reveal that one was used for the
    // other.
    uint8_t uvDetection;
};
static_assert(sizeof(tagCFG_DIAGNOSIS_STRIATION_DETECTION) == 12, "tagCFG_DIAGNOSIS_STRIATION_DETECTION layout");

struct tagCFG_DIAGNOSIS_DURATION_DETECTION {
    uint8_t enable;
    int32_t minDuration;
};
static_assert(sizeof(tagCFG_DIAGNOSIS_DURATION_DETECTION) == 8, "tagCFG_DIAGNOSIS_DURATION_DETECTION layout");

struct tagCFG_DIAGNOSIS_RANGE_DETECTION {
    uint8_t enable;
    int32_t minDuration;
    // Four thresholds, lower pair first, fill offsets 8 to 11 and leave no tail padding.
    uint8_t lowerThreshold1;
    uint8_t lowerThreshold2;
    uint8_t upperThreshold1;
    uint8_t upperThreshold2;
};
static_assert(sizeof(tagCFG_DIAGNOSIS_RANGE_DETECTION) == 12, "tagCFG_DIAGNOSIS_RANGE_DETECTION layout");

struct tagCFG_VIDEODIAGNOSIS_PROFILE {
    char name[260];
    // The eleven detection records live outside the profile and belong to the caller. Copying a
    // profile copies only the pointers, so both copies then refer to the same settings. The
    // pointed-to types differ: six threshold records, two duration, two range and one striation.
    tagCFG_DIAGNOSIS_THRESHOLD_DETECTION* dither;
    tagCFG_DIAGNOSIS_STRIATION_DETECTION* striation;
    tagCFG_DIAGNOSIS_DURATION_DETECTION* loss;
    tagCFG_DIAGNOSIS_THRESHOLD_DETECTION* cover;
    tagCFG_DIAGNOSIS_DURATION_DETECTION* frozen;
    tagCFG_DIAGNOSIS_RANGE_DETECTION* brightness;
    tagCFG_DIAGNOSIS_RANGE_DETECTION* contrast;
    tagCFG_DIAGNOSIS_THRESHOLD_DETECTION* unbalance;
    tagCFG_DIAGNOSIS_THRESHOLD_DETECTION* noise;
    tagCFG_DIAGNOSIS_THRESHOLD_DETECTION* blur;
    tagCFG_DIAGNOSIS_THRESHOLD_DETECTION* sceneChange;
};
// The name takes 260 bytes, 4 padding bytes align the first pointer at 264, and eleven pointers
// add 88, giving 352.
static_assert(sizeof(tagCFG_VIDEODIAGNOSIS_PROFILE) == 264 + 88, "tagCFG_VIDEODIAGNOSIS_PROFILE layout");

struct tagCFG_VIDEODIAGNOSIS_PROFILE_TABLE {
    // Capacity of the profiles array, set by the caller; returnCount says how many entries are
    // filled. Before a read, each profile also needs its own detection records attached, since the
    // table points to profiles that hold further pointers.
    int32_t totalCount;
    int32_t returnCount;
    tagCFG_VIDEODIAGNOSIS_PROFILE* profiles;
};
static_assert(sizeof(tagCFG_VIDEODIAGNOSIS_PROFILE_TABLE) == 16, "tagCFG_VIDEODIAGNOSIS_PROFILE_TABLE layout");

struct tagCFG_VIDEODIAGNOSIS_GLOBAL {
    // Each project name has its own flag, so one can be present without the other. With only
    // byte-sized members the record needs no alignment: 2 * (1 + 260) = 522.
    uint8_t tourProjectValid;
    char tourProject[260];
    uint8_t realTimeProjectValid;
    char realTimeProject[260];
};
static_assert(sizeof(tagCFG_VIDEODIAGNOSIS_GLOBAL) == 522, "tagCFG_VIDEODIAGNOSIS_GLOBAL layout");

struct tagCFG_VIDEODIAGNOSIS_GLOBAL_TABLE {
    int32_t totalCount;
    int32_t returnCount;
    tagCFG_VIDEODIAGNOSIS_GLOBAL* globals;
};
static_assert(sizeof(tagCFG_VIDEODIAGNOSIS_GLOBAL_TABLE) == 16, "tagCFG_VIDEODIAGNOSIS_GLOBAL_TABLE layout");

struct tagCFG_VIDEODIAGNOSIS_COLLECT {
    int32_t channelCount;
};
static_assert(sizeof(tagCFG_VIDEODIAGNOSIS_COLLECT) == 4, "tagCFG_VIDEODIAGNOSIS_COLLECT layout");

struct tagCFG_TASK_VIDEO_INPUT {
    uint8_t enable;
    char name[64];
    char controlId[128];
    char mainStreamUrl[260];
    char extraStreamUrl[260];
    // As -1 stands for "AUTO", clearing the record to zero selects "TCP".
    CFG_EM_CONNECT_TYPE serviceType;
};
// Members have the same sizes and offsets as in AV_CFG_RemoteDeviceVideoInput, but the types are
// unrelated, so C++ offers no conversion between them.
static_assert(sizeof(tagCFG_TASK_VIDEO_INPUT) == 720, "tagCFG_TASK_VIDEO_INPUT layout");

struct tagCFG_TASK_REMOTEDEVICE {
    char address[260];
    int32_t port;
    char userName[260];
    char password[260];
    char protocolType[260];
    // The deepest caller-owned array: a task table points to tasks, a task to sources, and each
    // source embeds a device that points here. Every level needs its own storage and capacity
    // before a read, and must be released by the caller.
    tagCFG_TASK_VIDEO_INPUT* videoInputs;
    int32_t maxVideoInputCount;
    int32_t videoInputCount;
};
static_assert(sizeof(tagCFG_TASK_REMOTEDEVICE) == 1064, "tagCFG_TASK_REMOTEDEVICE layout");

struct tagCFG_TASK_SOURCE {
    // Tells whether the device text is present, while deviceInfoValid does the same for the
    // embedded record. Both members occupy their space either way, so test the flags rather than
    // the contents.
    uint8_t deviceValid;
    uint8_t deviceInfoValid;
    char device[260];
    tagCFG_TASK_REMOTEDEVICE deviceInfo;
    int32_t videoChannel;
    CFG_EM_STREAM_TYPE videoStream;
    int32_t duration;
    uint8_t startTimeValid;
    // Meaningful only when startTimeValid is set. It ends at 1372, and the pointer inside
    // deviceInfo forces 8-byte alignment, hence the size of 1376.
    tagCFG_NET_TIME startTime;
};
static_assert(sizeof(tagCFG_TASK_SOURCE) == 1376, "tagCFG_TASK_SOURCE layout");

struct tagCFG_DIAGNOSIS_TASK {
    char taskName[260];
    char profileName[260];
    int32_t totalSourceCount;
    int32_t returnSourceCount;
    tagCFG_TASK_SOURCE* sources;
};
static_assert(sizeof(tagCFG_DIAGNOSIS_TASK) == 536, "tagCFG_DIAGNOSIS_TASK layout");

struct tagCFG_VIDEODIAGNOSIS_TASK_TABLE {
    int32_t totalCount;
    int32_t returnCount;
    tagCFG_DIAGNOSIS_TASK* tasks;
};
static_assert(sizeof(tagCFG_VIDEODIAGNOSIS_TASK_TABLE) == 16, "tagCFG_VIDEODIAGNOSIS_TASK_TABLE layout");

struct tagCFG_PROJECT_TASK {
    uint8_t enable;
    char name[260];
    // Seven days of six sections, 7 * 6 * 28 = 1176 bytes. tagCFG_TIME_SCHEDULE has eight rows, or
    // 1344 bytes, so copying by its size would overrun this array.
    tagCFG_TIME_SECTION timeSections[7][6];
    uint8_t isCycle;
};
static_assert(sizeof(tagCFG_PROJECT_TASK) == 1444, "tagCFG_PROJECT_TASK layout");

struct tagCFG_VIDEODIAGNOSIS_PROJECT {
    char name[260];
    int32_t totalTaskCount;
    int32_t returnTaskCount;
    tagCFG_PROJECT_TASK* tasks;
};
static_assert(sizeof(tagCFG_VIDEODIAGNOSIS_PROJECT) == 280, "tagCFG_VIDEODIAGNOSIS_PROJECT layout");

struct tagCFG_VIDEODIAGNOSIS_PROJECT_TABLE {
    int32_t totalCount;
    int32_t returnCount;
    tagCFG_VIDEODIAGNOSIS_PROJECT* projects;
};
static_assert(sizeof(tagCFG_VIDEODIAGNOSIS_PROJECT_TABLE) == 16, "tagCFG_VIDEODIAGNOSIS_PROJECT_TABLE layout");

struct tagCFG_VIDEODIAGNOSIS_REALPROJECT {
    char projectName[260];
    // The task is embedded, but its sources remain a pointer to the caller's array. Each real-time
    // project therefore needs a source array and capacity of its own.
    tagCFG_DIAGNOSIS_TASK task;
};
static_assert(sizeof(tagCFG_VIDEODIAGNOSIS_REALPROJECT) == 800, "tagCFG_VIDEODIAGNOSIS_REALPROJECT layout");

struct tagCFG_VIDEODIAGNOSIS_REALPROJECT_TABLE {
    int32_t totalCount;
    int32_t returnCount;
    tagCFG_VIDEODIAGNOSIS_REALPROJECT* realProjects;
};
static_assert(sizeof(tagCFG_VIDEODIAGNOSIS_REALPROJECT_TABLE) == 16, "tagCFG_VIDEODIAGNOSIS_REALPROJECT_TABLE layout");

struct tagCFG_VIDEODIAGNOSIS_STATE_INFO {
    uint8_t enable;
    uint8_t running;
    char currentProject[260];
    char currentTask[260];
    char currentProfile[260];
    // The three names end at 782, so two padding bytes align this count at 784.
    int32_t sourceCountOfCurrentTask;
    int32_t indexOfCurrentSource;
    tagCFG_TIME_SECTION currentTimeSection;
    int32_t taskCountOfCurrentProject;
    int32_t indexOfCurrentTask;
};
static_assert(sizeof(tagCFG_VIDEODIAGNOSIS_STATE_INFO) == 828, "tagCFG_VIDEODIAGNOSIS_STATE_INFO layout");
