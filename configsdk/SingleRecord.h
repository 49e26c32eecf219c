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

// How a one-object answer is read. By default: a text that is not empty, an
// answer whose "result" is true, its table read in place as one record (the
// output not cleared). A null table gives `missing`; ReadAsRecord: the reader
// reads the null (its members absent) and the record's length is returned.
struct AnswerRule {
    Missing missing = Missing::Fails;
    const char* member = nullptr;  // the member of "params" read in place of "table"
    bool lenient = false;          // a reply without "result" (or a null one) passes; an empty text is read
    bool resultOptional = false;   // a reply without "result" passes (a null one does not); an empty text is read
    bool resultText = false;       // "result", when there and not null, reads "true" in any case; an empty text is read
    bool untested = false;         // "result" is not tested, but an error answer without the data is refused
    bool exactLength = false;      // the output must hold exactly one record
    bool readEmpty = false;        // an empty text is read (and refused as no JSON) rather than refused first
    bool clear = false;            // the whole output is cleared once the lengths pass
    bool clearBeforeRead = false;  // the whole output is cleared just before the record is read
    bool objectOnly = false;       // a table that is no object gives `wrongType`
    bool arrayOnly = false;        // a table that is no array gives `wrongType`
    Missing wrongType = Missing::Fails;
    bool keepReturnedLength = false;  // the returned length is never set
};

constexpr Descriptor objectAnswer(std::size_t size, const AnswerRule& rule)
{
    return Descriptor{.form = Form::Single,
                      .size = static_cast<uint32_t>(size),
                      .envelopeMember = rule.member,
                      .checkResult = !rule.untested,
                      .refuseBareError = rule.untested,
                      .reply = rule.lenient          ? Reply::TrueOrNull
                               : rule.resultOptional ? Reply::TrueOrMissing
                               : rule.resultText     ? Reply::TrueOrAbsent
                                                     : Reply::True,
                      .missing = rule.missing,
                      .wrongType = rule.wrongType,
                      .objectOnly = rule.objectOnly,
                      .arrayOnly = rule.arrayOnly,
                      .refuseEmpty =
                          !rule.lenient && !rule.resultOptional && !rule.resultText && !rule.untested && !rule.readEmpty,
                      .exactLength = rule.exactLength,
                      .clear = rule.clear,
                      .clearBeforeRead = rule.clearBeforeRead,
                      .keepReturnedLength = rule.keepReturnedLength,
                      .shape = PacketShape::AlwaysObject};
}

// The reader of one record of type T as the walker's record parser.
template <typename T, void (*Read)(const NetSDK::Json::Value&, T&)>
bool readRecordAs(const NetSDK::Json::Value& in, void* record)
{
    Read(in, *static_cast<T*>(record));
    return true;
}

// The writer of one record of type T as the walker's record writer.
template <typename T, void (*Write)(const T&, NetSDK::Json::Value&)>
bool writeRecordAs(const void* record, NetSDK::Json::Value& out)
{
    Write(*static_cast<const T*>(record), out);
    return true;
}

// The packet of a one-object name: at least one record given, its object
// written by the record's writer into the output (cleared first unless the
// name keeps it); 0 when the text and its zero do not fit.
constexpr Descriptor objectPacket(std::size_t size, Output output = Output::Cleared)
{
    return Descriptor{.form = Form::Single,
                      .size = static_cast<uint32_t>(size),
                      .packetOutput = output,
                      .shape = PacketShape::AlwaysObject};
}

}  // namespace ConfigSdk

// One row of the one-object packets: the name's packet function, its record
// type and the record's writer.
#define CONFIGSDK_OBJECT_PACKET(packet_, T_, write_)                                                                  \
    int packet_(const void* in, unsigned int inLength, char* out, unsigned int outLength)                             \
    {                                                                                                                 \
        return ::ConfigSdk::PacketWith(::ConfigSdk::objectPacket(sizeof(T_)), ::ConfigSdk::writeRecordAs<T_, write_>, \
                                       in, inLength, out, outLength);                                                 \
    }

// One row of the one-object answers: the name's parse function, its record
// type, its rule (an AnswerRule) and the record's reader. The short forms
// name what a null table gives (a Missing): strict, LENIENT, or CLEARED
// (the output cleared first).
#define CONFIGSDK_OBJECT_ANSWER_RULE(parse_, T_, rule_, read_)                                                     \
    int parse_(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)                  \
    {                                                                                                              \
        return ::ConfigSdk::ParseWith(::ConfigSdk::objectAnswer(sizeof(T_), rule_),                                \
                                      ::ConfigSdk::readRecordAs<T_, read_>, text, out, outLength, returnedLength); \
    }
// The same with the walker's record parser itself (a record that may lie
// unaligned, reached through its bytes only).
#define CONFIGSDK_OBJECT_ANSWER_PARSER(parse_, T_, rule_, parser_)                                                 \
    int parse_(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)                  \
    {                                                                                                              \
        return ::ConfigSdk::ParseWith(::ConfigSdk::objectAnswer(sizeof(T_), rule_), parser_, text, out, outLength, \
                                      returnedLength);                                                             \
    }
#define CONFIGSDK_OBJECT_ANSWER(parse_, T_, missing_, read_)                                                       \
    CONFIGSDK_OBJECT_ANSWER_RULE(parse_, T_, (::ConfigSdk::AnswerRule{.missing = ::ConfigSdk::Missing::missing_}), \
                                 read_)
#define CONFIGSDK_LENIENT_OBJECT_ANSWER(parse_, T_, missing_, read_) \
    CONFIGSDK_OBJECT_ANSWER_RULE(                                    \
        parse_, T_, (::ConfigSdk::AnswerRule{.missing = ::ConfigSdk::Missing::missing_, .lenient = true}), read_)
#define CONFIGSDK_OBJECT_ANSWER_CLEARED(parse_, T_, missing_, read_) \
    CONFIGSDK_OBJECT_ANSWER_RULE(                                    \
        parse_, T_, (::ConfigSdk::AnswerRule{.missing = ::ConfigSdk::Missing::missing_, .clear = true}), read_)
