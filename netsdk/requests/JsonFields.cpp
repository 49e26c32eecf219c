/*
 * Copies members of a JSON object into fixed records as tables of rows direct. Read finds each
 * row's value with At, asks wanted whether the field may be touched, and lets readRow convert the
 * value and store it at the row's offset. ReadFileRecord takes the same last two steps with rows
 * it builds from the caller's FilePlaces. Offsets and sizes are used as given, so a table must
 * describe exactly the record passed with it.
 */
#include "netsdk/requests/JsonFields.h"

#include <cstring>
#include <string>

#include "netsdk/requests/JsonParser.h"
#include "netsdk/transport/platform/SdkBase.h"
#include "netsdk/transport/platform/SdkText.h"

namespace jsonfields {

using NetSDK::Json::Value;

namespace {

// Copies bytes because a field of a packed record may be misaligned for T. Callers name T so that
// the stored width is the field's, not that of the value read.
template <typename T>
void put(unsigned char* at, T value)
{
    std::memcpy(at, &value, sizeof value);
}

bool wanted(const Value& v, When when)
{
    switch (when) {
    case When::Present: return !v.isNull();
    case When::Integral: return v.isIntegral();
    case When::Bool: return v.isBool();
    case When::String: return v.isString();
    case When::Always: return true;
    }
    return false;
}

uint8_t fileTypeOf(const Value& v)
{
    const std::string t = v.asString();
    if (_stricmp(t.c_str(), "jpg") == 0) return 1;
    if (_stricmp(t.c_str(), "dav") == 0) return 2;
    return 0;
}

void readRow(const Value& v, unsigned char* at, const Row& row)
{
    switch (row.kind) {
    case Kind::Int32: put<int32_t>(at, v.asInt()); break;
    case Kind::UInt32: put<uint32_t>(at, v.asUInt()); break;
    // An id above INT32_MAX keeps its 32 bits: 3000000000 is stored as -1294967296.
    case Kind::IdInt32: put<int32_t>(at, v.isUInt() ? static_cast<int32_t>(v.asUInt()) : v.asInt()); break;
    case Kind::Int64: put<int64_t>(at, v.asInt64()); break;
    case Kind::Byte: put<uint8_t>(at, static_cast<uint8_t>(v.asInt())); break;
    case Kind::UByte: put<uint8_t>(at, static_cast<uint8_t>(v.asUInt())); break;
    case Kind::Word16: put<uint16_t>(at, static_cast<uint16_t>(v.asUInt())); break;
    case Kind::Bool8: put<uint8_t>(at, v.asBool() ? 1 : 0); break;
    case Kind::NonZero8: put<uint8_t>(at, v.asInt() != 0 ? 1 : 0); break;
    case Kind::Text: CopyJsonText(v, reinterpret_cast<char*>(at), static_cast<int>(row.size)); break;
    case Kind::Bytes: GetJsonString(v, reinterpret_cast<char*>(at), static_cast<int>(row.size), false); break;
    case Kind::Time: {
        // The old value is loaded first because GetJsonTime writes only the parts it could read.
        NET_TIME t;
        std::memcpy(&t, at, sizeof t);
        GetJsonTime(v, t);
        put(at, t);
        break;
    }
    case Kind::UtcTime: put(at, GetNetTimeByUTCTimeNew(static_cast<long>(v.asInt64()))); break;
    case Kind::FileType: put<uint8_t>(at, fileTypeOf(v)); break;
    }
}

}  // namespace

// Descends one object per dot. The result is a reference, so it must not be used after object is
// gone.
const Value& At(const Value& object, const char* path)
{
    const Value* cur = &object;
    std::string key;
    for (const char* p = path;;) {
        const char* dot = std::strchr(p, '.');
        if (dot == nullptr) return (*cur)[p];
        key.assign(p, dot);
        cur = &(*cur)[key];
        p = dot + 1;
    }
}

void Read(const Value& object, void* record, const Row* rows, std::size_t count)
{
    auto* base = static_cast<unsigned char*>(record);
    for (std::size_t i = 0; i < count; ++i) {
        const Row& row = rows[i];
        const Value& v = At(object, row.key);
        if (wanted(v, row.when)) readRow(v, base + row.offset, row);
    }
}

void ReadFileRecord(const Value& entry, void* record, const FilePlaces& places)
{
    struct Common {
        const char* key;
        Kind kind;
        // Names the FilePlaces member that holds the offset, so one static table serves every
        // record layout.
        uint32_t FilePlaces::*place;
        uint32_t size;
    };
    static const Common kCommon[] = {
        {"Channel", Kind::Int32, &FilePlaces::channel, 4},
        {"StartTime", Kind::Time, &FilePlaces::start, sizeof(NET_TIME)},
        {"EndTime", Kind::Time, &FilePlaces::end, sizeof(NET_TIME)},
        {"Type", Kind::FileType, &FilePlaces::type, 1},
        {"Length", Kind::UInt32, &FilePlaces::length, 4},
        {"Disk", Kind::UByte, &FilePlaces::disk, 1},
        {"Cluster", Kind::UInt32, &FilePlaces::cluster, 4},
        {"FilePath", Kind::Text, &FilePlaces::path, 0},
        {"Repeat", Kind::Byte, &FilePlaces::repeat, 1},
        {"WorkDirSN", Kind::UInt32, &FilePlaces::workDir, 4},
    };
    auto* base = static_cast<unsigned char*>(record);
    for (const Common& c : kCommon) {
        const uint32_t offset = places.*c.place;
        if (offset == kNowhere) continue;
        // The 0 in the "FilePath" entry is never used as a size, since the path's size differs by
        // record and comes from pathSize.
        const Row row{c.key, c.kind, offset, c.kind == Kind::Text ? places.pathSize : c.size};
        const Value& v = entry[c.key];
        if (wanted(v, row.when)) readRow(v, base + offset, row);
    }
}

}  // namespace jsonfields
