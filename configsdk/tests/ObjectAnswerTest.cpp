// The one-object answers, name by name: each name's record type, its
// outcome for a null table and its reader, checked through the exported
// parse on a sample table, on the answers every one of them refuses, and on
// a sample written back and read again.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "configsdk/qxconfigsdk.h"
#include "configsdk/tests/ObjectAnswerCases.h"

namespace {

using object_answer_test::answer;
using object_answer_test::Case;
using object_answer_test::cases;
using object_answer_test::envelope;
using object_answer_test::kUntouched;
using object_answer_test::NullTable;
using object_answer_test::parse;
using object_answer_test::Parsed;

TEST(ObjectAnswer, SampleTableIsReadInPlace)
{
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> accepted = {answer(c, c.table)};
        if (c.lenient || c.resultOptional || c.resultText) {
            accepted.push_back(envelope(c, "", c.table));
        }
        if (c.lenient || c.resultText) {
            accepted.push_back(envelope(c, R"("result":null,)", c.table));
        }
        if (c.resultText) {
            accepted.push_back(envelope(c, R"("result":"TRUE",)", c.table));
        }
        for (const std::string& text : accepted) {
            SCOPED_TRACE(text);
            const Parsed p = parse(c, text, c.size);
            ASSERT_EQ(p.result, 1);
            EXPECT_EQ(p.returned, c.setsLength ? c.size : kUntouched);
            c.check(p.record.data());
        }
    }
}

TEST(ObjectAnswer, NullTableOutcome)
{
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> texts = {R"({"result":true,"params":{}})", answer(c, "null")};
        if (std::string(c.member) != "table") {
            // the record's member is another one: a table is not read
            texts.push_back(R"({"result":true,"params":{"table":)" + std::string(c.table) + "}}");
        }
        if (c.lenient || c.resultOptional || c.resultText) {
            // no "result", and roots that are no object: passed, without a table
            texts.insert(texts.end(), {envelope(c, "", "null"), "[1,2]", "5"});
        }
        for (const std::string& text : texts) {
            SCOPED_TRACE(text);
            const Parsed p = parse(c, text, c.size);
            switch (c.nullTable) {
            case NullTable::Fails:
                EXPECT_EQ(p.result, 0);
                EXPECT_EQ(p.returned, kUntouched);
                break;
            case NullTable::Succeeds:
                EXPECT_EQ(p.result, 1);
                EXPECT_EQ(p.returned, 0u);
                break;
            case NullTable::ReadAsRecord:
                EXPECT_EQ(p.result, 1);
                EXPECT_EQ(p.returned, c.setsLength ? c.size : kUntouched);
                break;
            case NullTable::Passes:
                EXPECT_EQ(p.result, 1);
                EXPECT_EQ(p.returned, kUntouched);
                break;
            case NullTable::FailsZeroLength:
                EXPECT_EQ(p.result, 0);
                EXPECT_EQ(p.returned, 0u);
                break;
            }
        }
    }
}

// A table of another type than the one a name reads gives its outcome
// (nothing read into the record).
TEST(ObjectAnswer, TableOfAnotherType)
{
    for (const Case& c : cases()) {
        if (!c.objectOnly && !c.arrayOnly) {
            continue;
        }
        SCOPED_TRACE(c.name);
        std::vector<std::string> tables = {"5", R"("text")", "true"};
        tables.push_back(c.objectOnly ? "[1,2]" : R"({"a":1})");
        for (const std::string& table : tables) {
            SCOPED_TRACE(table);
            const Parsed p = parse(c, answer(c, table), c.size);
            EXPECT_EQ(p.result, c.wrongType == NullTable::Fails ? 0 : 1);
            EXPECT_EQ(p.returned, c.wrongType == NullTable::Succeeds ? 0u : kUntouched);
            EXPECT_EQ(p.record, std::vector<uint8_t>(c.size, 0));
        }
    }
}

