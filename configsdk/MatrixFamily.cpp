// The matrices a decoder drives: analog matrices on a serial line with their
// protocols and input channels, lower-level matrices whose outputs show split
// layouts, and composite channels; and the serial line attributes, shared
// with the PTZ decoders.
// Packets write only the text and its zero: the rest of the caller's text
// buffer is left as it was.
#include "configsdk/Contract.h"
#include "configsdk/DisplayFamily.h"
#include "configsdk/FieldKit.h"
#include "configsdk/JsonHelpers.h"
#include "configsdk/SerialAttribute.h"

namespace ConfigSdk {

namespace {

using namespace detail;

// These four limits cap counts in both directions and so bound the index into the fixed arrays of
// the lower-matrix and compose records; none may exceed the length of its array.
constexpr int kLowerMatrices = 16;
constexpr int kLowerOutputs = 32;
constexpr int kLowerInputs = 64;
constexpr int kComposeChannels = 256;


template <typename T, std::size_t N, typename V>
uint8_t positionOf(const T (&table)[N], const V& value)
{
    for (std::size_t i = 0; i < N; ++i) {
        if (table[i] == value) {
            return static_cast<uint8_t>(i);
        }
    }
    return 0;
}

std::string splitName(int32_t mode)
{
    std::string text;
    ConvertSplitModeToString(mode, text);
    return text;
}

// A value that is not a string is passed on as empty text, since asCString needs a string. mode
// starts at 1, which is the result whenever the converter leaves it alone.
int32_t splitMode(const Json::Value& v)
{
    tagCFG_SPLITMODE mode = 1;
    ConvertSplitModeToInt(v.isString() ? v.asCString() : "", mode);
    return mode;
}

// Entry check shared by the protocol and compose parsers: the text must be non-empty, out must
// hold at least one record of size bytes, and the answer must parse before its result is looked
// at. It does not clear out, so fields that a parser leaves alone keep the caller's bytes.
bool beginMatrixParse(const char* text, void* out, unsigned int outLength, std::size_t size, Json::Value& root)
{
    if (text == nullptr || *text == '\0' || out == nullptr || outLength < size) {
        return false;
    }
    return ReadAnswer(text, root) && ResultTrue(root);
}

void readInput(const Json::Value& v, tagCFG_ANALOGMATRIX_INPUT_ITEM& in)
{
    ReadText(v["Name"], in.szName, sizeof in.szName);
    ReadText(v["ControlID"], in.szControlID, sizeof in.szControlID);
    in.bActive = v["Active"].asInt() != 0;
    // "VGA" is the only format the table names; another word is kept as
    // unknown and left out when written back (read as 0 it would be written
    // back as "VGA" over the device's own format).
    in.emFormat = v["Format"].isString() && std::strcmp(v["Format"].asCString(), "VGA") == 0 ? 0 : kInputFormatUnknown;
}

// Reads one member of the table, whose key is the matrix ID. The record is in and out at once: the
// caller sets pstuInputs and nMaxInputs beforehand, and both are left as they are here. An absent
// CommPort or an empty input list also leaves its fields alone, nRetInputs included.
void readAnalogMatrix(const std::string& id, const Json::Value& v, tagCFG_ANALOGMATRIX_ITEM& m)
{
    CopyName(id, m.szID, sizeof m.szID);
    ReadText(v["Name"], m.szName, sizeof m.szName);
    ReadText(v["Model"], m.szModel, sizeof m.szModel);
    ReadText(v["UserName"], m.szUserName, sizeof m.szUserName);
    ReadText(v["PassWord"], m.szPassword, sizeof m.szPassword);
    ReadText(v["Protocol"], m.szProtocol, sizeof m.szProtocol);
    m.nInputChannel = v["InputChannelCount"].asInt();
    m.nOutputChannel = v["OutputChannelCount"].asInt();
    if (v.isMember("CommPort")) {
        const Json::Value& port = v["CommPort"];
        m.nPort = port["PortIndex"].asInt();
        m.nAddress = port["Address"].asInt();
        if (port.type() == Json::objectValue && port.isMember("Attribute")) {
            ParseCommAttr(port["Attribute"], m.stuComm);
        }
    }
    const Json::Value& inputs = v["InputChannelSource"];
    if (inputs.type() == Json::arrayValue && inputs.size() > 0) {
        // The count is limited by the caller's capacity: 10 inputs against an nMaxInputs of 4 give
        // 4. It is stored even when pstuInputs is null, in which case the loop reads no input.
        m.nRetInputs = Capped(inputs.size(), m.nMaxInputs);
        for (int32_t j = 0; m.pstuInputs != nullptr && j < m.nRetInputs; ++j) {
            const Json::Value& e = inputs[static_cast<Json::ArrayIndex>(j)];
            // A null element leaves its slot untouched but still uses up the index, so the later
            // inputs keep their positions.
            if (!e.isNull()) {
                readInput(e, m.pstuInputs[j]);
            }
        }
    }
}

void writeAnalogMatrix(const tagCFG_ANALOGMATRIX_ITEM& m, Json::Value& v)
{
    v["Name"] = TextOf(m.szName, sizeof m.szName);
    v["Model"] = TextOf(m.szModel, sizeof m.szModel);
    v["UserName"] = TextOf(m.szUserName, sizeof m.szUserName);
    v["PassWord"] = TextOf(m.szPassword, sizeof m.szPassword);
    v["InputChannelCount"] = m.nInputChannel;
    v["OutputChannelCount"] = m.nOutputChannel;
    v["Protocol"] = TextOf(m.szProtocol, sizeof m.szProtocol);
    Json::Value& port = v["CommPort"];
    port["PortIndex"] = m.nPort;
    port["Address"] = m.nAddress;
    PacketCommAttr(m.stuComm, port["Attribute"]);
    if (m.pstuInputs == nullptr) {
        return;
    }
    // The loop covers nMaxInputs, not nRetInputs, so the caller must have filled that many
    // entries: 8 slots write 8 elements even if 3 came from the last parse. A negative count
    // writes none.
    for (int32_t j = 0; j < std::max(m.nMaxInputs, 0); ++j) {
        const tagCFG_ANALOGMATRIX_INPUT_ITEM& in = m.pstuInputs[j];
        Json::Value& e = v["InputChannelSource"][static_cast<Json::ArrayIndex>(j)];
        e["Name"] = TextOf(in.szName, sizeof in.szName);
        e["ControlID"] = TextOf(in.szControlID, sizeof in.szControlID);
        e["Active"] = in.bActive != 0;
        if (in.emFormat == 0) {
            e["Format"] = "VGA";
        }
    }
}

}  // namespace

// Members of the table become consecutive records, as many as fit. The buffer is not cleared,
// because each record brings in the pstuInputs and nMaxInputs that readAnalogMatrix needs; set
// them in every record before the call.
int AnalogMatrixParse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    if (text == nullptr || *text == '\0' || out == nullptr || outLength < sizeof(tagCFG_ANALOGMATRIX_ITEM)) {
        return 0;
    }
    // Set before the answer is read, so a refused answer reports 0 bytes and not a stale length.
    // Bad arguments return earlier and leave it alone.
    SetReturned(returnedLength, 0);
    Json::Value root;
    if (!ReadAnswer(text, root) || !ResultTrue(root)) {
        return 0;
    }
    const Json::Value& table = AnswerTable(root);
    // A table that is not an object counts as success with no records, and the length stays 0.
    if (table.type() != Json::objectValue) {
        return 1;
    }
    const Json::Value::Members names = table.getMemberNames();
    // With 5 matrices and room for 3 records, the first 3 names in getMemberNames order are read;
    // that need not be their order in the text.
    const std::size_t count = std::min(names.size(), outLength / sizeof(tagCFG_ANALOGMATRIX_ITEM));
    auto* items = static_cast<tagCFG_ANALOGMATRIX_ITEM*>(out);
    for (std::size_t k = 0; k < count; ++k) {
        readAnalogMatrix(names[k], table[names[k]], items[k]);
    }
    SetReturned(returnedLength, count * sizeof(tagCFG_ANALOGMATRIX_ITEM));
    return 1;
}

