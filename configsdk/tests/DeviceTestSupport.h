// Helpers of the device-wide and network configuration tests: answers in
// their envelope, packed texts and their values, zeroed versioned records.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "configsdk/Contract.h"
#include "configsdk/qxconfigsdk.h"

namespace devtest {

inline std::string answerOf(const std::string& table)
{
    return R"({"result":true,"params":{"table":)" + table + "}}";
}

// The text packed from size bytes at in; expect is the call's result.
inline std::string packed(const char* name, const void* in, std::size_t size, int expect = 1)
{
    std::vector<char> text(1 << 20, '\x7f');
    EXPECT_EQ(CLIENT_PacketData(name, in, static_cast<unsigned>(size), text.data(), static_cast<unsigned>(text.size())),
              expect)
        << name;
    return expect == 1 ? std::string(text.data()) : std::string();
}

inline NetSDK::Json::Value valueOf(const std::string& text)
{
    NetSDK::Json::Value v;
    EXPECT_TRUE(ConfigSdk::ReadAnswer(text.c_str(), v)) << text;
    return v;
}

template <typename T>
T versioned()
{
    T t;
    std::memset(&t, 0, sizeof t);
    t.nStructSize = sizeof t;
    return t;
}

}  // namespace devtest
