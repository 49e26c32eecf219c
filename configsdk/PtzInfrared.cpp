// Boards and buses attached to a device: infrared remote-control boards and
// their templates, and the CAN bus filters whose PID lists live in the
// caller's arrays.
#include <algorithm>
#include <cstring>

#include "configsdk/Contract.h"
#include "configsdk/DeviceFamily.h"
#include "configsdk/PtzFamily.h"
#include "netsdk/include/qxconfigsdk_ptz.h"

namespace ConfigSdk {

namespace Json = NetSDK::Json;

// Converts infrared boards, their key templates and CAN filters between JSON and structures. The
// two infrared sets share infraredParse and infraredPacket, which reach a set's count and its 16
// slots through member pointers and call a reader or writer for each item. An infrared set is
// zeroed before it is filled, while a CAN set must arrive prepared, since its capacities and PID
// array pointers steer the parse. The infrared category travels as a word in JSON and as 0 for
// "DVR" or 1 for "TV" in the structures; any other number is written as an empty word.
const char* ConvertInfraredCategory(unsigned int category)
{
    return category == 0 ? "DVR" : (category == 1 ? "TV" : "");
}

namespace {

// The match is exact, so "tv" gives 0. Any word other than "TV" therefore comes back from
// ConvertInfraredCategory as "DVR".
int32_t infraredCategory(const Json::Value& v)
{
    return std::strcmp(v.asCString(), "TV") == 0 ? 1 : 0;
}

// A list of 20 with a cap of 16 gives 16. Anything that is no array gives 0, so the callers' loops
// do not run and need no type test of their own.
int tableCount(const Json::Value& t, int cap)
{
    return t.type() == Json::arrayValue ? static_cast<int>(std::min<Json::ArrayIndex>(t.size(), cap)) : 0;
}

// Members are assigned without asking whether their key is there, unlike in the CAN reader. Key
// slots past nKeyNum are not touched and hold the zeros infraredParse put there.
void readTemplate(const Json::Value& e, tagCFG_INFRARED_TEMPLATE& m)
{
    m.nID = e["ID"].asUInt();
    detail::Text(e["Name"], m.szName);
    m.emCategory = infraredCategory(e["Category"]);
    const Json::Value& keys = e["Keys"];
    m.nKeyNum = tableCount(keys, 128);
    for (int k = 0; k < m.nKeyNum; ++k) {
        detail::Text(keys[k]["Name"], m.stuKeys[k].szName);
        detail::Text(keys[k]["Text"], m.stuKeys[k].szText);
    }
}

void readBoard(const Json::Value& e, tagCFG_INFRARED_BOARD& b)
{
    b.nID = e["ID"].asUInt();
    detail::Text(e["Name"], b.szName);
    b.emCategory = infraredCategory(e["Category"]);
    b.nCommPort = e["CommPort"].asUInt();
    b.nTemplateID = e["TemplateID"].asUInt();
}

void writeTemplate(const tagCFG_INFRARED_TEMPLATE& m, Json::Value& e)
{
    e["ID"] = m.nID;
    e["Name"] = detail::Str(m.szName);
    // The cast turns a negative category into a large number, which lands in the empty-word case.
    e["Category"] = ConvertInfraredCategory(static_cast<unsigned>(m.emCategory));
    // The cap keeps a count above 128 from running past stuKeys. With no keys the "Keys" member is
    // not created at all.
    for (int k = 0; k < detail::Capped(m.nKeyNum, 128); ++k) {
        e["Keys"][k]["Name"] = detail::Str(m.stuKeys[k].szName);
        e["Keys"][k]["Text"] = detail::Str(m.stuKeys[k].szText);
    }
}

void writeBoard(const tagCFG_INFRARED_BOARD& b, Json::Value& e)
{
    e["ID"] = b.nID;
    e["Name"] = detail::Str(b.szName);
    e["Category"] = ConvertInfraredCategory(static_cast<unsigned>(b.emCategory));
    e["CommPort"] = static_cast<int32_t>(b.nCommPort);
    e["TemplateID"] = b.nTemplateID;
}

// Set and Item are deduced from the member pointers. The 16 is part of the array's type, so a set
// with a different number of slots does not compile until the limits here are changed with it.
template <typename Set, typename Item>
int infraredParse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength,
                  int32_t Set::*count, Item (Set::*items)[16], void (*read)(const Json::Value&, Item&))
{
    // These refusals, empty text among them, leave the caller's set as it was; the ones after the
    // memset leave it zeroed.
    if (text == nullptr || *text == '\0' || out == nullptr || outLength < sizeof(Set)) {
        return 0;
    }
    Set& set = *static_cast<Set*>(out);
    std::memset(&set, 0, sizeof set);
    Json::Value root;
    if (!ReadAnswer(text, root) || !detail::ResultTrue(root)) {
        return 0;
    }
    const Json::Value& t = AnswerTable(root);
    // A table that is no array gives a count of 0 and still succeeds with the full returned
    // length, so callers must look at the count.
    set.*count = tableCount(t, 16);
    for (int i = 0; i < set.*count; ++i) {
        read(t[i], (set.*items)[i]);
    }
    detail::SetReturned(returnedLength, sizeof set);
    return 1;
}

// Counts above the set's room write the room; input short of one set is
// refused. The text buffer is not cleared.
template <typename Set, typename Item>
int infraredPacket(const void* in, unsigned int inLength, char* out, unsigned int outLength, int32_t Set::*count,
                   Item (Set::*items)[16], void (*write)(const Item&, Json::Value&))
{
    if (in == nullptr || out == nullptr || outLength == 0 || inLength < sizeof(Set)) {
        return 0;
    }
    const Set& set = *static_cast<const Set*>(in);
    Json::Value doc;
    // With a count of 0 doc is never indexed and stays a JSON null.
    for (int i = 0; i < detail::Capped(set.*count, 16); ++i) {
        write((set.*items)[i], doc[i]);
    }
    return WriteText(doc, out, outLength, Output::Kept);
}

}  // namespace

