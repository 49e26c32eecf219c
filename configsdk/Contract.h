// What every conversion shares: reading the device's answer in the envelope
// form of its name, filling one record or an array of them, and writing
// records back as the text of the configuration. A family gives a
// descriptor and the codec of one record; the rest is done here.
#pragma once
#ifndef TALVO_INSIDE_configsdk
#error "configsdk keeps this header to itself: include configsdk/qxconfigsdk.h"
#endif

#include <cstddef>
#include <cstdint>

#include "configsdk/ParamCopy.h"
#include "netsdk/transport/platform/JsonValue.h"

namespace ConfigSdk {

// Parses text (comments not collected); false for text that is not JSON.
bool ReadAnswer(const char* text, NetSDK::Json::Value& root);
// Writes value in the fast writer's form into out when the text and its
// terminating zero fit in outLength bytes (1); otherwise 0 and out untouched.
int WriteText(const NetSDK::Json::Value& value, char* out, unsigned int outLength);

// Where an answer holds the configuration.
enum class Form : uint8_t {
    ChannelTable,    // "params"."table"; root "channel" is the channel read, negative: all of them
    FixedTable,      // "params"."table": one object or one per channel
    VersionedTable,  // as FixedTable, into versioned records through the size-aware copy
    Capability,      // "params"."caps": one record
    NamedObject,     // the root member named `member`: one record
};

enum class PacketShape : uint8_t {
    ObjectOrArray,  // one record: an object; more: an array
    AlwaysObject,   // the first record only
    AlwaysArray,
};

struct Descriptor {
    Form form = Form::FixedTable;
    uint32_t size = 0;                          // bytes of one record (versioned: of the full declaration)
    const ParamCopy::Layout* layout = nullptr;  // versioned records
    const char* member = nullptr;               // NamedObject: the member
    bool checkResult = true;                    // "result" must be true
    bool nullTableFails = false;
    bool clear = false;               // parse clears the whole buffer first
    bool keepReturnedLength = false;  // the returned length is left untouched
    int32_t channelOffset = -1;       // ChannelTable: the record's int32 channel member
    PacketShape shape = PacketShape::ObjectOrArray;
};

using RecordParser = bool (*)(const NetSDK::Json::Value& in, void* record);
using RecordWriter = bool (*)(const void* record, NetSDK::Json::Value& out);

int ParseWith(const Descriptor& d, RecordParser parse, const char* text, void* out, unsigned int outLength,
              unsigned int* returnedLength);
int PacketWith(const Descriptor& d, RecordWriter write, const void* in, unsigned int inLength, char* out,
               unsigned int outLength);

}  // namespace ConfigSdk