TEST(ObjectAnswer, RefusedAnswersLeaveTheRecord)
{
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> refused = {
            "",
            "not json",
            envelope(c, R"("result":false,)", c.table),
            envelope(c, R"("result":"false",)", c.table),
            envelope(c, R"("result":1,)", c.table),
        };
        if (!c.resultText) {
            refused.push_back(envelope(c, R"("result":"true",)", c.table));
        }
        if (!c.lenient && !c.resultText) {
            refused.push_back(envelope(c, R"("result":null,)", c.table));
        }
        if (!c.lenient && !c.resultOptional && !c.resultText) {
            refused.insert(refused.end(), {envelope(c, "", c.table), "[1,2]"});
        }
        for (const std::string& text : refused) {
            SCOPED_TRACE(text);
            const Parsed p = parse(c, text, c.size);
            EXPECT_EQ(p.result, 0);
            EXPECT_EQ(p.returned, kUntouched);
            EXPECT_EQ(p.record, std::vector<uint8_t>(c.size, 0));
        }
        if (c.size > 1) {
            const Parsed shortRoom = parse(c, answer(c, c.table), c.size - 1);
            EXPECT_EQ(shortRoom.result, 0);
            EXPECT_EQ(shortRoom.returned, kUntouched);
        }
        const Parsed moreRoom = parse(c, answer(c, c.table), c.size + 1);
        EXPECT_EQ(moreRoom.result, c.exactLength ? 0 : 1);
    }
}

// A refused answer clears the output of the names that clear it first and
// leaves every other output as it was.
TEST(ObjectAnswer, ClearingBeforeTheAnswerIsRead)
{
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> record(c.size, 0xAB);
        unsigned returned = kUntouched;
        const std::string refused = envelope(c, R"("result":false,)", c.table);
        EXPECT_EQ(c.parse(refused.c_str(), record.data(), static_cast<unsigned>(c.size), &returned), 0);
        EXPECT_EQ(record, std::vector<uint8_t>(c.size, c.clears ? 0 : 0xAB));
    }
}

// Bytes of the output past the record: cleared by the names that clear the
// output (before the answer is read, or once it is accepted and its table
// there), kept by the others, also when the table is missing.
TEST(ObjectAnswer, OutputPastTheRecord)
{
    constexpr std::size_t kTail = 8;
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        for (const bool withTable : {true, false}) {
            SCOPED_TRACE(withTable ? "sample" : "null table");
            std::vector<uint8_t> out(c.size + kTail, 0);
            std::fill(out.begin() + static_cast<std::ptrdiff_t>(c.size), out.end(), 0xAB);
            unsigned returned = kUntouched;
            const std::string text = withTable ? answer(c, c.table) : R"({"result":true,"params":{}})";
            const int result = c.parse(text.c_str(), out.data(), static_cast<unsigned>(out.size()), &returned);
            const bool read = !c.exactLength && (withTable || c.nullTable == NullTable::ReadAsRecord);
            const bool passes =
                !c.exactLength && (c.nullTable == NullTable::Succeeds || c.nullTable == NullTable::Passes);
            EXPECT_EQ(result, read || passes ? 1 : 0);
            const bool cleared = c.clears || (c.clearsBeforeRead && read);
            EXPECT_EQ(std::vector<uint8_t>(out.begin() + static_cast<std::ptrdiff_t>(c.size), out.end()),
                      std::vector<uint8_t>(kTail, cleared ? 0 : 0xAB));
        }
    }
}

// The sample read, written and read again gives the same record.
TEST(ObjectAnswer, SampleRoundTrips)
{
    for (const Case& c : cases()) {
        if (!c.roundTrips) {
            continue;
        }
        SCOPED_TRACE(c.name);
        const Parsed first = parse(c, answer(c, c.table), c.size);
        ASSERT_EQ(first.result, 1);
        std::vector<char> text(1 << 20);
        ASSERT_EQ(CLIENT_PacketData(c.name, first.record.data(), static_cast<unsigned>(c.size), text.data(),
                                    static_cast<unsigned>(text.size())),
                  1);
        const Parsed again = parse(c, answer(c, text.data()), c.size);
        ASSERT_EQ(again.result, 1);
        c.check(again.record.data());
        EXPECT_EQ(again.record, first.record);
    }
}

}  // namespace