int InfraredBoardTemplateParse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    return infraredParse(text, out, outLength, returnedLength, &tagCFG_INFRARED_TEMPLATE_SET::nTemplateNum,
                         &tagCFG_INFRARED_TEMPLATE_SET::stuTemplates, readTemplate);
}

int InfraredBoardTemplatePacket(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    return infraredPacket(in, inLength, out, outLength, &tagCFG_INFRARED_TEMPLATE_SET::nTemplateNum,
                          &tagCFG_INFRARED_TEMPLATE_SET::stuTemplates, writeTemplate);
}

int InfraredBoardParse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    return infraredParse(text, out, outLength, returnedLength, &tagCFG_INFRARED_BOARD_SET::nBoardNum,
                         &tagCFG_INFRARED_BOARD_SET::stuBoards, readBoard);
}

int InfraredBoardPacket(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    return infraredPacket(in, inLength, out, outLength, &tagCFG_INFRARED_BOARD_SET::nBoardNum,
                          &tagCFG_INFRARED_BOARD_SET::stuBoards, writeBoard);
}

// Nothing is cleared: the caller's capacities and PID arrays stay. An entry
// in the range to fill that has no PID array ends the call with 0.
int CAN_Filter_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    Json::Value root;
    if (!detail::OpenFixed(text, out, outLength, sizeof(tagCFG_CAN_FILTER_SET), root)) {
        return 0;
    }
    const Json::Value& t = AnswerTable(root);
    // A null table is a success that changes nothing, told apart by a returned length of 0; any
    // other table that is no array fails.
    if (t.isNull()) {
        detail::SetReturned(returnedLength, 0);
        return 1;
    }
    if (t.type() != Json::arrayValue) {
        return 0;
    }
    auto& set = *static_cast<tagCFG_CAN_FILTER_SET*>(out);
    // Reports how many filters the answer holds, not how many are stored, so a caller can see that
    // its room was too small.
    set.nRetFilter = static_cast<int32_t>(std::min<Json::ArrayIndex>(t.size(), 0x7fffffff));
    // With nMaxFilter 4 and 6 elements, nRetFilter is 6 and 4 entries are filled. An nMaxFilter of
    // 20 is cut to the 16 slots of the set.
    const int n = std::min(detail::Capped(set.nMaxFilter, 16), set.nRetFilter);
    for (int i = 0; i < n; ++i) {
        const Json::Value& e = t[i];
        tagCFG_CAN_FILTER_ENTRY& f = set.stuFilters[i];
        // Tested before this entry is changed, but nRetFilter and the entries before it have
        // already been written when the call ends here.
        if (f.pnPID == nullptr) {
            detail::SetReturned(returnedLength, 0);
            return 0;
        }
        if (detail::Present(e["ResponseTimeout"])) {
            f.nResponseTimeout = e["ResponseTimeout"].asInt();
        }
        if (detail::Present(e["RequestTimeout"])) {
            f.nRequestTimeout = e["RequestTimeout"].asInt();
        }
        const Json::Value& pid = e["Filter"]["PID"];
        if (pid.type() == Json::arrayValue) {
            // Follows the same rule as nRetFilter: 10 PIDs with nMaxPID 8 report 10 and store 8. A
            // negative capacity counts as 0, and without a PID array the old count and values
            // stay.
            f.nRetPIDNum = static_cast<int32_t>(std::min<Json::ArrayIndex>(pid.size(), 0x7fffffff));
            const int k = std::min(f.nRetPIDNum, f.nMaxPID < 0 ? 0 : f.nMaxPID);
            for (int j = 0; j < k; ++j) {
                f.pnPID[j] = pid[j].asInt();
            }
        }
        // An absent policy keeps the caller's value, while a present but unknown word stores 0.
        // The words are matched with their case.
        const Json::Value& policy = e["Filter"]["Policy"];
        if (detail::Present(policy)) {
            char word[32];
            detail::Text(policy, word);
            f.emPolicy = std::strcmp(word, "White") == 0 ? 2
                         : std::strcmp(word, "Black") == 0 ? 3
                         : std::strcmp(word, "None") == 0 ? 1
                                                           : 0;
        }
    }
    detail::SetReturned(returnedLength, sizeof set);
    return 1;
}

