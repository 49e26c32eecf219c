// The cases of the one-object answer tests: each name's parse function,
// record type, rule and a sample table with the members it must give.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace object_answer_test {

constexpr unsigned kUntouched = 0xCAFE;

// What a name gives for an answer without its table.
enum class NullTable {
    Fails,            // 0, returned length untouched
    Succeeds,         // 1, returned length 0
    ReadAsRecord,     // 1, one record's length
    Passes,           // 1, returned length untouched
    FailsZeroLength,  // 0, returned length 0
};

using ParseFn = int (*)(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);

struct Case {
    const char* name;  // the configuration's name (its packet writes the round trip)
    ParseFn parse;
    std::size_t size;
    NullTable nullTable;
    const char* member = "table";   // the member of "params" the record is read from
    bool rootMember = false;        // the member is one of the root (no "params")
    bool lenient = false;           // an answer without "result" (or a null one), and a root that is no object, pass
    bool resultOptional = false;    // an answer without "result" (not a null one), and a root that is no object, pass
    bool resultText = false;        // a "result" there and not null must read "true" in any case
    bool untested = false;          // "result" is not tested; an error answer without the member is refused
    bool exactLength = false;       // the output holds exactly one record
    bool setsLength = true;         // a parse that succeeds reports the record's length
    std::size_t reported = 0;       // the length reported in its place, when not 0
    bool clears = false;            // the output is cleared before the answer is read
    bool clearsRecord = false;      // one record (not the rest of the output) is zeroed before the answer is read
    bool clearsBeforeRead = false;  // the output is cleared once the answer and its table are accepted
    bool readsEmpty = false;        // an empty text is read (refused as no JSON once the output is cleared)
    bool objectOnly = false;        // a table that is no object gives `wrongType`
    bool arrayOnly = false;         // a table that is no array gives `wrongType`
    NullTable wrongType = NullTable::Fails;
    bool roundTrips = true;     // the packet's text reads back into the same record
    bool objectPacket = false;  // the packet writes the first record's object into the cleared output
    const char* table;
    std::function<void(const void*)> check;
};

// An answer: `head` (members before "params", each with its comma) and the
// value of the case's member of "params".
inline std::string envelope(const Case& c, const std::string& head, const std::string& value)
{
    if (c.rootMember) {
        return "{" + head + "\"" + c.member + "\":" + value + "}";
    }
    return "{" + head + R"("params":{")" + c.member + "\":" + value + "}}";
}

inline std::string answer(const Case& c, const std::string& value)
{
    return envelope(c, R"("result":true,)", value);
}

template <typename T>
std::function<void(const void*)> as(std::function<void(const T&)> check)
{
    return [check](const void* record) { check(*static_cast<const T*>(record)); };
}

struct Parsed {
    int result;
    unsigned returned;
    std::vector<uint8_t> record;
};

inline Parsed parse(const Case& c, const std::string& text, std::size_t room)
{
    Parsed p{0, kUntouched, std::vector<uint8_t>(std::max<std::size_t>(room, 1), 0)};
    p.result = c.parse(text.c_str(), p.record.data(), static_cast<unsigned>(room), &p.returned);
    return p;
}

// Every case, in the order of the converter's families.
const std::vector<Case>& cases();

}  // namespace object_answer_test
