// The builder behind the text-protocol request channel: one numbered request
// type selects one text-protocol request (0xF4), one binary configuration
// request carrying text (0xA3 or 0xC1, byte 16 = 0xF7) or a small binary
// packet. Caller texts are checked: a CR or LF, or a text longer than its
// field, refuses the request (0) and nothing is sent.
#pragma once

#include <cstdint>

class CDvrDevice;

// Request information of type 346 (registered sub-link).
struct afk_regsublink_s {
    char ip[64];
    int32_t use;
    int32_t port;
    char token[128];
    int32_t mode;  // 3: the request channel hands the answer on raw
};

// Types 7 and 9: a display mode and its channel bytes.
struct afk_tv_combin_s {
    int32_t tv;
    int32_t combin;
    int32_t disMode;
    int32_t count;
    uint8_t channels[64];
};

// Type 13: TV enable flags.
struct afk_tv_enable_s {
    int32_t count;
    uint8_t enable[64];
};

// Types 258, 343, 345: address filters (entries of 16, 40 and 64 bytes).
template <int EntrySize>
struct afk_filter_s {
    int32_t enable;
    int32_t type;
    int32_t bannedCount;
    char banned[512][EntrySize];
    int32_t trustedCount;
    char trusted[512][EntrySize];
};
using afk_ip_filter_s = afk_filter_s<16>;
using afk_mac_filter_s = afk_filter_s<40>;
using afk_ipmac_filter_s = afk_filter_s<64>;

// Types 259, 260.
struct afk_ip_filter_item_s {
    int32_t enable;
    int32_t type;
    char ip[64];
    char first[64];
    char second[64];
};

// Types 272, 274, 276: mobile message settings.
struct afk_mobile_list_s {
    int32_t enable;
    int32_t type;       // 272
    char title[64];     // 272
    int32_t count;
    char entries[256][32];
};

// Type 280.
struct afk_backup_extra_s {
    int32_t connectionId;
    char fileName[128];
    int32_t fileSize;
};

// Type 348.
struct afk_playback_compress_s {
    char subChannels[256];
    int32_t connectionId;
};

// Type 15: decoder playback control.
struct afk_decode_playback_ctrl_s {
    int32_t operation;  // 0 seek, 1 resume, 2 pause, 3 stop
    int32_t channel;
    uint32_t offset;
};

// Type 22: stream addresses of a decode channel.
struct afk_rtsp_url_s {
    int32_t channel;
    char mainUrl[256];
    char extraUrl[256];
};

// Type 11: a tour of TV combinations.
struct afk_tv_tour_s {
    int32_t tv;
    int32_t interval;
    int32_t count;
    uint8_t combin[64];
    uint8_t state[64];
};

// Type 1: a TV combination.
struct afk_tv_combin_cfg_s {
    int32_t tv;
    int32_t disMode;
    int32_t layoutKind;  // 2: picture in picture with a group
    int32_t group;
    int32_t count;
    uint8_t channels[64];
    int32_t enable;
};

// Type 2: a digital (network) decode channel.
struct afk_digital_channel_s {
    int32_t channel;
    int32_t enable;
    char ip[64];
    int32_t port;
    int32_t dstChannel;
    int32_t streamIndex;  // 0 main, 1 second, 2 snap, 3 second2
    char user[64];
    char password[64];
    int32_t connectFlag;  // 0 direct, else transmit
    int32_t serviceKind;  // -1 auto, 0 TCP, 1 UDP, 2 multicast
    char serviceIp[64];
    int32_t servicePort;
    int32_t protocolKind;  // 1-5
    char deviceName[64];
    int32_t inputKind;  // 1 HD, 0 SD
    int32_t snapMode;
    int32_t httpPort;
    int32_t rtspPort;
    uint8_t cameraType;
    int32_t policy;   // 1-7
    int32_t tipFlag;  // 0 or 1
    char dstChannelName[64];
};

// Type 14: decoder playback of a record by time (mode 2) or by file (mode 1).
struct afk_decode_playback_s {
    int32_t disChn;
    char ip[64];
    uint16_t port;
    int32_t dstChn;
    char user[64];
    char password[64];
    uint32_t start;  // packed times
    uint32_t end;
    int32_t disk;
    int32_t cluster;
    int32_t hint;
    int32_t fileLength;
    int32_t fileKind;  // 0 "R", else "A"
};

// Type 302: a backup of record files to a device. Each record is nine
// 32-bit words: channel, a type byte and a stream byte (low bytes), packed
// start, packed end, file size, drive number, cluster number, hint,
// important flag.
struct afk_backup_start_s {
    char deviceName[64];
    int32_t count;
    const uint32_t* records;
};

// param: the request record, a text (forwarding types and 301, 303, 304,
// 339), or a number carried in the pointer (3, 4, 12, 16, 267, 268, 278,
// 292). Integer records are int32_t arrays (P1, P2, ...).
int sendRequestPacket_dvr2(CDvrDevice* device, int type, int transactionId, int mode, void* param);
int sendRequestPacket_comm(CDvrDevice* device, int type, int transactionId, int mode, void* param);
