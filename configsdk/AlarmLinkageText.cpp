// The alarm linkage written straight from its record as the fast writer's
// text, the same text the tree of its packet functions gives: each member's
// text is made once, the members are then put in the order of their keys.
// Rows of kinds without a writer here go through the tree one at a time.
#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <string>

#include "configsdk/AlarmLinkage.h"
#include "configsdk/AlarmLinkageTable.h"
#include "configsdk/FieldKit.h"
#include "configsdk/JsonHelpers.h"

namespace ConfigSdk {

namespace Json = NetSDK::Json;

namespace {

using detail::Dialect;
using detail::Place;
using detail::LinkageRow;
namespace L = detail;

template <typename N>
void appendNumber(std::string& out, N v)
{
    char digits[24];
    const auto r = std::to_chars(digits, digits + sizeof digits, v);
    out.append(digits, r.ptr);
}

// An object written member by member in the order of its keys (the order an
// object keeps its members in): a member started and then found to have no
// value is taken back.
class ObjectText {
public:
    explicit ObjectText(std::string& out) : m_out(out) {}

    void begin(const char* key)
    {
        m_mark = m_out.size();
        m_out.append(m_any ? ", " : "{ ");
        Json::appendQuoted(m_out, key, std::strlen(key));
        m_out.append(" : ");
    }
    void done() { m_any = true; }
    void drop() { m_out.resize(m_mark); }
    // Closes the object, or writes `empty` for one without members.
    void end(const char* empty) { m_out.append(m_any ? " }" : empty); }

private:
    std::string& m_out;
    std::size_t m_mark = 0;
    bool m_any = false;
};

// Rows in the order of their keys; `extra` names members outside the rows
// (kept after the rows' indexes, from count on).
struct KeyOrder {
    uint8_t at[72];
    std::size_t count = 0;
};

KeyOrder orderOf(const LinkageRow* rows, std::size_t count, const char* const* extra, std::size_t extras)
{
    KeyOrder o;
    auto keyOf = [&](uint8_t i) { return i < count ? rows[i].key : extra[i - count]; };
    o.count = std::min<std::size_t>(count + extras, std::size(o.at));
    for (std::size_t i = 0; i < o.count; ++i) {
        o.at[i] = static_cast<uint8_t>(i);
    }
    // insertion: a few dozen keys at most, and no working buffer
    for (std::size_t i = 1; i < o.count; ++i) {
        const uint8_t v = o.at[i];
        std::size_t j = i;
        for (; j > 0 && std::strcmp(keyOf(v), keyOf(o.at[j - 1])) < 0; --j) {
            o.at[j] = o.at[j - 1];
        }
        o.at[j] = v;
    }
    return o;
}

// A section in its usual shape, or as the formatter writes it (from the
// versioned section where there is one).
void appendSection(const tagCFG_TIME_SECTION& usual, const AV_CFG_TimeSection* versioned, std::string& out)
{
    char text[40];
    const int n = detail::UsualSectionText(usual, text);
    if (n > 0) {
        // digits, blanks, colons and dashes: nothing to escape
        out.push_back('"');
        out.append(text, static_cast<std::size_t>(n));
        out.push_back('"');
        return;
    }
    Json::Value v;
    if (versioned != nullptr) {
        SetTimeSection(v, *versioned);
    } else {
        SetTimeSection(v, usual);
    }
    Json::FastWriter::writeSpaced(v, out);
}

// 7 days of 6 sections; section(d, s) appends one.
template <typename AppendSection>
void appendWeekOf(std::string& out, AppendSection section)
{
    out.append("[ ");
    for (int d = 0; d < L::kScheduleDays; ++d) {
        out.append(d == 0 ? "[ " : ", [ ");
        for (int s = 0; s < L::kScheduleColumns; ++s) {
            if (s != 0) {
                out.append(", ");
            }
            section(d, s);
        }
        out.append(" ]");
    }
    out.append(" ]");
}

void appendWeek(const tagCFG_TIME_SECTION (*days)[6], std::string& out)
{
    appendWeekOf(out, [&](int d, int s) { appendSection(days[d][s], nullptr, out); });
}

void appendVersionedWeek(const AV_CFG_TimeSection* sections, std::string& out)
{
    appendWeekOf(out, [&](int d, int s) {
        const AV_CFG_TimeSection& section = sections[d * L::kScheduleColumns + s];
        appendSection(L::UsualOf(section), &section, out);
    });
}

// The channels that are on, ascending; false (nothing written) when none.
bool appendChannels(const uint8_t* at, Dialect d, std::string& out)
{
    bool any = false;
    auto put = [&](uint32_t channel) {
        out.append(any ? ", " : "[ ");
        any = true;
        appendNumber(out, channel);
    };
    if (d == Dialect::Versioned) {
        for (uint32_t c = 0; c < 1024; c += 2) {
            uint64_t pair = 0;
            std::memcpy(&pair, at + 4 * c, sizeof pair);
            if (pair == 0) {
                continue;
            }
            for (uint32_t k = c; k < c + 2; ++k) {
                if (L::LoadI32(at + 4 * k) != 0) {
                    put(k);
                }
            }
        }
    } else {
        for (uint32_t w = 0; w < 512 / 32; ++w) {
            uint32_t bits = 0;
            std::memcpy(&bits, at + 4 * w, sizeof bits);
            for (; bits != 0; bits &= bits - 1) {
                put(32 * w + static_cast<uint32_t>(std::countr_zero(bits)));
            }
        }
    }
    if (any) {
        out.append(" ]");
    }
    return any;
}

const char* nameOf(const L::Words& w, int32_t value)
{
    for (uint8_t i = 0; i < w.count; ++i) {
        if (w.words[i].value == value) {
            return w.words[i].name;
        }
    }
    return nullptr;
}

void appendObjectRows(const LinkageRow* rows, std::size_t count, Dialect d, const uint8_t* record, std::string& out);

// One row as a member of o, written as the table's walker writes it.
void appendRow(const LinkageRow& r, Dialect d, const uint8_t* record, ObjectText& o, std::string& out)
{
    const Place& p = L::PlaceOf(r, d);
    if (p.member < 0) {
        return;
    }
    const bool wide = d == Dialect::Versioned;
    const bool flagged = p.flag < 0 || L::LoadSwitch(record + p.flag, wide);
    if (!(p.mode & L::WriteAlways) && !((p.mode & L::Write) && flagged)) {
        return;
    }
    const uint8_t* at = record + p.member;
    o.begin(r.key);
    switch (r.kind) {
    case L::LinkageKind::Integer: appendNumber(out, L::LoadI32(at)); break;
    case L::LinkageKind::Switch: out.append(L::LoadSwitch(at, wide) ? "true" : "false"); break;
    case L::LinkageKind::Mask:
        if (!appendChannels(at, d, out)) {
            if (!(p.mode & L::NullWhenEmpty)) {
                o.drop();
                return;
            }
            out.append("null");
        }
        break;
    case L::LinkageKind::Word: {
        const char* name = nameOf(*r.words, L::LoadI32(at));
        if (name != nullptr) {
            Json::appendQuoted(out, name, std::strlen(name));
        } else if (r.words->nullUnnamed) {
            out.append("null");
        } else {
            o.drop();
            return;
        }
        break;
    }
    case L::LinkageKind::Text:
        if (r.inner == nullptr) {
            const auto* text = reinterpret_cast<const char*>(at);
            Json::appendQuoted(out, text, strnlen(text, p.width));
            break;
        }
        [[fallthrough]];
    default: {
        // the lists and the text inside an object: through the tree
        Json::Value one(Json::objectValue);
        L::WriteRow(r, d, record, one);
        if (!one.isMember(r.key)) {
            o.drop();
            return;
        }
        Json::FastWriter::writeSpaced(one[r.key], out);
        break;
    }
    case L::LinkageKind::Object: appendObjectRows(r.rows, r.rowCount, d, at, out); break;
    case L::LinkageKind::Schedule:
        if (!wide) {
            Json::Value one(Json::objectValue);
            L::WriteRow(r, d, record, one);
            Json::FastWriter::writeSpaced(one[r.key], out);
            break;
        }
        appendVersionedWeek(reinterpret_cast<const AV_CFG_TimeSection*>(at), out);
        break;
    }
    o.done();
}

// The members of an object row: null when none is written.
void appendObjectRows(const LinkageRow* rows, std::size_t count, Dialect d, const uint8_t* record, std::string& out)
{
    const KeyOrder order = orderOf(rows, count, nullptr, 0);
    ObjectText o(out);
    for (std::size_t i = 0; i < order.count; ++i) {
        appendRow(rows[order.at[i]], d, record, o, out);
    }
    o.end("null");
}

// The linkage's rows and the members beside them, in key order.
const char* const kBeside[] = {"PtzLink", "TimeSection"};

const KeyOrder& linkageOrder()
{
    static const KeyOrder order = orderOf(L::kLinkageRows, L::kLinkageRowCount, kBeside, std::size(kBeside));
    return order;
}

bool appendLinkage(Dialect d, const uint8_t* record, const tagCFG_TIME_SECTION (*sections)[6], const char* empty,
                   std::string& out)
{
    const KeyOrder& order = linkageOrder();
    if (order.count != L::kLinkageRowCount + std::size(kBeside)) {
        return false;  // more rows than the order holds
    }
    ObjectText o(out);
    for (std::size_t i = 0; i < order.count; ++i) {
        const std::size_t at = order.at[i];
        if (at < L::kLinkageRowCount) {
            appendRow(L::kLinkageRows[at], d, record, o, out);
        } else if (at == L::kLinkageRowCount) {
            o.begin("PtzLink");
            if (L::AppendPtzLinkText(d, record, out)) {
                o.done();
            } else {
                o.drop();
            }
        } else if (sections != nullptr) {
            // the wrapper's sections; the full form has no such row
            o.begin("TimeSection");
            appendWeek(sections, out);
            o.done();
        }
    }
    o.end(empty);
    return true;
}

}  // namespace

bool AppendEventHandlerText(const tagCFG_ALARM_MSG_HANDLE& handler, const tagCFG_TIME_SECTION (*sections)[6],
                            std::string& out)
{
    // the builder makes the value an object even when nothing is written
    return appendLinkage(Dialect::Full, reinterpret_cast<const uint8_t*>(&handler), sections, "{  }", out);
}

bool AppendEventHandlerText(const tagAV_CFG_EventHandler& handler, std::string& out)
{
    // nothing written leaves the value null
    return appendLinkage(Dialect::Versioned, reinterpret_cast<const uint8_t*>(&handler), nullptr, "null", out);
}

}  // namespace ConfigSdk
