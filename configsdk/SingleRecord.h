// The plain single-record names: one record of rows, output cleared, no
// reply check, a null table fails (returned length untouched), written as an
// object; read in place. And the one-object answers: one record read in
// place by its reader from an answer whose "result" is true.
#pragma once
#ifndef TALVO_INSIDE_configsdk
#error "configsdk keeps this header to itself: include configsdk/qxconfigsdk.h"
#endif

#include <cstddef>
#include <cstdint>

#include "configsdk/Contract.h"
#include "netsdk/transport/platform/JsonValue.h"

namespace ConfigSdk {

template <typename T, const detail::Row* Rows, std::size_t N>
constexpr Descriptor singleRecordEntry()
{
    return Descriptor{.form = Form::Single,
                      .size = sizeof(T),
                      .checkResult = false,
                      .missing = Missing::Fails,
                      .clear = true,
                      .shape = PacketShape::AlwaysObject,
                      .rows = Rows,
                      .rowCount = N};
}

template <typename T, const detail::Row* Rows, std::size_t N>
int parseSingleRecord(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    return ParseRecords(singleRecordEntry<T, Rows, N>(), text, out, outLength, returnedLength);
}

template <typename T, const detail::Row* Rows, std::size_t N>
int packetSingleRecord(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    return PacketRecords(singleRecordEntry<T, Rows, N>(), in, inLength, out, outLength);
}

// The one-object answers: a text that is not empty, an answer whose
// "result" is true, its table read in place as one record of `size` bytes
// (the output not cleared). A null table gives `missing`; ReadAsRecord: the
// reader reads the null (its members absent) and the record's length is
// returned. clear: the whole output is cleared once the lengths pass.
// keepReturnedLength: the returned length is never set.
constexpr Descriptor objectAnswer(std::size_t size, Missing missing, bool clear = false,
                                  bool keepReturnedLength = false)
{
    return Descriptor{.form = Form::Single,
                      .size = static_cast<uint32_t>(size),
                      .checkResult = true,
                      .reply = Reply::True,
                      .missing = missing,
                      .refuseEmpty = true,
                      .clear = clear,
                      .keepReturnedLength = keepReturnedLength,
                      .shape = PacketShape::AlwaysObject};
}

// The same where an answer without "result" (or with a null one) passes too
// and an empty text is read as any other.
constexpr Descriptor lenientObjectAnswer(std::size_t size, Missing missing)
{
    return Descriptor{.form = Form::Single,
                      .size = static_cast<uint32_t>(size),
                      .checkResult = true,
                      .reply = Reply::TrueOrNull,
                      .missing = missing,
                      .shape = PacketShape::AlwaysObject};
}

// The reader of one record of type T as the walker's record parser.
template <typename T, void (*Read)(const NetSDK::Json::Value&, T&)>
bool readRecordAs(const NetSDK::Json::Value& in, void* record)
{
    Read(in, *static_cast<T*>(record));
    return true;
}

}  // namespace ConfigSdk

// One row of the one-object answers: the name's parse function, its record
// type, what a null table gives (a Missing) and the record's reader; the
// LENIENT form reads the lenient answers, the CLEARED one clears the output
// first.
#define CONFIGSDK_OBJECT_ANSWER(parse_, T_, missing_, read_)                                                       \
    int parse_(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)                  \
    {                                                                                                              \
        return ::ConfigSdk::ParseWith(::ConfigSdk::objectAnswer(sizeof(T_), ::ConfigSdk::Missing::missing_),       \
                                      ::ConfigSdk::readRecordAs<T_, read_>, text, out, outLength, returnedLength); \
    }
#define CONFIGSDK_LENIENT_OBJECT_ANSWER(parse_, T_, missing_, read_)                                                \
    int parse_(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)                   \
    {                                                                                                               \
        return ::ConfigSdk::ParseWith(::ConfigSdk::lenientObjectAnswer(sizeof(T_), ::ConfigSdk::Missing::missing_), \
                                      ::ConfigSdk::readRecordAs<T_, read_>, text, out, outLength, returnedLength);  \
    }
#define CONFIGSDK_OBJECT_ANSWER_CLEARED(parse_, T_, missing_, read_)                                               \
    int parse_(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)                  \
    {                                                                                                              \
        return ::ConfigSdk::ParseWith(::ConfigSdk::objectAnswer(sizeof(T_), ::ConfigSdk::Missing::missing_, true), \
                                      ::ConfigSdk::readRecordAs<T_, read_>, text, out, outLength, returnedLength); \
    }