int CAN_Filter_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    if (in == nullptr || out == nullptr || outLength == 0 || inLength < sizeof(tagCFG_CAN_FILTER_SET)) {
        return 0;
    }
    // Clearing comes before the entries are checked, so a refusal over a missing PID array leaves
    // an empty text in the buffer.
    std::memset(out, 0, outLength);
    const auto& set = *static_cast<const tagCFG_CAN_FILTER_SET*>(in);
    Json::Value doc;
    // The number written follows nMaxFilter, not nRetFilter: with nMaxFilter 4 four filters are
    // written whatever nRetFilter says. A caller must set the capacity to the number it wants
    // sent.
    for (int i = 0; i < detail::Capped(set.nMaxFilter, 16); ++i) {
        const tagCFG_CAN_FILTER_ENTRY& f = set.stuFilters[i];
        // One filter without a PID array refuses the whole packet, even if earlier ones were
        // complete.
        if (f.pnPID == nullptr) {
            return 0;
        }
        Json::Value& e = doc[i];
        e["ResponseTimeout"] = f.nResponseTimeout;
        e["RequestTimeout"] = f.nRequestTimeout;
        // Here too the capacity is the count, so pnPID must hold nMaxPID values. With 0 or less no
        // "PID" member is created.
        for (int j = 0; j < f.nMaxPID; ++j) {
            e["Filter"]["PID"][j] = f.pnPID[j];
        }
        const int32_t p = f.emPolicy;
        // The inverse of the words in CAN_Filter_Parse: 1 is "None", 2 "White", 3 "Black". Any
        // other number is written as a JSON null.
        e["Filter"]["Policy"] = p == 3 ? Json::Value("Black")
                                : p == 2 ? Json::Value("White")
                                : p == 1 ? Json::Value("None")
                                         : Json::Value();
    }
    return WriteText(doc, out, outLength);
}

}  // namespace ConfigSdk
