// Public records of home-automation and alarm-host peripherals driven through
// CLIENT_ControlDevice and CLIENT_QueryDevState: the alarm bell (252 start,
// 253 stop), air conditioners (401 to 406, state query 5476) and infrared
// keys (249). Applications pass these records (each begins with dwSize, the
// size of the caller's version), so their layouts are fixed (little-endian,
// LP64) and pinned below.
#pragma once

#include <cstddef>
#include <cstdint>

// The alarm bell to ring or silence (must not be negative).
struct tagNET_CTRL_ALARMBELL {
    uint32_t dwSize;
    int32_t nChannelID;
};
static_assert(sizeof(tagNET_CTRL_ALARMBELL) == 8, "tagNET_CTRL_ALARMBELL layout");

// Working mode of an air conditioner: 0 unknown, 1 "Auto", 2 "Hot", 3 "Cold",
// 4 "Wet", 5 "Wind".
enum __EM_AIRCONDITION_MODE : int32_t {
    EM_AIRCONDITION_MODE_UNKNOWN = 0,
    EM_AIRCONDITION_MODE_AUTO,
    EM_AIRCONDITION_MODE_HOT,
    EM_AIRCONDITION_MODE_COLD,
    EM_AIRCONDITION_MODE_WET,
    EM_AIRCONDITION_MODE_WIND,
};
// Fan mode: 0 unknown, 1 "Stop", 2 "Auto", 3 "High", 4 "Middle", 5 "Low".
enum __EM_AIRCONDITION_WINDMODE : int32_t {
    EM_AIRCONDITION_WINDMODE_UNKNOWN = 0,
    EM_AIRCONDITION_WINDMODE_STOP,
    EM_AIRCONDITION_WINDMODE_AUTO,
    EM_AIRCONDITION_WINDMODE_HIGH,
    EM_AIRCONDITION_WINDMODE_MIDDLE,
    EM_AIRCONDITION_WINDMODE_LOW,
};

// Each air-conditioner record names the air conditioner by its device id.
struct tagNET_CTRL_OPEN_AIRCONDITION {
    uint32_t dwSize;
    char szDeviceID[48];
};
struct tagNET_CTRL_CLOSE_AIRCONDITION {
    uint32_t dwSize;
    char szDeviceID[48];
};
struct tagNET_CTRL_SET_TEMPERATURE {
    uint32_t dwSize;
    char szDeviceID[48];
    int32_t nTemperature;
};
struct tagNET_CTRL_ADJUST_TEMPERATURE {
    uint32_t dwSize;
    char szDeviceID[48];
    int32_t nTemperatureScale;  // step up (positive) or down
};
struct tagNET_CTRL_AIRCONDITION_SETMODE {
    uint32_t dwSize;
    char szDeviceID[48];
    __EM_AIRCONDITION_MODE emMode;
    int32_t nTemperature;
};
struct tagNET_CTRL_AIRCONDITION_SETWINDMODE {
    uint32_t dwSize;
    char szDeviceID[48];
    __EM_AIRCONDITION_WINDMODE emWindMode;
};
struct tagNET_AIRCONDITION_STATE_INFO {
    uint32_t dwSize;
    bool bOnline;  // reachable
    bool bOn;      // switched on
    int32_t nTemperature;
    __EM_AIRCONDITION_MODE emMode;
    __EM_AIRCONDITION_WINDMODE emWindMode;
    float fActualTemperature;  // measured
};
struct tagNET_GET_AIRCONDITION_STATE {
    uint32_t dwSize;
    char szDeviceID[48];
    tagNET_AIRCONDITION_STATE_INFO stuInfo;
};
static_assert(sizeof(tagNET_CTRL_OPEN_AIRCONDITION) == 52, "tagNET_CTRL_OPEN_AIRCONDITION layout");
static_assert(sizeof(tagNET_CTRL_CLOSE_AIRCONDITION) == 52, "tagNET_CTRL_CLOSE_AIRCONDITION layout");
static_assert(offsetof(tagNET_CTRL_SET_TEMPERATURE, nTemperature) == 52, "tagNET_CTRL_SET_TEMPERATURE layout");
static_assert(sizeof(tagNET_CTRL_ADJUST_TEMPERATURE) == 56, "tagNET_CTRL_ADJUST_TEMPERATURE layout");
static_assert(offsetof(tagNET_CTRL_AIRCONDITION_SETMODE, nTemperature) == 56, "tagNET_CTRL_AIRCONDITION_SETMODE layout");
static_assert(sizeof(tagNET_CTRL_AIRCONDITION_SETWINDMODE) == 56, "tagNET_CTRL_AIRCONDITION_SETWINDMODE layout");
static_assert(offsetof(tagNET_AIRCONDITION_STATE_INFO, nTemperature) == 8, "tagNET_AIRCONDITION_STATE_INFO layout");
static_assert(offsetof(tagNET_AIRCONDITION_STATE_INFO, fActualTemperature) == 20,
              "tagNET_AIRCONDITION_STATE_INFO layout");