int AnalogMatrixPacket(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    if (in == nullptr || out == nullptr || outLength == 0 || inLength < sizeof(tagCFG_ANALOGMATRIX_ITEM)) {
        return 0;
    }
    const auto* items = static_cast<const tagCFG_ANALOGMATRIX_ITEM*>(in);
    Json::Value doc(Json::objectValue);
    for (std::size_t k = 0; k < inLength / sizeof(tagCFG_ANALOGMATRIX_ITEM); ++k) {
        // The ID is the member name, so records should have distinct IDs: a second record with the
        // same one writes into the first one's object.
        writeAnalogMatrix(items[k], doc[TextOf(items[k].szID, sizeof items[k].szID)]);
    }
    return WriteText(doc, out, outLength, Output::Kept);
}

int AnalogMatrixProtocolParse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    Json::Value root;
    if (!beginMatrixParse(text, out, outLength, sizeof(tagCFG_MATRIX_PROTOCOL_ITEM), root)) {
        return 0;
    }
    const Json::Value& table = AnswerTable(root);
    // A table that is not an object gives an empty name list, which ends in success with a
    // returned length of 0.
    const Json::Value::Members names =
        table.type() == Json::objectValue ? table.getMemberNames() : Json::Value::Members();
    const std::size_t count = std::min(names.size(), outLength / sizeof(tagCFG_MATRIX_PROTOCOL_ITEM));
    auto* items = static_cast<tagCFG_MATRIX_PROTOCOL_ITEM*>(out);
    for (std::size_t k = 0; k < count; ++k) {
        CopyName(names[k], items[k].szName, sizeof items[k].szName);
        ReadText(table[names[k]]["Protocol"], items[k].szProtocol, sizeof items[k].szProtocol);
    }
    SetReturned(returnedLength, count * sizeof(tagCFG_MATRIX_PROTOCOL_ITEM));
    return 1;
}

