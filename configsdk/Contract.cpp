#include "configsdk/Contract.h"

#include "configsdk/AlarmLinkage.h"
#include "configsdk/AnalyseRules.h"
#include "configsdk/ConfigTable.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace ConfigSdk {

namespace Json = NetSDK::Json;

bool ReadAnswer(const char* text, Json::Value& root)
{
    if (text == nullptr) {
        return false;
    }
    Json::Reader reader;
    return reader.parse(text, text + std::strlen(text), root, false);
}

int WriteText(const Json::Value& value, char* out, unsigned int outLength, Output rule)
{
    if (out == nullptr) {
        return 0;
    }
    if (rule == Output::Cleared) {
        std::memset(out, 0, outLength);
    }
    Json::FastWriter writer;
    const std::string text = writer.write(value);
    if (text.size() >= outLength) {
        return 0;
    }
    std::memcpy(out, text.c_str(), text.size() + 1);
    return 1;
}

namespace {

int32_t sizeWord(const void* p)
{
    int32_t v = 0;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void setReturned(const Descriptor& d, unsigned int* returnedLength, uint64_t bytes)
{
    if (returnedLength != nullptr && !d.keepReturnedLength) {
        *returnedLength = static_cast<unsigned int>(bytes);
    }
}

void readRecord(const Descriptor& d, RecordParser parse, const Json::Value& in, uint8_t* record)
{
    if (parse != nullptr) {
        parse(in, record);
    } else {
        detail::ParseRows(d.rows, d.rowCount, in, record);
        if (d.readMore != nullptr) {
            d.readMore(in, record);
        }
    }
}

// The members of the records written as text straight from the records
// (the linkage, and the members of a single value) beside the tree of their
// other members, and put in their places when the tree is written.
struct Splices {
    struct Item {
        std::size_t index;  // the record (entry) in the document
        const char* key;
        std::size_t length;  // of the key
        std::size_t from;
        std::size_t to;
    };
    std::string text;
    std::vector<Item> items;
};

bool keyBefore(const char* a, std::size_t aLength, const char* b, std::size_t bLength)
{
    const int c = std::memcmp(a, b, std::min(aLength, bLength));
    return c < 0 || (c == 0 && aLength < bLength);
}

// The buffers of one packet, kept by the thread from one packet to the next
// so that their room is not asked for again each time; a packet made while
// another is under way (by a record writer) takes fresh ones.
class Scratch {
public:
    Scratch() : text(std::move(kept().text)), splices(std::move(kept().splices))
    {
        text.clear();
        splices.text.clear();
        splices.items.clear();
    }
    ~Scratch()
    {
        kept().text = std::move(text);
        kept().splices = std::move(splices);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    std::string text;
    Splices splices;

private:
    struct Kept {
        std::string text;
        Splices splices;
    };
    static Kept& kept()
    {
        thread_local Kept k;
        return k;
    }
};

// A row's text into s: true when it is written there (or writes nothing);
// false for a row the tree writes.
bool spliceRow(const detail::Row& r, const uint8_t* record, std::size_t index, Splices& s, bool& written)
{
    written = false;
    const std::size_t from = s.text.size();
    if (r.kind == detail::Kind::Linkage) {
        if (r.flags & detail::ClassicForm) {
            return false;
        }
        const uint8_t* at = record + r.offset;
        bool done = false;
        if (r.flags & detail::VersionedForm) {
            done = AppendEventHandlerText(*reinterpret_cast<const tagAV_CFG_EventHandler*>(at), s.text);
        } else {
            const auto* sections =
                r.count == 0 ? nullptr : reinterpret_cast<const tagCFG_TIME_SECTION(*)[6]>(record + r.count);
            done = AppendEventHandlerText(*reinterpret_cast<const tagCFG_ALARM_MSG_HANDLE*>(at), sections, s.text);
        }
        if (!done) {
            return false;
        }
    } else {
        switch (detail::AppendRowText(r, record, s.text)) {
        case detail::RowText::Tree: return false;
        case detail::RowText::None: return true;
        case detail::RowText::Written: break;
        }
    }
    s.items.push_back(Splices::Item{index, r.key, std::strlen(r.key), from, s.text.size()});
    written = true;
    return true;
}

// A hook's members into s.
class HookMembers final : public TextMembers {
public:
    HookMembers(Splices& s, std::size_t index) : m_s(s), m_index(index), m_items(s.items.size()), m_text(s.text.size())
    {
    }
    std::string& begin(const char* key) override
    {
        m_key = key;
        m_from = m_s.text.size();
        return m_s.text;
    }
    void end() override
    {
        m_s.items.push_back(Splices::Item{m_index, m_key, std::strlen(m_key), m_from, m_s.text.size()});
    }
    bool any() const { return m_s.items.size() != m_items; }
    void takeBack()
    {
        m_s.items.resize(m_items);
        m_s.text.resize(m_text);
    }

private:
    Splices& m_s;
    std::size_t m_index;
    std::size_t m_items;
    std::size_t m_text;
    const char* m_key = "";
    std::size_t m_from = 0;
};

// The rows of one record (entry) into out and s.
void writeRows(const Descriptor& d, const uint8_t* record, Json::Value& out, std::size_t index, Splices* s)
{
    const std::size_t items = s != nullptr ? s->items.size() : 0;
    const std::size_t text = s != nullptr ? s->text.size() : 0;
    for (std::size_t i = 0; i < d.rowCount; ++i) {
        const detail::Row& r = d.rows[i];
        bool written = false;
        if (s != nullptr && spliceRow(r, record, index, *s, written)) {
            // the member the tree would have held makes the record an object
            if (written && out.type() != Json::objectValue) {
                out = Json::Value(Json::objectValue);
            }
            continue;
        }
        detail::PacketRows(&r, 1, record, out);
    }
    if (d.writeMore != nullptr) {
        bool given = false;
        if (s != nullptr && d.writeMoreText != nullptr) {
            HookMembers hook(*s, index);
            given = d.writeMoreText(record, hook);
            if (!given) {
                hook.takeBack();
            } else if (hook.any() && out.type() != Json::objectValue) {
                out = Json::Value(Json::objectValue);
            }
        }
        if (!given) {
            d.writeMore(record, out);
        }
    }
    if (s == nullptr || s->items.size() == items) {
        return;
    }
    // The record's spliced members in key order; they must be apart from one
    // another and from the tree's.
    const auto first = s->items.begin() + static_cast<std::ptrdiff_t>(items);
    std::sort(first, s->items.end(), [](const Splices::Item& a, const Splices::Item& b) {
        return keyBefore(a.key, a.length, b.key, b.length);
    });
    bool apart = out.type() == Json::objectValue;
    for (auto it = first; apart && it != s->items.end(); ++it) {
        apart = (it == first || keyBefore((it - 1)->key, (it - 1)->length, it->key, it->length)) &&
                (out.size() == 0 || !out.isMember(it->key));
    }
    if (!apart) {
        // a member written twice, or a spliced one the rest of the record
        // touched: all through the tree
        s->items.resize(items);
        s->text.resize(text);
        out = Json::Value();
        writeRows(d, record, out, index, nullptr);
    }
}

void writeRecord(const Descriptor& d, RecordWriter write, const uint8_t* record, Json::Value& out, std::size_t index,
                 Splices* s)
{
    if (write != nullptr) {
        write(record, out);
    } else if (d.form == Form::Entries) {
        // the entries counted, within the record's room; none: the value stays null
        const EntryList& e = d.entries;
        int32_t n = 0;
        std::memcpy(&n, record + e.countAt, sizeof n);
        n = std::clamp<int32_t>(n, 0, static_cast<int32_t>(e.capacity));
        for (int32_t i = 0; i < n; ++i) {
            const uint8_t* entry = record + e.offset + static_cast<std::size_t>(i) * e.stride;
            writeRows(d, entry, out[static_cast<Json::ArrayIndex>(i)], static_cast<std::size_t>(i), s);
        }
    } else {
        writeRows(d, record, out, index, s);
    }
}

// An object of the tree with the spliced members of its record (in key
// order), all in the order of their keys.
void writeSplicedObject(const Json::Value& v, const Splices& s, std::size_t first, std::size_t last,
                        std::string& out)
{
    out.append("{ ");
    bool separate = false;
    std::size_t next = first;
    auto put = [&](const char* key, std::size_t length) {
        out.append(separate ? ", " : "");
        separate = true;
        Json::appendQuoted(out, key, length);
        out.append(" : ");
    };
    if (v.size() != 0) {
        const auto end = v.end();
        for (auto it = v.begin(); it != end; ++it) {
            const char* nameEnd = nullptr;
            const char* name = it.memberName(&nameEnd);
            const auto length = static_cast<std::size_t>(nameEnd - name);
            for (; next < last && keyBefore(s.items[next].key, s.items[next].length, name, length); ++next) {
                put(s.items[next].key, s.items[next].length);
                out.append(s.text, s.items[next].from, s.items[next].to - s.items[next].from);
            }
            put(name, length);
            Json::FastWriter::writeSpaced(*it, out);
        }
    }
    for (; next < last; ++next) {
        put(s.items[next].key, s.items[next].length);
        out.append(s.text, s.items[next].from, s.items[next].to - s.items[next].from);
    }
    out.append(" }");
}

// The document in the fast writer's form, the spliced members in their
// records (the records are the root, or the elements of a root array).
void writeDocument(const Json::Value& root, const Splices& s, std::string& out)
{
    if (s.items.empty()) {
        Json::FastWriter::writeSpaced(root, out);
        return;
    }
    std::size_t item = 0;
    auto writeElement = [&](const Json::Value& v, std::size_t index) {
        const std::size_t first = item;
        while (item < s.items.size() && s.items[item].index == index) {
            ++item;
        }
        if (item != first) {
            writeSplicedObject(v, s, first, item, out);
        } else {
            Json::FastWriter::writeSpaced(v, out);
        }
    };
    if (root.type() != Json::arrayValue) {
        writeElement(root, 0);
        return;
    }
    // as the fast writer: elements never written are null
    out.append("[ ");
    Json::ArrayIndex next = 0;
    for (auto it = root.begin(); it != root.end(); ++it) {
        const Json::ArrayIndex index = it.index();
        for (; next < index; ++next) {
            out.append(next == 0 ? "null" : ", null");
        }
        if (next != 0) {
            out.append(", ");
        }
        writeElement(*it, index);
        next = index + 1;
    }
    out.append(" ]");
}

// False for a descriptor whose entries leave the record.
bool entriesWithin(const Descriptor& d)
{
    const EntryList& e = d.entries;
    return d.form != Form::Entries ||
           (uint64_t{e.countAt} + 4 <= d.size && e.offset + uint64_t{e.capacity} * e.stride <= d.size);
}

// A table that is missing or of the wrong type.
int missingTable(const Descriptor& d, Missing outcome, unsigned int* returnedLength)
{
    switch (outcome) {
    case Missing::Succeeds: setReturned(d, returnedLength, 0); return 1;
    case Missing::FailsZeroLength: setReturned(d, returnedLength, 0); return 0;
    case Missing::Passes: return 1;
    case Missing::Fails:
    case Missing::ReadAsRecord: break;
    }
    return 0;
}

// A working record of the full declaration, taken once per call: one heap
// block (the linkage records run to half a megabyte), never on the stack.
std::unique_ptr<uint8_t[]> workingBlock(const Descriptor& d)
{
    return std::make_unique_for_overwrite<uint8_t[]>(d.size);
}

int parseVersioned(const Descriptor& d, RecordParser parse, const Json::Value& table, uint8_t* out,
                   unsigned int outLength, unsigned int* returnedLength)
{
    const uint32_t stride = static_cast<uint32_t>(sizeWord(out));
    if (table.isNull()) {
        if (d.nullTableFails && d.nullTableKeepsLength) {
            return 0;
        }
        setReturned(d, returnedLength, 0);
        return d.nullTableFails ? 0 : 1;
    }
    std::size_t count = 0;
    if (table.type() == Json::objectValue) {
        count = 1;
    } else if (table.type() == Json::arrayValue) {
        count = std::min<std::size_t>(table.size(), outLength / stride);
    } else {
        return 0;
    }
    const std::unique_ptr<uint8_t[]> work = workingBlock(d);
    for (std::size_t i = 0; i < count; ++i) {
        const Json::Value& entry = table.type() == Json::arrayValue ? table[static_cast<Json::ArrayIndex>(i)] : table;
        const uint64_t at = static_cast<uint64_t>(i) * stride;
        const uint64_t room = std::min<uint64_t>(stride, outLength - at);
        if (parse != nullptr) {
            // A reader of unknown reach gets the whole record fresh.
            std::memset(work.get(), 0, d.size);
            ParamCopy::Prepare(*d.layout, work.get());
            if (!parse(entry, work.get())) {
                continue;
            }
        } else {
            // Only what the copy carries into this entry is cleared, and only
            // the rows that reach it are read.
            const uint64_t reach = ParamCopy::Clear(*d.layout, work.get(), out + at, room);
            for (std::size_t r = 0; r < d.rowCount; ++r) {
                if (d.rows[r].offset < reach) {
                    detail::ParseRows(d.rows + r, 1, entry, work.get());
                }
            }
        }
        ParamCopy::Copy(*d.layout, work.get(), d.size, out + at, room);
    }
    if (d.objectFullSize && table.type() == Json::objectValue) {
        // The full size past the caller's buffer would have a caller counting
        // records by it read beyond its buffer.
        setReturned(d, returnedLength, std::min<uint64_t>(d.size, outLength));
        return 1;
    }
    setReturned(d, returnedLength, static_cast<uint64_t>(count) * stride);
    return 1;
}

bool replyAccepted(const Descriptor& d, const Json::Value& root)
{
    if (!d.checkResult) {
        return true;
    }
    const bool object = root.type() == Json::objectValue;
    switch (d.reply) {
    case Reply::True: break;
    case Reply::TrueOrAbsent: {
        if (!object || !root.isMember("result")) {
            return true;
        }
        const Json::Value& result = root["result"];
        return result.isNull() || EqualNoCase(result.asString().c_str(), "true");
    }
    case Reply::TrueInEnvelope:
        if (!object || !(root.isMember("params") || root.isMember("result"))) {
            return true;
        }
        break;
    case Reply::TrueOrNull:
        if (!object || root["result"].isNull()) {
            return true;
        }
        break;
    case Reply::TrueOrMissing:
        if (!object || !root.isMember("result")) {
            return true;
        }
        break;
    }
    return object && root["result"].asBool();
}

// The table of the answer for the forms read from "params"."table" (the root
// itself for an answer without its envelope where the reply rule says so).
const Json::Value& tableOf(const Descriptor& d, const Json::Value& root)
{
    static const Json::Value kNull;
    if (root.type() != Json::objectValue) {
        return d.checkResult && d.reply == Reply::TrueInEnvelope ? root : kNull;
    }
    if (d.checkResult && d.reply == Reply::TrueInEnvelope && !root.isMember("params") && !root.isMember("result")) {
        return root;
    }
    const Json::Value& params = AnswerParams(root);
    return params.type() == Json::objectValue ? params[d.envelopeMember != nullptr ? d.envelopeMember : "table"]
                                              : kNull;
}

// An error answer without the data that the family reads.
bool bareError(const Descriptor& d, const Json::Value& root, const Json::Value& data)
{
    return d.refuseBareError && data.isNull() && root.type() == Json::objectValue && !root["result"].isNull() &&
           !root["result"].asBool();
}

int parseSingle(const Descriptor& d, RecordParser parse, const Json::Value& root, uint8_t* out, unsigned int outLength,
                unsigned int* returnedLength)
{
    const Json::Value& table = tableOf(d, root);
    if (bareError(d, root, table)) {
        return 0;
    }
    const Missing outcome = d.nullTableFails ? Missing::FailsZeroLength : d.missing;
    if (table.isNull() && outcome != Missing::ReadAsRecord) {
        return missingTable(d, outcome, returnedLength);
    }
    if (d.form == Form::Single) {
        if (!table.isNull() && ((d.objectOnly && table.type() != Json::objectValue) ||
                                (d.arrayOnly && table.type() != Json::arrayValue))) {
            return missingTable(d, d.wrongType, returnedLength);
        }
        if (d.clearBeforeRead) {
            std::memset(out, 0, outLength);
        }
        readRecord(d, parse, table, out);
    } else {
        if (table.type() != Json::arrayValue) {
            return missingTable(d, table.isNull() ? outcome : d.wrongType, returnedLength);
        }
        const EntryList& e = d.entries;
        const auto n = static_cast<int32_t>(std::min<Json::ArrayIndex>(table.size(), e.capacity));
        std::memcpy(out + e.countAt, &n, sizeof n);
        for (int32_t i = 0; i < n; ++i) {
            readRecord(d, parse, table[static_cast<Json::ArrayIndex>(i)],
                       out + e.offset + static_cast<std::size_t>(i) * e.stride);
        }
    }
    if (d.read != nullptr) {
        d.read(root, out);
    }
    setReturned(d, returnedLength, d.size);
    return 1;
}

int parseCore(const Descriptor& d, RecordParser parse, const char* text, void* outPtr, unsigned int outLength,
              unsigned int* returnedLength)
{
    auto* out = static_cast<uint8_t*>(outPtr);
    if (text == nullptr || (d.refuseEmpty && *text == '\0') || out == nullptr ||
        (parse == nullptr && d.rows == nullptr) || d.size == 0) {
        return 0;
    }
    if (d.form == Form::VersionedTable) {
        if (d.layout == nullptr || outLength < 4) {
            return 0;
        }
        const int32_t callerSize = sizeWord(out);
        if (callerSize < 1 || static_cast<uint32_t>(callerSize) > outLength) {
            return 0;
        }
    } else if (outLength < d.size || (d.exactLength && outLength != d.size)) {
        return 0;
    }
    if (!entriesWithin(d)) {
        return 0;
    }
    if (d.clear && d.form != Form::VersionedTable) {
        std::memset(out, 0, outLength);
    }
    Json::Value root;
    if (!ReadAnswer(text, root)) {
        return 0;
    }
    if (d.opened != nullptr) {
        d.opened(root, out);
    }
    if (!replyAccepted(d, root)) {
        return 0;
    }
    if (d.form == Form::Single || d.form == Form::Entries) {
        return parseSingle(d, parse, root, out, outLength, returnedLength);
    }
    const Json::Value& params = AnswerParams(root);
    switch (d.form) {
    case Form::VersionedTable:
        if (bareError(d, root, params["table"])) {
            return 0;
        }
        return parseVersioned(d, parse, params["table"], out, outLength, returnedLength);
    case Form::Capability:
    case Form::NamedObject: {
        const Json::Value& data = d.form == Form::Capability ? params["caps"] : root[d.member];
        if (bareError(d, root, data)) {
            return 0;
        }
        std::vector<uint8_t> work(d.size, 0);
        readRecord(d, parse, data, work.data());
        std::memcpy(out, work.data(), d.size);
        setReturned(d, returnedLength, d.size);
        return 1;
    }
    case Form::ChannelTable:
    case Form::FixedTable:
    case Form::Single:
    case Form::Entries: break;
    }
    const Json::Value& table = params["table"];
    if (bareError(d, root, table)) {
        return 0;
    }
    if (table.isNull()) {
        setReturned(d, returnedLength, 0);
        return d.nullTableFails ? 0 : 1;
    }
    const std::size_t room = outLength / d.size;
    auto setChannel = [&](uint8_t* record, int32_t channel) {
        if (d.channelOffset >= 0 && static_cast<uint32_t>(d.channelOffset) + 4 <= d.size) {
            std::memcpy(record + d.channelOffset, &channel, sizeof channel);
        }
    };
    std::size_t count = 0;
    if (d.form == Form::ChannelTable && root["channel"].asInt() >= 0) {
        // An array answered for one channel is read from its first entry: read
        // as one object it gave no member, an empty configuration reported as
        // success (a device that answers one channel with its whole table).
        readRecord(d, parse, table.type() == Json::arrayValue ? table[0] : table, out);
        setChannel(out, root["channel"].asInt());
        count = 1;
    } else if (table.type() == Json::arrayValue) {
        count = std::min<std::size_t>(table.size(), room);
        for (std::size_t i = 0; i < count; ++i) {
            uint8_t* record = out + i * d.size;
            readRecord(d, parse, table[static_cast<Json::ArrayIndex>(i)], record);
            if (d.form == Form::ChannelTable) {
                setChannel(record, static_cast<int32_t>(i));
            }
        }
    } else if (d.form == Form::ChannelTable) {
        return 0;  // all channels need an array
    } else if (table.type() == Json::objectValue) {
        readRecord(d, parse, table, out);
        count = 1;
    }
    setReturned(d, returnedLength, static_cast<uint64_t>(count) * d.size);
    return 1;
}

int packetCore(const Descriptor& d, RecordWriter write, const void* inPtr, unsigned int inLength, char* out,
               unsigned int outLength)
{
    const auto* in = static_cast<const uint8_t*>(inPtr);
    if (in == nullptr || out == nullptr || outLength == 0 || (write == nullptr && d.rows == nullptr) ||
        d.size == 0 || !entriesWithin(d)) {
        return 0;
    }
    uint32_t stride = d.size;
    if (d.layout != nullptr) {
        if (inLength < 4) {
            return 0;
        }
        const int32_t callerSize = sizeWord(in);
        if (callerSize < 1) {
            return 0;
        }
        stride = static_cast<uint32_t>(callerSize);
    }
    if (inLength < stride) {
        // No whole record: no text. "null" reported as success would be
        // stored over the device's configuration for the caller's failure.
        return 0;
    }
    if (d.packetOutput == Output::Cleared) {
        std::memset(out, 0, outLength);
    }
    std::size_t count = inLength / stride;
    const bool array = d.shape == PacketShape::AlwaysArray || (d.shape == PacketShape::ObjectOrArray && count > 1) ||
                       (d.shape == PacketShape::ObjectWhenExact && inLength != stride);
    if (!array) {
        count = 1;
    }
    Json::Value value = array ? Json::Value(Json::arrayValue) : Json::Value();
    std::unique_ptr<uint8_t[]> work;
    if (d.layout != nullptr) {
        // Made fresh once; after each record only what its copy carried is
        // cleared again.
        work = workingBlock(d);
        std::memset(work.get(), 0, d.size);
        ParamCopy::Prepare(*d.layout, work.get());
    }
    // (entries of several records nest a level deeper: those keep the tree)
    Scratch scratch;
    Splices& splices = scratch.splices;
    Splices* s = write == nullptr && !(d.form == Form::Entries && array) ? &splices : nullptr;
    for (std::size_t i = 0; i < count; ++i) {
        const uint8_t* record = in + i * stride;
        Json::Value& into = array ? value[static_cast<Json::ArrayIndex>(i)] : value;
        if (d.layout != nullptr) {
            ParamCopy::Copy(*d.layout, record, stride, work.get(), d.size);
            writeRecord(d, write, work.get(), into, i, s);
            ParamCopy::Clear(*d.layout, work.get(), record, stride);
        } else {
            writeRecord(d, write, record, into, i, s);
        }
    }
    std::string& text = scratch.text;
    writeDocument(value, splices, text);
    text.push_back('\n');
    if (text.size() >= outLength) {
        return 0;
    }
    std::memcpy(out, text.c_str(), text.size() + 1);
    return 1;
}

}  // namespace

int ParseWith(const Descriptor& d, RecordParser parse, const char* text, void* out, unsigned int outLength,
              unsigned int* returnedLength)
{
    if (parse == nullptr) {
        return 0;
    }
    return parseCore(d, parse, text, out, outLength, returnedLength);
}

int ParseRecords(const Descriptor& d, const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    return parseCore(d, nullptr, text, out, outLength, returnedLength);
}

int PacketWith(const Descriptor& d, RecordWriter write, const void* in, unsigned int inLength, char* out,
               unsigned int outLength)
{
    if (write == nullptr) {
        return 0;
    }
    return packetCore(d, write, in, inLength, out, outLength);
}

int PacketRecords(const Descriptor& d, const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    return packetCore(d, nullptr, in, inLength, out, outLength);
}

}  // namespace ConfigSdk
