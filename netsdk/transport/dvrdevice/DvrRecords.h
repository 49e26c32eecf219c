// Records that the request builders read and the search, download, talk,
// upgrade and simple channels carry: record files and record queries, the
// open records of the channels, and the small parameter records of the
// configuration, alarm, serial, snapshot and GPS requests.
#pragma once

#include <cstddef>
#include <cstdint>

#include "netsdk/transport/dvrdevice/DvrInterface.h"

class COSEvent;

// One record file (196 bytes).
struct afk_record_file_info_s {
    int32_t channel;
    char filename[124];
    uint32_t entryValue;
    uint32_t size;
    int32_t startTime[6];  // year, month, day, hour, minute, second
    int32_t endTime[6];
    uint32_t driveNo;
    uint32_t clusterNo;
    uint8_t recordType;  // 4 marks a picture
    uint8_t picIndexHigh;
    uint8_t hint;
    uint8_t lastByte;
};
static_assert(sizeof(afk_record_file_info_s) == 196, "afk_record_file_info_s layout");

struct afk_query_record_s {
    int32_t channel;  // -1 all channels
    int32_t queryType;
    int32_t startTime[6];
    int32_t endTime[6];
    char cardText[256];
    uint8_t endTimeFlag;
    int32_t capability;
    int32_t selector;
    uint8_t callerFlag1;
    uint8_t callerFlag2;
    // Used by the search channel: raw answers, re-query, long entries.
    int32_t rawAnswer;
    uint8_t requery;
    uint8_t longEntries;
};

// Open record of the search channel (type 2).
struct afk_search_channel_param_s {
    afk_channel_callback fun;
    void* userdata;
    int32_t no;
    int32_t queryType;
    int32_t subtype;
    int32_t word2;
    afk_query_record_s query;
    uint8_t state;
    const unsigned char* queryData;
    int32_t queryDataLength;
    int32_t mode;
    int32_t alarmFlag;
    const unsigned char* testData;
    const unsigned char* sysInfoData;
    int32_t sysInfoLength;
    uint32_t timeoutMs;
};

// A synopsis or source record (download mode 3).
struct afk_Synopsis_file_info_s {
    int32_t channel;
    char fileDir[260];
    int32_t startTime[6];
    int32_t endTime[6];
    uint32_t driveNo;
    uint32_t clusterNo;
    uint8_t hint;
};

// Compressed playback of several channels (download mode 4).
struct afk_multiplayback_info {
    const char* subChannels;
    int32_t startTime[6];
    int32_t endTime[6];
    int32_t type;
    int32_t fps;
    int32_t bitRate;
    char resolution[32];
};

// Open record of the download channel (types 3 and 34).
struct afk_download_channel_param_s {
    afk_channel_callback fun;
    void* userdata;
    afk_connect_param_t conn;
    afk_record_file_info_s file;
    int32_t requestWord;     // iFrames of the record-file request
    uint32_t requestWord2;   // transaction id
    int32_t mode;            // 0 record file, 1 configuration export, 2 black/white list
    uint8_t start;           // download (1) or playback (0)
    int32_t isTime;
    int32_t offLength;
    const char* ip;          // mode 0: text passed with the start
    int32_t direction;
    int32_t listKind;        // mode 2: 0 black, 1 white
    uint32_t listHandle;
    afk_Synopsis_file_info_s synopsis;  // mode 3
    int32_t synopsisKind;               // 1 synopsis record, 2 source record
    int32_t taskId;
    int64_t startOffsetKb;
    int64_t endOffsetKb;
    afk_multiplayback_info multi;       // mode 4
};

struct afk_playspeed_control_param_s {
    int32_t channel, speedMode, speed, backward, position, connectionId;
};

struct afk_IntelligentSearchPlay_control_param_s {
    int32_t channel;
    unsigned char block[132];
    uint8_t control;
};

// Upgrade and file import (type 4).
struct afk_upgrade_channel_param_s {
    afk_channel_callback fun;
    void* userdata;
    char filepath[256];
    uint32_t size;
    int32_t mode;  // 0 firmware, 1 configuration import, 2 camera firmware, -1 nothing
    uint8_t resume;
    uint32_t resumeOffset;
    uint8_t target;
    int32_t listKind;
    int32_t channel;
    uint8_t cameraType;
    uint32_t handle;
    int32_t listAction;
    uint8_t firstPacket;
};

// Talk (type 11).
struct afk_talk_channel_param_s {
    afk_channel_callback fun;
    void* userdata;
    int32_t no;    // talk index
    int32_t word;  // talk word
    afk_connect_param_t conn;
    uint8_t flag;
};

