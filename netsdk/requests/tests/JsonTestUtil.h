// Helpers shared by the request tests.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "netsdk/transport/platform/JsonValue.h"

namespace reqtest {

// The JSON value of text; a text that does not parse fails the test, which
// shows (the start of) the text.
inline NetSDK::Json::Value parse(const std::string& text)
{
    NetSDK::Json::Value v;
    NetSDK::Json::Reader reader;
    EXPECT_TRUE(reader.parse(text, v, false)) << text.substr(0, 200);
    return v;
}

// Takes (and frees) the new[] text a Serialize returned: its content, checked
// to be NUL-terminated at `length`, or nothing for null.
inline std::optional<std::string> ownedText(char* text, int length)
{
    std::unique_ptr<char[]> owned(text);
    if (text == nullptr) {
        return std::nullopt;
    }
    EXPECT_EQ(std::strlen(text), static_cast<size_t>(length));
    return std::string(text, static_cast<size_t>(length));
}

}  // namespace reqtest
