// The one-object answers, name by name: each name's record type, its
// outcome for a null table and its reader, checked through the exported
// parse on a sample table, on the answers every one of them refuses, and on
// a sample written back and read again.
#include <gtest/gtest.h>

#include <algorithm>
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
        if (c.untested) {
            accepted.insert(accepted.end(), {envelope(c, R"("result":false,)", c.table),
                                             envelope(c, R"("result":0,)", c.table)});
        }
        if (c.lenient || c.resultOptional || c.resultText || c.untested) {
            accepted.push_back(envelope(c, "", c.table));
        }
        if (c.lenient || c.resultText || c.untested) {
            accepted.push_back(envelope(c, R"("result":null,)", c.table));
        }
        if (c.resultText) {
            accepted.push_back(envelope(c, R"("result":"TRUE",)", c.table));
        } else {
            // the boolean read: a number not 0, a text not empty
            accepted.insert(accepted.end(), {envelope(c, R"("result":1,)", c.table),
                                             envelope(c, R"("result":"true",)", c.table),
                                             envelope(c, R"("result":"no",)", c.table)});
        }
        for (const std::string& text : accepted) {
            SCOPED_TRACE(text);
            const Parsed p = parse(c, text, c.size);
            ASSERT_EQ(p.result, 1);
            EXPECT_EQ(p.returned, c.setsLength ? (c.reported != 0 ? c.reported : c.size) : kUntouched);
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
        if (c.lenient || c.resultOptional || c.resultText || c.untested) {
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
                EXPECT_EQ(p.returned, c.setsLength ? (c.reported != 0 ? c.reported : c.size) : kUntouched);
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
        // "result" by the boolean read: 0 and the empty text are false
        std::vector<std::string> refused = {"", "not json"};
        if (c.untested) {
            // not tested: only an error answer without the member is refused
            refused.insert(refused.end(), {R"({"result":false})", R"({"result":0,"params":{}})"});
        } else {
            refused.insert(refused.end(),
                           {envelope(c, R"("result":false,)", c.table), envelope(c, R"("result":0,)", c.table)});
        }
        if (!c.resultText && !c.untested) {
            refused.push_back(envelope(c, R"("result":"",)", c.table));
        } else if (c.resultText) {
            // "result" read as a text: only "true", in any case
            refused.insert(refused.end(), {envelope(c, R"("result":1,)", c.table),
                                           envelope(c, R"("result":"false",)", c.table)});
        }
        if (!c.lenient && !c.resultText && !c.untested) {
            refused.push_back(envelope(c, R"("result":null,)", c.table));
        }
        if (!c.lenient && !c.resultOptional && !c.resultText && !c.untested) {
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
        const std::string refused = c.untested ? R"({"result":false})" : envelope(c, R"("result":false,)", c.table);
        EXPECT_EQ(c.parse(refused.c_str(), record.data(), static_cast<unsigned>(c.size), &returned), 0);
        EXPECT_EQ(record, std::vector<uint8_t>(c.size, c.clears || c.clearsRecord ? 0 : 0xAB));
    }
}

// An empty text: the names that refuse it first leave the output as it
// was; the others read it (no JSON), after clearing the output when they
// clear it.
TEST(ObjectAnswer, EmptyTextAndClearing)
{
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> record(c.size, 0xAB);
        unsigned returned = kUntouched;
        EXPECT_EQ(c.parse("", record.data(), static_cast<unsigned>(c.size), &returned), 0);
        EXPECT_EQ(returned, kUntouched);
        const bool refusedFirst = !c.lenient && !c.resultOptional && !c.resultText && !c.untested && !c.readsEmpty;
        EXPECT_EQ(record, std::vector<uint8_t>(c.size, (c.clears || c.clearsRecord) && !refusedFirst ? 0 : 0xAB));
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

// The one-object packets: the first record's object, written into the
// cleared output; a short record or a text that does not fit gives 0.
TEST(ObjectAnswer, ObjectPacketWritesIntoTheClearedOutput)
{
    for (const Case& c : cases()) {
        if (!c.objectPacket) {
            continue;
        }
        SCOPED_TRACE(c.name);
        const Parsed sample = parse(c, answer(c, c.table), c.size);
        ASSERT_EQ(sample.result, 1);
        std::vector<uint8_t> two(sample.record);
        two.insert(two.end(), sample.record.begin(), sample.record.end());
        std::vector<char> text(1 << 16, '\xAB');
        ASSERT_EQ(CLIENT_PacketData(c.name, two.data(), static_cast<unsigned>(two.size()), text.data(),
                                    static_cast<unsigned>(text.size())),
                  1);
        const std::size_t n = std::strlen(text.data());
        ASSERT_GT(n, 1u);
        EXPECT_EQ(text[n - 1], '\n');
        std::vector<char> one(1 << 16);
        ASSERT_EQ(CLIENT_PacketData(c.name, sample.record.data(), static_cast<unsigned>(c.size), one.data(),
                                    static_cast<unsigned>(one.size())),
                  1);
        EXPECT_STREQ(one.data(), text.data());  // the first record only
        EXPECT_EQ(std::count(text.begin() + static_cast<std::ptrdiff_t>(n), text.end(), '\0'),
                  static_cast<std::ptrdiff_t>(text.size() - n));

        std::vector<char> small(n, '\xAB');  // no room for the terminating zero
        EXPECT_EQ(CLIENT_PacketData(c.name, sample.record.data(), static_cast<unsigned>(c.size), small.data(),
                                    static_cast<unsigned>(small.size())),
                  0);
        EXPECT_EQ(std::count(small.begin(), small.end(), '\0'), static_cast<std::ptrdiff_t>(small.size()));

        std::vector<char> untouched(64, '\xAB');
        EXPECT_EQ(CLIENT_PacketData(c.name, sample.record.data(), static_cast<unsigned>(c.size - 1), untouched.data(),
                                    static_cast<unsigned>(untouched.size())),
                  0);
        EXPECT_EQ(std::count(untouched.begin(), untouched.end(), '\xAB'),
                  static_cast<std::ptrdiff_t>(untouched.size()));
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
