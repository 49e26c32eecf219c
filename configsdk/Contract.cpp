#include "configsdk/Contract.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace ConfigSdk {

namespace Json = NetSDK::Json;

bool ReadAnswer(const char* text, Json::Value& root)
{
    if (text == nullptr) {
        return false;
    }
    Json::Reader reader;
    return reader.parse(text, text + std::strlen(text), root, false);
}

int WriteText(const Json::Value& value, char* out, unsigned int outLength)
{
    Json::FastWriter writer;
    const std::string text = writer.write(value);
    if (out == nullptr || text.size() >= outLength) {
        return 0;
    }
    std::memcpy(out, text.c_str(), text.size() + 1);
    return 1;
}

namespace {

int32_t sizeWord(const void* p)
{
    int32_t v = 0;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void setReturned(const Descriptor& d, unsigned int* returnedLength, uint64_t bytes)
{
    if (returnedLength != nullptr && !d.keepReturnedLength) {
        *returnedLength = static_cast<unsigned int>(bytes);
    }
}

// A working record of the full declaration with every size word set.
std::vector<uint8_t> workingRecord(const Descriptor& d)
{
    std::vector<uint8_t> work(d.size, 0);
    ParamCopy::Prepare(*d.layout, work.data());
    return work;
}

int parseVersioned(const Descriptor& d, RecordParser parse, const Json::Value& table, uint8_t* out,
                   unsigned int outLength, unsigned int* returnedLength)
{
    const uint32_t stride = static_cast<uint32_t>(sizeWord(out));
    if (table.isNull()) {
        setReturned(d, returnedLength, 0);
        return d.nullTableFails ? 0 : 1;
    }
    std::size_t count = 0;
    if (table.type() == Json::objectValue) {
        count = 1;
    } else if (table.type() == Json::arrayValue) {
        count = std::min<std::size_t>(table.size(), outLength / stride);
    } else {
        return 0;
    }
    // One working record for every entry: cleared and prepared again for each.
    std::vector<uint8_t> work = workingRecord(d);
    for (std::size_t i = 0; i < count; ++i) {
        const Json::Value& entry = table.type() == Json::arrayValue ? table[static_cast<Json::ArrayIndex>(i)] : table;
        if (i > 0) {
            std::memset(work.data(), 0, work.size());
            ParamCopy::Prepare(*d.layout, work.data());
        }
        if (!parse(entry, work.data())) {
            continue;
        }
        const uint64_t at = static_cast<uint64_t>(i) * stride;
        ParamCopy::Copy(*d.layout, work.data(), d.size, out + at, std::min<uint64_t>(stride, outLength - at));
    }
    setReturned(d, returnedLength, static_cast<uint64_t>(count) * stride);
    return 1;
}

}  // namespace

int ParseWith(const Descriptor& d, RecordParser parse, const char* text, void* outPtr, unsigned int outLength,
              unsigned int* returnedLength)
{
    auto* out = static_cast<uint8_t*>(outPtr);
    if (text == nullptr || out == nullptr || parse == nullptr || d.size == 0) {
        return 0;
    }
    if (d.form == Form::VersionedTable) {
        if (d.layout == nullptr || outLength < 4) {
            return 0;
        }
        const int32_t callerSize = sizeWord(out);
        if (callerSize < 1 || static_cast<uint32_t>(callerSize) > outLength) {
            return 0;
        }
    } else if (outLength < d.size) {
        return 0;
    }
    if (d.clear && d.form != Form::VersionedTable) {
        std::memset(out, 0, outLength);
    }
    Json::Value root;
    if (!ReadAnswer(text, root)) {
        return 0;
    }
    if (d.checkResult && !(root["result"].isBool() && root["result"].asBool())) {
        return 0;
    }
    const Json::Value& params = root["params"];
    switch (d.form) {
    case Form::VersionedTable: return parseVersioned(d, parse, params["table"], out, outLength, returnedLength);
    case Form::Capability:
    case Form::NamedObject: {
        const Json::Value& data = d.form == Form::Capability ? params["caps"] : root[d.member];
        std::vector<uint8_t> work(d.size, 0);
        parse(data, work.data());
        std::memcpy(out, work.data(), d.size);
        setReturned(d, returnedLength, d.size);
        return 1;
    }
    case Form::ChannelTable:
    case Form::FixedTable: break;
    }
    const Json::Value& table = params["table"];
    if (table.isNull()) {
        setReturned(d, returnedLength, 0);
        return d.nullTableFails ? 0 : 1;
    }
    const std::size_t room = outLength / d.size;
    auto setChannel = [&](uint8_t* record, int32_t channel) {
        if (d.channelOffset >= 0 && static_cast<uint32_t>(d.channelOffset) + 4 <= d.size) {
            std::memcpy(record + d.channelOffset, &channel, sizeof channel);
        }
    };
    std::size_t count = 0;
    if (d.form == Form::ChannelTable && root["channel"].asInt() >= 0) {
        parse(table.type() == Json::arrayValue ? table[0] : table, out);
        setChannel(out, root["channel"].asInt());
        count = 1;
    } else if (table.type() == Json::arrayValue) {
        count = std::min<std::size_t>(table.size(), room);
        for (std::size_t i = 0; i < count; ++i) {
            uint8_t* record = out + i * d.size;
            parse(table[static_cast<Json::ArrayIndex>(i)], record);
            if (d.form == Form::ChannelTable) {
                setChannel(record, static_cast<int32_t>(i));
            }
        }
    } else if (d.form == Form::ChannelTable) {
        return 0;  // all channels need an array
    } else if (table.type() == Json::objectValue) {
        parse(table, out);
        count = 1;
    }
    setReturned(d, returnedLength, static_cast<uint64_t>(count) * d.size);
    return 1;
}

int PacketWith(const Descriptor& d, RecordWriter write, const void* inPtr, unsigned int inLength, char* out,
               unsigned int outLength)
{
    const auto* in = static_cast<const uint8_t*>(inPtr);
    if (in == nullptr || out == nullptr || outLength == 0 || write == nullptr || d.size == 0) {
        return 0;
    }
    uint32_t stride = d.size;
    if (d.layout != nullptr) {
        if (inLength < 4) {
            return 0;
        }
        const int32_t callerSize = sizeWord(in);
        if (callerSize < 1) {
            return 0;
        }
        stride = static_cast<uint32_t>(callerSize);
    }
    if (inLength < stride) {
        return 0;  // no whole record: no text, never "null"
    }
    std::memset(out, 0, outLength);
    std::size_t count = inLength / stride;
    const bool array = d.shape == PacketShape::AlwaysArray || (d.shape == PacketShape::ObjectOrArray && count > 1);
    if (!array) {
        count = 1;
    }
    Json::Value value = array ? Json::Value(Json::arrayValue) : Json::Value();
    std::vector<uint8_t> work;
    for (std::size_t i = 0; i < count; ++i) {
        const uint8_t* record = in + i * stride;
        if (d.layout != nullptr) {
            work.assign(d.size, 0);
            ParamCopy::Prepare(*d.layout, work.data());
            ParamCopy::Copy(*d.layout, record, stride, work.data(), d.size);
            record = work.data();
        }
        write(record, array ? value[static_cast<Json::ArrayIndex>(i)] : value);
    }
    return WriteText(value, out, outLength);
}

}  // namespace ConfigSdk