int AnalogMatrixProtocolPacket(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    if (in == nullptr || out == nullptr || outLength == 0 || inLength < sizeof(tagCFG_MATRIX_PROTOCOL_ITEM)) {
        return 0;
    }
    const auto* items = static_cast<const tagCFG_MATRIX_PROTOCOL_ITEM*>(in);
    // Starting as an object makes a call in which all names are empty write an empty object
    // instead of null.
    Json::Value doc(Json::objectValue);
    for (std::size_t k = 0; k < inLength / sizeof(tagCFG_MATRIX_PROTOCOL_ITEM); ++k) {
        const std::string name = TextOf(items[k].szName, sizeof items[k].szName);
        // A record without a name has no key to go under and is skipped; of two with the same
        // name, the later protocol wins.
        if (!name.empty()) {
            doc[name]["Protocol"] = TextOf(items[k].szProtocol, sizeof items[k].szProtocol);
        }
    }
    return WriteText(doc, out, outLength, Output::Kept);
}

int LowerMatrixParse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    if (text == nullptr || *text == '\0' || out == nullptr || outLength < sizeof(tagCFG_LOWERMATRIX_SETTING)) {
        return 0;
    }
    auto* s = static_cast<tagCFG_LOWERMATRIX_SETTING*>(out);
    // Clears the record before the answer is read, so a refused answer leaves zeros, and so do the
    // slots past each count.
    std::memset(s, 0, sizeof *s);
    Json::Value root;
    if (!ReadAnswer(text, root) || !ResultTrue(root)) {
        return 0;
    }
    const Json::Value& table = AnswerTable(root);
    // The table nests arrays: matrices, then their outputs, then an object per output. A level
    // that is not an array counts as empty.
    s->nMatrixCount = Capped(table.type() == Json::arrayValue ? table.size() : 0, kLowerMatrices);
    for (int32_t b = 0; b < s->nMatrixCount; ++b) {
        const Json::Value& matrix = table[static_cast<Json::ArrayIndex>(b)];
        tagCFG_LOWERMATRIX_ITEM& item = s->stuMatrixes[b];
        item.nOutputCount = Capped(matrix.type() == Json::arrayValue ? matrix.size() : 0, kLowerOutputs);
        for (int32_t i = 0; i < item.nOutputCount; ++i) {
            const Json::Value& o = matrix[static_cast<Json::ArrayIndex>(i)];
            tagCFG_LOWERMATRIX_OUTPUT_ITEM& output = item.stuOutputs[i];
            ReadText(o["Name"], output.szName, sizeof output.szName);
            output.emSplitMode = splitMode(o["Mode"]);
            const Json::Value& inputs = o["In"];
            output.nInputCount = Capped(inputs.type() == Json::arrayValue ? inputs.size() : 0, kLowerInputs);
            for (int32_t k = 0; k < output.nInputCount; ++k) {
                output.nInputs[k] = inputs[static_cast<Json::ArrayIndex>(k)].asInt();
            }
        }
    }
    SetReturned(returnedLength, sizeof(tagCFG_LOWERMATRIX_SETTING));
    return 1;
}

