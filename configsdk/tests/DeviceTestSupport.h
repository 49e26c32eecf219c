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

// A packet that writes only its text and its zero: the bytes after the text,
// and all of them when the text does not fit, stay as they were.
inline void expectKeptAroundText(const char* name, const void* in, std::size_t size)
{
    SCOPED_TRACE(name);
    std::vector<char> text(1 << 16, 'x');
    ASSERT_EQ(CLIENT_PacketData(name, in, static_cast<unsigned>(size), text.data(), static_cast<unsigned>(text.size())),
              1);
    const std::size_t len = std::strlen(text.data());
    for (std::size_t i = len + 1; i < text.size(); ++i) {
        ASSERT_EQ(text[i], 'x') << "byte " << i << " after the text";
    }
    std::vector<char> small(4, 'x');
    EXPECT_EQ(CLIENT_PacketData(name, in, static_cast<unsigned>(size), small.data(), 4), 0);
    EXPECT_EQ(std::string(small.data(), 4), "xxxx");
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