static_assert(sizeof(tagNET_AIRCONDITION_STATE_INFO) == 24, "tagNET_AIRCONDITION_STATE_INFO layout");
static_assert(offsetof(tagNET_GET_AIRCONDITION_STATE, stuInfo) == 52, "tagNET_GET_AIRCONDITION_STATE layout");
static_assert(sizeof(tagNET_GET_AIRCONDITION_STATE) == 76, "tagNET_GET_AIRCONDITION_STATE layout");

// A learnt infrared key sent on an infrared channel (249).
struct tagNET_CTRL_INFRARED_KEY_PARAM {
    uint32_t dwSize;
    int32_t nChannel;
    uint32_t dwID;
};
static_assert(sizeof(tagNET_CTRL_INFRARED_KEY_PARAM) == 12, "tagNET_CTRL_INFRARED_KEY_PARAM layout");

// An audio file on the device to play through its loudspeaker (250).
struct tagNET_CTRL_START_PLAYAUDIO {
    uint32_t dwSize;
    char szAudioPath[260];
};
static_assert(sizeof(tagNET_CTRL_START_PLAYAUDIO) == 264, "tagNET_CTRL_START_PLAYAUDIO layout");

// One prompt item of an extended play (410): 1 phrase, 2 file, 3 plate
// number, 4 money, 5 date, 6 time, 7 empty.
using tagNET_PLAYAUDIO_TYPE = int32_t;
struct tagNET_CTRL_PLAYAUDIO_INFO {
    uint32_t dwSize;
    tagNET_PLAYAUDIO_TYPE emAudioType;
    char szDetail[128];
};
static_assert(sizeof(tagNET_CTRL_PLAYAUDIO_INFO) == 136, "tagNET_CTRL_PLAYAUDIO_INFO layout");

// A sequence of prompt items played through the loudspeaker (410), at most 16.
struct tagNET_CTRL_START_PLAYAUDIOEX {
    uint32_t dwSize;
    uint32_t nAudioCount;
    tagNET_CTRL_PLAYAUDIO_INFO stuAudioInfo[16];
};
static_assert(sizeof(tagNET_CTRL_START_PLAYAUDIOEX) == 8 + 16 * 136, "tagNET_CTRL_START_PLAYAUDIOEX layout");

// One audio file of the device's list: emAction 0 update, 1 add, 2 delete.
struct tagNET_SPEAK_FILE_INFO {
    uint32_t dwSize;
    char szFilePath[260];
    int32_t emAction;
    bool bSaveFlag;
};
static_assert(offsetof(tagNET_SPEAK_FILE_INFO, emAction) == 264, "tagNET_SPEAK_FILE_INFO layout");
static_assert(sizeof(tagNET_SPEAK_FILE_INFO) == 272, "tagNET_SPEAK_FILE_INFO layout");

// The device's audio files updated (424), at most 32.
struct tagNET_CTRL_UPDATE_FILES {
    uint32_t dwSize;
    uint32_t nFileCount;
    tagNET_SPEAK_FILE_INFO stuFileInfo[32];
};
static_assert(sizeof(tagNET_CTRL_UPDATE_FILES) == 8 + 32 * 272, "tagNET_CTRL_UPDATE_FILES layout");