int LowerMatrixPacket(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    if (in == nullptr || out == nullptr || outLength == 0 || inLength < sizeof(tagCFG_LOWERMATRIX_SETTING)) {
        return 0;
    }
    const auto* s = static_cast<const tagCFG_LOWERMATRIX_SETTING*>(in);
    // Stays null when there are no matrices; otherwise the first index below makes it an array.
    Json::Value doc;
    for (int32_t b = 0; b < Capped(s->nMatrixCount, kLowerMatrices); ++b) {
        const tagCFG_LOWERMATRIX_ITEM& item = s->stuMatrixes[b];
        Json::Value& matrix = doc[static_cast<Json::ArrayIndex>(b)];
        // Makes a matrix without outputs an empty array; the lookup by index alone would leave
        // null.
        matrix = Json::Value(Json::arrayValue);
        for (int32_t i = 0; i < Capped(item.nOutputCount, kLowerOutputs); ++i) {
            const tagCFG_LOWERMATRIX_OUTPUT_ITEM& output = item.stuOutputs[i];
            Json::Value& o = matrix[static_cast<Json::ArrayIndex>(i)];
            o["Name"] = TextOf(output.szName, sizeof output.szName);
            o["Mode"] = splitName(output.emSplitMode);
            // The lookup already creates the member, so an output without inputs carries a null
            // In, which LowerMatrixParse reads as a count of 0.
            Json::Value& inputs = o["In"];
            for (int32_t k = 0; k < Capped(output.nInputCount, kLowerInputs); ++k) {
                inputs[static_cast<Json::ArrayIndex>(k)] = output.nInputs[k];
            }
        }
    }
    return WriteText(doc, out, outLength, Output::Kept);
}

int ComposeChannelParse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    Json::Value root;
    if (!beginMatrixParse(text, out, outLength, sizeof(tagCFG_COMPOSE_SETTING), root)) {
        return 0;
    }
    auto* s = static_cast<tagCFG_COMPOSE_SETTING*>(out);
    const Json::Value& table = AnswerTable(root);
    s->emSplitMode = splitMode(table["Split"]);
    const Json::Value& channels = table["ChannelCombination"];
    // Other values than an array give a count of 0, and 300 channels are cut to 256. Combination
    // entries past the count keep the caller's bytes, since the record is not cleared.
    s->nChannelCount = Capped(channels.type() == Json::arrayValue ? channels.size() : 0, kComposeChannels);
    for (int32_t i = 0; i < s->nChannelCount; ++i) {
        s->nChannelCombination[i] = channels[static_cast<Json::ArrayIndex>(i)].asInt();
    }
    SetReturned(returnedLength, sizeof(tagCFG_COMPOSE_SETTING));
    return 1;
}

int ComposeChannelPacket(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    if (in == nullptr || out == nullptr || outLength == 0 || inLength < sizeof(tagCFG_COMPOSE_SETTING)) {
        return 0;
    }
    const auto* s = static_cast<const tagCFG_COMPOSE_SETTING*>(in);
    Json::Value doc(Json::objectValue);
    doc["Split"] = splitName(s->emSplitMode);
    // No channel, no "ChannelCombination".
    for (int32_t i = 0; i < Capped(s->nChannelCount, kComposeChannels); ++i) {
        doc["ChannelCombination"][static_cast<Json::ArrayIndex>(i)] = s->nChannelCombination[i];
    }
    return WriteText(doc, out, outLength, Output::Kept);
}

}  // namespace ConfigSdk
