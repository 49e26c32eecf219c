// Helpers of the fixed-name converter tests: one conversion each way on a
// fresh converter, as the configuration module runs them.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <type_traits>

#include "netsdk/requests/ReqConfigProtocolFix.h"
#include "netsdk/requests/tests/JsonTestUtil.h"

namespace fixtest {

using NetSDK::Json::Value;

struct Packed {
    bool result = false;  // the reply's "result"
    Value reply;          // the whole reply
    Value table;          // "params"."table"
    std::string text;     // the reply text
};

// One conversion's request: the name and what goes with it.
struct Request {
    const char* name = nullptr;
    int mode = QX_FIX_MODE_BINARY;
    int channel = 3;
    int part = 0;
    const char* merge = nullptr;
    int standard = 0;
};

// Serialize of a request over length bytes of input (a record or a text).
inline Packed packWith(const Request& r, const void* input, int length)
{
    PROTOCOL_FIX_INFO info{};
    info.nMode = r.mode;
    info.pszName = r.name;
    info.nChannel = r.channel;
    info.pInBuffer = const_cast<void*>(input);
    info.nInBufferLen = length;
    info.nPart = r.part;
    info.pszMergeText = r.merge;
    info.nVideoStandard = r.standard;
    CReqConfigProtocolFix fix;
    fix.SetRequestInfo(info);
    int size = 0;
    const char* text = fix.Serialize(size);
    Packed p;
    p.text.assign(text, static_cast<std::size_t>(size));
    p.reply = reqtest::parse(p.text);
    p.result = p.reply["result"].asBool();
    p.table = p.reply["params"]["table"];
    return p;
}

// Deserialize of tableText for a request into length bytes of output.
inline int parseWith(const Request& r, const std::string& tableText, void* output, int length)
{
    PROTOCOL_FIX_INFO info{};
    info.nMode = r.mode;
    info.pszName = r.name;
    info.nChannel = r.channel;
    info.pOutBuffer = output;
    info.nOutBufferLen = length;
    info.nPart = r.part;
    info.nVideoStandard = r.standard;
    CReqConfigProtocolFix fix;
    fix.SetRequestInfo(info);
    return fix.Deserialize(tableText.c_str(), 0);
}

inline Packed packBytes(const char* name, const void* record, int length, int part = 0, const char* merge = nullptr,
                        int standard = 0)
{
    return packWith(Request{name, QX_FIX_MODE_BINARY, 3, part, merge, standard}, record, length);
}

template <typename T>
Packed pack(const char* name, const T& record, int part = 0, const char* merge = nullptr)
{
    return packBytes(name, &record, sizeof record, part, merge);
}

// Serialize of a document of the older text protocol.
inline Packed packText(const char* name, const std::string& doc)
{
    return packWith(Request{name, QX_FIX_MODE_TEXT}, doc.c_str(), static_cast<int>(doc.size() + 1));
}

inline int parseBytes(const char* name, const std::string& tableText, void* record, int length, int part = 0,
                      int mode = QX_FIX_MODE_BINARY)
{
    return parseWith(Request{name, mode, 3, part}, tableText, record, length);
}

template <typename T>
int parse(const char* name, const std::string& tableText, T& record, int part = 0)
{
    return parseBytes(name, tableText, &record, sizeof record, part);
}

// The table as compact JSON text, for Deserialize.
inline std::string textOf(const Value& table)
{
    return table.toFastString();
}

// Fills a record with pseudo-random bytes.
template <typename T>
void scramble(T& record, unsigned seed)
{
    static_assert(std::is_trivially_copyable_v<T>);
    std::mt19937 gen(seed);
    auto* bytes = reinterpret_cast<unsigned char*>(&record);
    for (std::size_t i = 0; i < sizeof record; ++i) {
        bytes[i] = static_cast<unsigned char>(gen());
    }
}

// A random text of at most width - 1 printable characters, terminated, with
// the rest of the field zero.
template <std::size_t N>
void randomText(char (&field)[N], std::mt19937& gen)
{
    std::memset(field, 0, N);
    const std::size_t length = gen() % N;
    for (std::size_t i = 0; i < length; ++i) {
        field[i] = static_cast<char>('a' + gen() % 26);
    }
}

template <typename T>
bool sameBytes(const T& a, const T& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace fixtest
