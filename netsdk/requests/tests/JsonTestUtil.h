// Helpers shared by the request tests.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "netsdk/transport/platform/JsonValue.h"
#include "tools/testsupport/TestSupport.h"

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
// to be NUL-terminated at `length`, or nothing for null. The length is taken
// by reference, so ownedText(r.Serialize(length), length) reads it after the
// call set it whichever argument the compiler evaluates first.
inline std::optional<std::string> ownedText(char* text, const int& length)
{
    std::unique_ptr<char[]> owned(text);
    if (text == nullptr) {
        return std::nullopt;
    }
    EXPECT_EQ(std::strlen(text), static_cast<size_t>(length));
    return std::string(text, static_cast<size_t>(length));
}

// python3's json module reads every (text, golden) pair and finds the two
// equal; skips the test where python3 cannot run.
inline void expectPythonReadsAsGolden(const std::vector<std::pair<std::string, std::string>>& pairs,
                                      const char* dirName)
{
    if (const std::string missing = talvo::test::missingPython(); !missing.empty()) GTEST_SKIP() << missing;
    talvo::test::TempDir dir(dirName);
    {
        std::ofstream f(dir.file("pairs.txt"), std::ios::binary);
        for (const auto& [text, expected] : pairs) f << text << '\0' << expected << '\0';
    }
    const auto out = talvo::test::runCommand(
        talvo::test::python3() +
            " -c 'import json,sys; l=open(sys.argv[1]).read().split(chr(0))[:-1]; "
            "print(len(l)//2, [i//2 for i in range(0,len(l),2) if json.loads(l[i])!=json.loads(l[i+1])])' " +
            dir.file("pairs.txt"),
        true);
    EXPECT_EQ(out.output, std::to_string(pairs.size()) + " []\n");
}

}  // namespace reqtest
