// Configuration texts of older devices and time helpers: channel names,
// versions, dynamic-DNS servers, the URL block, transfer and download
// strategies and 3G time sections parsed into (and built from) the SDK's
// interface records; NET_TIME comparison and arithmetic; IPv4 text and
// number; record file list sorting; the local MAC address; the result word
// of text-protocol replies.
#pragma once

#include "netsdk/include/qxnetsdk.h"

#include <cstdint>
#include <list>

// A date and time packed into 32 bits (second in the lowest bits, year - 2000
// in the highest).
struct qxtime {
    uint32_t second : 6;
    uint32_t minute : 6;
    uint32_t hour : 5;
    uint32_t day : 5;
    uint32_t month : 4;
    uint32_t year : 6;
};
static_assert(sizeof(qxtime) == 4, "qxtime layout");

// Six bytes of a MAC address.
struct macaddr_node_t {
    unsigned char addr[6];
};

// ---------------------------------------------------------------------------
// Time

// True when year, month and day of both are non-zero.
bool IsTimeValid(const NET_TIME& a, const NET_TIME& b);
// Date first (year, month, day), then time of day.
bool operator>=(const NET_TIME& a, const NET_TIME& b);
bool operator>(const NET_TIME& a, const NET_TIME& b);
bool operator<(const NET_TIME& a, const NET_TIME& b);
bool operator<=(const NET_TIME& a, const NET_TIME& b);
// Compares two packed times; an hour of 24 reads as 23:59:59 of that day.
bool operator>=(const qxtime& a, const qxtime& b);
// Seconds from `from` to `to`, both taken as local time.
unsigned GetOffsetTime(const NET_TIME& from, const NET_TIME& to);
// t plus seconds, carrying into minutes, hours, days, months and years.
NET_TIME GetSeekTimeByOffsetTime(const NET_TIME& t, unsigned seconds);

// ---------------------------------------------------------------------------
// Lists and numbers

// Splits the first len bytes of text at "&&" into 64-byte slots of out (names
// cut to 63 characters); stops when the next slot would not fit in outLen.
// Returns the number of names, -1 for null pointers or len 0, 0 for len < 0.
int ParseChannelNameBuf(const char* text, int len, char* out, int outLen);
// "major.minor" into (major << 16) | minor. -1 for len 0, null pointers or a
// part of 32 characters or more; 0 otherwise.
int ParseVersionString(const char* text, int len, unsigned* out);
// "%d.%d.%d.%d" with the lowest byte of ip first; out needs 16 bytes.
char* Ip2Str(unsigned ip, char* out);
unsigned Str2Ip(const char* text);
// "%d:%d:%d-%d:%d:%d" into bytes 1 to 6 of sect. 0, or -1 (nothing written).
int Convert3GDateType(const char* text, int len, QX_3G_TIMESECT* sect);
// Orders by start time, ascending; equal start times keep their order.
void SortRecordFileList(std::list<NET_RECORDFILE_INFO*>& files);
// The hardware address of the first non-loopback interface with a 6-byte
// link-layer address (zeros when there is none). 0, or -1 when the interfaces
// cannot be enumerated.
int GetLocalMacAddr(macaddr_node_t* out, char* unused);
// The number of a "FaultCode:" result word, -1 for null or unknown.
int ParseDynamicResponseCode(const char* word);

// ---------------------------------------------------------------------------
// Dynamic DNS ("::" between servers, "&&" between fields). Bits of the
// optional fields: 0x08 keep-alive, 0x10 e-mail, 0x20 host mode and default
// host name.

constexpr unsigned QX_DDNS_BIT_KEEPALIVE = 0x08;
constexpr unsigned QX_DDNS_BIT_EMAIL = 0x10;
constexpr unsigned QX_DDNS_BIT_HOSTMODE = 0x20;
// The longest text BuildDdnsItem can write for one server.
constexpr int QX_DDNS_ITEM_MAX_LEN = 880;

int ParseMultiDdnsString(const char* text, int len, QXDEV_MULTI_DDNS_CFG* cfg, unsigned* bits);
int ParseDdnsItem(const char* text, int len, QX_DDNS_SERVER_CFG* item, unsigned* bits);
// *len holds the capacity of out on entry and receives the text length.
int BuildMultiDdnsString(const QXDEV_MULTI_DDNS_CFG* cfg, char* out, int* len, unsigned bits);
// Writes one server (no zero byte) into out of `capacity` bytes; -1 for a
// null pointer or when the text does not fit. *len receives the length.
int BuildDdnsItem(const QX_DDNS_SERVER_CFG* item, char* out, int* len, unsigned bits,
                  int capacity = QX_DDNS_ITEM_MAX_LEN);

// ---------------------------------------------------------------------------
// URL block (ten fields separated by "::"), strategies

// The longest text BuildUrlCfgString can write.
constexpr int QX_URL_CFG_MAX_LEN = 400;

int ParseUrlCfgString(const char* text, int len, QXDEV_URL_CFG* cfg);
// 0, or 0x80000007 for a null pointer. out needs QX_URL_CFG_MAX_LEN bytes.
int BuildUrlCfgString(const QXDEV_URL_CFG* cfg, char* out, int* len);
int ParseTransStrategyCfgString(const char* text, int len, QXDEV_TRANSFER_STRATEGY_CFG* cfg);
int BuildTransStrategyCfgString(const QXDEV_TRANSFER_STRATEGY_CFG* cfg, char* out, int* len);
int ParseDownloadStrategyCfgString(const char* text, int len, QXDEV_DOWNLOAD_STRATEGY_CFG* cfg);
int BuildDownloadStrategyCfgString(const QXDEV_DOWNLOAD_STRATEGY_CFG* cfg, char* out, int* len);
