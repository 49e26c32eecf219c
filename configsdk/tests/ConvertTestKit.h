// What the converter's family tests share: the device's answer around a
// table, packing into text, and reading text back as a JSON value.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "configsdk/qxconfigsdk.h"
#include "netsdk/transport/platform/JsonValue.h"

namespace convert_test {

inline std::string Answer(const std::string& table)
{
    return R"({"result":true,"params":{"table":)" + table + "}}";
}

inline std::string Caps(const std::string& caps)
{
    return R"({"result":true,"params":{"caps":)" + caps + "}}";
}

// The text of a packet, or "!" when the packet failed.
inline std::string Pack(const char* name, const void* in, std::size_t inLength, std::size_t room = 1 << 20)
{
    std::string out(room, '\0');
    if (CLIENT_PacketData(name, in, static_cast<unsigned>(inLength), out.data(), static_cast<unsigned>(room)) != 1) {
        return "!";
    }
    out.resize(std::strlen(out.c_str()));
    return out;
}

inline NetSDK::Json::Value Doc(const std::string& text)
{
    NetSDK::Json::Value v;
    NetSDK::Json::Reader reader;
    if (!reader.parse(text, v, false)) {
        return NetSDK::Json::Value("not JSON");
    }
    return v;
}

template <typename T>
int Parse(const char* name, const std::string& text, T& record, unsigned int* ret = nullptr,
          std::size_t length = sizeof(T))
{
    unsigned int local = 0;
    return CLIENT_ParseData(name, text.c_str(), &record, static_cast<unsigned>(length), ret != nullptr ? ret : &local);
}

}  // namespace convert_test
