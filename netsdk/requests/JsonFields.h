// Reading JSON objects into fixed records by table. A reader is a table of
// rows, one per JSON member: the member's key (a dotted path such as
// "Synopsis.MaxTime" reaches into nested objects), how its value is read, and
// where the value goes in the record (offset and size). The walker reads the
// rows in order; a row whose member is missing or null leaves its field as
// it is (records start zeroed). Fields are written byte-wise, so packed
// records are read like any other.
//
//     static const jsonfields::Row kRows[] = {
//         JSON_FIELD(NET_OUT_MEDIA_QUERY_FILE, nChannelID, "Channel", Int32),
//         JSON_FIELD(NET_OUT_MEDIA_QUERY_FILE, szFilePath, "FilePath", Text),
//     };
//     jsonfields::Read(entry, &record, kRows);
//
// The fields every file record of the media-file finder carries (channel,
// times, type, length, disk, cluster, path, repeat, work directory) have one
// reader, ReadFileRecord, to which each record kind says where it keeps them.
#pragma once
#ifndef TALVO_INSIDE_netsdk_requests
#error "netsdk_requests keeps this header to itself: include a door of netsdk/requests"
#endif

#include <cstddef>
#include <cstdint>

#include "netsdk/include/qxnetsdk.h"
#include "netsdk/transport/platform/JsonValue.h"

namespace jsonfields {

enum class Kind : uint8_t {
    Int32,     // i32 <- asInt
    UInt32,    // u32 <- asUInt
    IdInt32,   // i32 <- asUInt when the value is an unsigned integer, else asInt (ids above INT32_MAX)
    Int64,     // i64 <- asInt64
    Byte,      // u8 <- asInt
    UByte,     // u8 <- asUInt
    Word16,    // u16 <- asUInt
    Bool8,     // u8 <- 1 for a true value, else 0
    NonZero8,  // u8 <- 1 for a number whose integer value is not 0, else 0
    Text,      // char[size] <- the text in the local code page, at most size - 1 bytes (CopyJsonText)
    Bytes,     // char[size] <- the text's bytes, at most size - 1, then a NUL
    Time,      // NET_TIME <- "YYYY-MM-DD hh:mm:ss"
    UtcTime,   // NET_TIME <- UTC seconds broken down in UTC
    FileType,  // u8 <- "jpg" 1, "dav" 2 (any case), any other 0
};

// When a row reads its member (besides not being null).
enum class When : uint8_t {
    Present,   // any value
    Integral,  // an integer
    Bool,      // true or false
    String,    // a text
    Always,    // also when missing or null (the field is then written from null)
};

struct Row {
    const char* key;
    Kind kind;
    uint32_t offset;
    uint32_t size;
    When when = When::Present;
};

// Reads every row of the table from `object` into `record`.
void Read(const NetSDK::Json::Value& object, void* record, const Row* rows, std::size_t count);
template <std::size_t N>
inline void Read(const NetSDK::Json::Value& object, void* record, const Row (&rows)[N])
{
    Read(object, record, rows, N);
}

// The member at a dotted path; the null value when any step is missing.
const NetSDK::Json::Value& At(const NetSDK::Json::Value& object, const char* path);

// Where a record keeps the common file-record fields; kNowhere for a field
// the record does not have.
constexpr uint32_t kNowhere = UINT32_MAX;
struct FilePlaces {
    uint32_t channel = kNowhere;  // i32 "Channel"
    uint32_t start = kNowhere;    // NET_TIME "StartTime"
    uint32_t end = kNowhere;      // NET_TIME "EndTime"
    uint32_t type = kNowhere;     // u8 "Type" (FileType)
    uint32_t length = kNowhere;   // u32 "Length"
    uint32_t disk = kNowhere;     // u8 "Disk"
    uint32_t cluster = kNowhere;  // u32 "Cluster"
    uint32_t path = kNowhere;     // char[pathSize] "FilePath"
    uint32_t pathSize = 0;
    uint32_t repeat = kNowhere;   // u8 "Repeat"
    uint32_t workDir = kNowhere;  // u32 "WorkDirSN"
};
void ReadFileRecord(const NetSDK::Json::Value& entry, void* record, const FilePlaces& places);

}  // namespace jsonfields

// A row for member `member` of record type `T`.
#define JSON_FIELD(T, member, key, kind, ...)                                                            \
    jsonfields::Row                                                                                      \
    {                                                                                                    \
        key, jsonfields::Kind::kind, static_cast<uint32_t>(offsetof(T, member)),                         \
            static_cast<uint32_t>(sizeof(T::member)) __VA_OPT__(, jsonfields::When::__VA_ARGS__)         \
    }
// The place of member `member` of record type `T` (for FilePlaces).
#define JSON_PLACE(T, member) static_cast<uint32_t>(offsetof(T, member))