// Configuration write (type 8).
struct afk_config_channel_param_s {
    afk_channel_callback fun;
    void* userdata;
    int32_t no;
    int32_t kind;
    uint16_t configType;
    unsigned char data258[258];
    uint64_t alarmOutput;
    int32_t alarmOutputState;
    uint64_t decoderAlarm;
    const unsigned char* data;
    int32_t dataLength;
    int32_t recordStateWord;
    int32_t deviceTime[6];
    uint8_t iframeStream;
    uint16_t bandwidth;
    int32_t parameter;
    unsigned char osd[36];
    unsigned char triggerModes[16];
    uint8_t triggerByte;
};

// Control (type 7): six words, a pointer and two words.
struct afk_control_channel_param_s {
    afk_channel_callback fun;
    void* userdata;
    int32_t channel;
    int32_t type;
    int32_t kind;
    int32_t p1;
    int32_t p2;
    int32_t p3;
    const char* text;
    int32_t value;
    int32_t reserved;
};

// Alarm (type 6).
struct afk_alarm_channel_param_s {
    afk_channel_callback fun;
    void* userdata;
    int32_t protocol;  // 1 new alarm packets, 0 old
};

struct afk_alarm_state_s {
    int32_t channelCount;
    int32_t alarmInputCount;
    uint8_t inputs[16];
    uint8_t second[16];
    uint8_t first[16];
};
static_assert(sizeof(afk_alarm_state_s) == 56, "afk_alarm_state_s layout");

// User management (type 12).
struct afk_user_channel_param_s {
    afk_channel_callback fun;
    void* userdata;
    int32_t operation;
    const unsigned char* data;
    int32_t length;
};

// Transparent serial (type 10).
struct afk_trans_channel_param_s {
    afk_channel_callback fun;
    void* userdata;
    uint32_t port;  // low 16 bits the index, high 16 bits the port kind
    uint8_t settings[4];
};
static_assert(sizeof(afk_trans_channel_param_s) == 24, "afk_trans_channel_param_s layout");

// Capture (type 17).
using afk_snap_callback = void (*)(void* user, unsigned char* data, unsigned int length, int type, int size,
                                   int64_t last);
struct afk_snap_channel_param_s {
    afk_channel_callback fun;
    void* userdata;
    int32_t no;
    afk_snap_callback fun2;
    void* userdata2;
    int64_t last;
    int32_t bufferSize;
    const uint32_t* request;  // ten 32-bit words: 0 channel, 3 mode (-1 off), 5 interval
};

// GPS subscription (type 18).
using afk_gps_callback = int (*)(void* user, unsigned char* data, int64_t length, int64_t param);
struct afk_gps_channel_param_s {
    afk_channel_callback fun;
    void* userdata;
    afk_gps_callback fun2;
    void* userdata2;
    int64_t param2;
    int32_t first;
    int32_t second;
    int32_t words[4];  // words[2] (the fifth word) is the subscription kind
};

// Text-protocol request (type 19).
struct afk_request_channel_param {
    afk_channel_callback fun;
    void* userdata;
    int32_t transactionId;
    int32_t requestType;
    int32_t requestWord;
    void* requestInfo;
    unsigned char* buffer;
    int32_t bufferSize;
    unsigned char context[16];
    int64_t spare;
    COSEvent* waitEvent;
    int32_t* resultSlot;
    int32_t* lengthSlot;
};

// New-style configuration (type 22).
struct afk_newconfig_channel_param {
    afk_channel_callback fun;
    void* userdata;
    uint32_t requestWord;
    unsigned char unused[8];
    const char* body;
    unsigned char* buffer;
    int32_t bufferSize;
    unsigned char context[16];
    int64_t spare;
    COSEvent* waitEvent;
    int32_t* resultSlot;
    int32_t* subResultSlot;
    int32_t* lengthSlot;
};

// The reply record of the request and new-configuration channels.
struct afk_reply_info_s {
    int32_t result;
    unsigned char* buffer;
    int32_t bufferSize;
    void* channel;
    unsigned char context[16];
    int64_t spare;
    COSEvent* waitEvent;
    int32_t* lengthSlot;
    int32_t* resultSlot;
    int32_t subResult;
    int32_t* subResultSlot;
    void* userdata;
};
static_assert(sizeof(afk_reply_info_s) == 104, "afk_reply_info_s layout");

// Alarm information (the alarm state answer).
struct afk_alarm_info_s {
    uint8_t first;
    uint32_t count;
    unsigned char* entries;
    uint8_t second;
};
