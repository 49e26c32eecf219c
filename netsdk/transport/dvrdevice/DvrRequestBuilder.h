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

// param: the request record, a text (forwarding types and 301, 303, 304,
// 339), or a number carried in the pointer (3, 4, 12, 16, 267, 268, 278,
// 292). Integer records are int32_t arrays (P1, P2, ...).
int sendRequestPacket_dvr2(CDvrDevice* device, int type, int transactionId, int mode, void* param);
int sendRequestPacket_comm(CDvrDevice* device, int type, int transactionId, int mode, void* param);
