// Picture in picture (per split mode the big pictures and the small pictures
// laid over them) and the encryption of each stream of a channel. Neither
// record holds its lists: the caller allocates them and gives their address
// and capacity at every level, and nothing is written past a capacity.
#include <strings.h>

#include "configsdk/Contract.h"
#include "configsdk/DisplayFamily.h"
#include "configsdk/FieldKit.h"
#include "configsdk/JsonHelpers.h"

namespace ConfigSdk {

namespace {

using namespace detail;

// The encryption's names; a value is its position.
const char* const szAlgoType[] = {"AES"};
// The order fixes the stored values: readStream saves the index of the matching name, so "CBC" is
// 1, and Encode_Encrypt_Packet indexes with it. The bound 4 is written out in both places and has
// to change together with this table.
const char* const szAlgoMode[] = {"ECB", "CBC", "CFB", "OFB"};

// Channel and Audio keep the value already in the caller's record when their key is absent,
// whereas the position is reset on each read.
void readSmallPic(const Json::Value& v, tagCFG_PICINPIC_SMALLPIC& p)
{
    ReadText(v["DeviceID"], p.szDeviceID, sizeof p.szDeviceID);
    if (Present(v, "Channel")) p.nChannel = v["Channel"].asInt();
    if (Present(v, "Audio")) p.bAudio = v["Audio"].asBool();
    const Json::Value& position = v["Position"];
    // Reset first, so that a Position that is missing or does not have exactly four elements
    // cannot leave the rectangle of an earlier read in place.
    p.stPosition = tagCFG_RECT{};
    if (position.type() == Json::arrayValue && position.size() == 4) {
        p.stPosition = {position[0].asInt(), position[1].asInt(), position[2].asInt(), position[3].asInt()};
    }
}

// The caller must have set nMaxSmallPic and pstSmallPics in the window beforehand; they are read
// here and not changed. Enable and Channel keep their old value when absent.
void readWindow(const Json::Value& v, tagCFG_PICINPIC_WINDOW& w)
{
    if (Present(v, "Enable")) w.bEnable = v["Enable"].asBool();
    if (Present(v, "Channel")) w.nChannel = v["Channel"].asInt();
    ReadText(v["DeviceID"], w.szDeviceID, sizeof w.szDeviceID);
    const Json::Value& small = v["SmallPic"];
    // Anything but an array counts as no small pictures. Five entries with room for three give a
    // count of 3, and the last two are dropped.
    const uint32_t n = static_cast<uint32_t>(
        Capped(small.type() == Json::arrayValue ? small.size() : 0, static_cast<int64_t>(w.nMaxSmallPic)));
    // The count is stored even when the window has no list, so a count above zero next to a null
    // pstSmallPics means that nothing was written.
    w.nRetSmallPic = n;
    for (uint32_t l = 0; w.pstSmallPics != nullptr && l < w.nRetSmallPic; ++l) {
        readSmallPic(small[static_cast<Json::ArrayIndex>(l)], w.pstSmallPics[l]);
    }
}

// Each member of the object is one split mode: its name gives the mode and its array the windows.
// On false the record is untouched, and Encode_PicInPic_Parse leaves it out of the returned
// length.
bool ParsePicInPic(const Json::Value& v, tagCFG_PICINPIC_INFO& info)
{
    if (info.nMaxSplit == 0 || info.pstSplits == nullptr || v.type() != Json::objectValue) {
        return false;
    }
    const Json::Value::Members names = v.getMemberNames();
    // Bounding the names visited also bounds nRetSplit, since a name takes at most one slot. The
    // index below therefore stays within pstSplits.
    const std::size_t n = std::min<std::size_t>(names.size(), info.nMaxSplit);
    // The count is set here, never added to a caller's leftover: added to, a
    // second read into the same record counted past the list's capacity and a
    // caller walking the count ran off its list.
    info.nRetSplit = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // "Extend" is no split mode: it holds the records after the first, which
        // Encode_PicInPic_Parse reads itself.
        if (strcasecmp(names[i].c_str(), "Extend") == 0) {
            continue;
        }
        // nRetSplit is both the count and the next free slot, so skipping "Extend" leaves no gap
        // in the list.
        tagCFG_PICINPIC_SPLIT& split = info.pstSplits[info.nRetSplit++];
        ConvertSplitModeToInt(names[i].c_str(), split.emSplitMode);
        const Json::Value& windows = v[names[i]];
        split.nRetWindow = static_cast<uint32_t>(
            Capped(windows.type() == Json::arrayValue ? windows.size() : 0, static_cast<int64_t>(split.nMaxWindow)));
        if (split.pstWindows == nullptr) {
            continue;  // counted, nothing written
        }
        for (uint32_t k = 0; k < split.nRetWindow; ++k) {
            readWindow(windows[static_cast<Json::ArrayIndex>(k)], split.pstWindows[k]);
        }
    }
    return true;
}

// A record without splits is valid and leaves v as it was. On false, v keeps whatever was built
// before the refusal.
bool PacketPicInPic(const tagCFG_PICINPIC_INFO& info, Json::Value& v)
{
    if (info.nRetSplit == 0) {
        return true;
    }
    if (info.nMaxSplit == 0 || info.pstSplits == nullptr) {
        return false;
    }
    // Never beyond the list's capacity: a count above it read past the caller's list.
    const uint32_t splits = std::min(info.nRetSplit, info.nMaxSplit);
    for (uint32_t i = 0; i < splits; ++i) {
        const tagCFG_PICINPIC_SPLIT& split = info.pstSplits[i];
        std::string name;
        ConvertSplitModeToString(split.emSplitMode, name);
        // The mode's name becomes the member's key, so a mode without a name has nowhere to be
        // stored.
        if (name.empty() || split.pstWindows == nullptr || split.nMaxWindow == 0) {
            return false;
        }
        Json::Value& windows = v[name];
        // Assigning an array first makes a split without windows come out as an empty list instead
        // of null.
        windows = Json::Value(Json::arrayValue);
        for (uint32_t k = 0; k < std::min(split.nRetWindow, split.nMaxWindow); ++k) {
            const tagCFG_PICINPIC_WINDOW& w = split.pstWindows[k];
            Json::Value& e = windows[static_cast<Json::ArrayIndex>(k)];
            e["Enable"] = w.bEnable != 0;
            e["Channel"] = w.nChannel;
            e["DeviceID"] = TextOf(w.szDeviceID, sizeof w.szDeviceID);
            // A list with room is required even when nRetSmallPic is 0; a window without one ends
            // the whole record here.
            if (w.pstSmallPics == nullptr || w.nMaxSmallPic == 0) {
                return false;
            }
            Json::Value& small = e["SmallPic"];
            small = Json::Value(Json::arrayValue);
            for (uint32_t l = 0; l < std::min(w.nRetSmallPic, w.nMaxSmallPic); ++l) {
                const tagCFG_PICINPIC_SMALLPIC& p = w.pstSmallPics[l];
                Json::Value& s = small[static_cast<Json::ArrayIndex>(l)];
                s["Channel"] = p.nChannel;
                s["DeviceID"] = TextOf(p.szDeviceID, sizeof p.szDeviceID);
                s["Audio"] = p.bAudio != 0;
                // Filling indices 0 to 3 turns the new member into an array of exactly four, the
                // only size readSmallPic accepts.
                Json::Value& position = s["Position"];
                position[0] = p.stPosition.left;
                position[1] = p.stPosition.top;
                position[2] = p.stPosition.right;
                position[3] = p.stPosition.bottom;
            }
        }
    }
    return true;
}

// Enable flag, type, mode and length are assigned on each call, so a key missing from the answer
// does not leave an old value in them.
void readStream(const Json::Value& v, tagCFG_ENCODE_ENCRYPT_STREAM& s)
{
    s.bEncryptEnable = v["EncryptEnable"].asBool();
    const bool aes = v["Type"].isString() && std::strcmp(v["Type"].asCString(), szAlgoType[0]) == 0;
    // 0 stands for AES and 1 for everything else, a missing or non-string Type included.
    s.emType = aes ? 0 : 1;
    // The sentinel is set first and replaced only on a match: "CFB" ends as 2, while an unlisted
    // or absent mode stays unknown.
    s.emMode = kEncryptModeUnknown;
    for (int32_t m = 0; m < 4; ++m) {
        if (v["Mode"].isString() && std::strcmp(v["Mode"].asCString(), szAlgoMode[m]) == 0) {
            s.emMode = m;
        }
    }
    // Only the low 16 bits are kept: 65552 would be stored as 16.
    s.nLength = static_cast<uint16_t>(v["Length"].asUInt());
    GetJsonTime(v["Time"], s.stTime);
    // For any other type szKey is not written and keeps what the caller's record held.
    if (aes) {
        ReadText(v["Key"], s.szKey, sizeof s.szKey);
    }
}

// The streams of a channel from the table (an array): entry by entry until
// the next is null, at most the caller's room.
bool ParseEncryptParse(const Json::Value& table, tagCFG_ENCODE_ENCRYPT_CHN_INFO* info)
{
    if (table.type() != Json::arrayValue) {
        return false;
    }
    // An empty array also ends here, because reading index 0 of a const array without elements
    // yields null. No streams is a success with a count of 0.
    if (info->pstStreams == nullptr || table[0].isNull()) {
        info->nRetStream = 0;
        return true;
    }
    uint8_t filled = 0;
    for (uint8_t i = 0; i < info->nMaxStream && i < table.size(); ++i) {
        readStream(table[static_cast<Json::ArrayIndex>(i)], info->pstStreams[i]);
        filled = static_cast<uint8_t>(i + 1);
        // Looking one past the last entry is harmless on a const value: it yields null and adds
        // nothing. With two entries and room for four, the second pass sets filled to 2 and stops
        // here.
        if (table[static_cast<Json::ArrayIndex>(i + 1)].isNull()) {
            break;
        }
    }
    info->nRetStream = filled;
    return true;
}

}  // namespace

int Encode_PicInPic_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    if (text == nullptr || *text == '\0' || out == nullptr || outLength < sizeof(tagCFG_PICINPIC_INFO)) {
        return 0;
    }
    // Set before the answer is read, so an unreadable or refused answer reports 0 bytes. The
    // argument check above returns without touching it.
    SetReturned(returnedLength, 0);
    Json::Value root;
    if (!ReadAnswer(text, root) || !ResultTrue(root)) {
        return 0;
    }
    auto* infos = static_cast<tagCFG_PICINPIC_INFO*>(out);
    const Json::Value& table = AnswerTable(root);
    if (table.type() != Json::objectValue) {
        return 1;
    }
    uint64_t filled = 0;
    if (ParsePicInPic(table, infos[0])) {
        filled += sizeof(tagCFG_PICINPIC_INFO);
    }
    const Json::Value& extend = table["Extend"];
    // The first record belongs to the table itself. The length check above guarantees at least
    // one, so the subtraction cannot wrap; a buffer of three records leaves room for 2.
    const std::size_t room = outLength / sizeof(tagCFG_PICINPIC_INFO) - 1;
    const std::size_t n = std::min<std::size_t>(extend.type() == Json::arrayValue ? extend.size() : 0, room);
    for (std::size_t i = 0; i < n; ++i) {
        // Entry i goes to infos[i + 1] whatever became of the entries before it, and that record's
        // lists must be prepared by the caller just like the first one's.
        if (ParsePicInPic(extend[static_cast<Json::ArrayIndex>(i)], infos[i + 1])) {
            filled += sizeof(tagCFG_PICINPIC_INFO);
        }
    }
    SetReturned(returnedLength, filled);
    return 1;
}

int Encode_PicInPic_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    if (in == nullptr || out == nullptr || outLength == 0 || inLength < sizeof(tagCFG_PICINPIC_INFO)) {
        return 0;
    }
    const auto* infos = static_cast<const tagCFG_PICINPIC_INFO*>(in);
    Json::Value doc(Json::objectValue);
    PacketPicInPic(infos[0], doc);
    // A trailing part of a record is ignored by the division: input of two and a half records
    // gives 1 more.
    const std::size_t more = inLength / sizeof(tagCFG_PICINPIC_INFO) - 1;
    for (std::size_t i = 0; i < more; ++i) {
        Json::Value& e = doc["Extend"][static_cast<Json::ArrayIndex>(i)];
        // Made an object before packing, so a record without splits still holds its place in
        // "Extend" as an empty object.
        e = Json::Value(Json::objectValue);
        PacketPicInPic(infos[i + 1], e);
    }
    return WriteText(doc, out, outLength, Output::Kept);
}

int Encode_Encrypt_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    if (text == nullptr || out == nullptr || outLength < sizeof(tagCFG_ENCODE_ENCRYPT_CHN_INFO)) {
        return 0;
    }
    Json::Value root;
    if (!ReadAnswer(text, root)) {
        return 0;
    }
    // "result" is not looked at: an error answer carries no table and fails
    // on that.
    auto* info = static_cast<tagCFG_ENCODE_ENCRYPT_CHN_INFO*>(out);
    // Written before the table is checked, so the channel number changes even when the call then
    // fails.
    info->nChannelID = AnswerParam(root, "channel").asInt();
    const Json::Value& table = AnswerTable(root);
    if (table.isNull()) {
        return 0;
    }
    // A table that is present but not an array still returns 1, with returnedLength left as it
    // was.
    if (ParseEncryptParse(table, info)) {
        SetReturned(returnedLength, sizeof(tagCFG_ENCODE_ENCRYPT_CHN_INFO));
    }
    return 1;
}

int Encode_Encrypt_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    if (in == nullptr || out == nullptr || outLength == 0 || inLength < sizeof(tagCFG_ENCODE_ENCRYPT_CHN_INFO)) {
        return 0;
    }
    const auto* info = static_cast<const tagCFG_ENCODE_ENCRYPT_CHN_INFO*>(in);
    // A missing list is accepted only with a capacity of 0, which writes an empty array.
    if (info->pstStreams == nullptr && info->nMaxStream != 0) {
        return 0;
    }
    Json::Value doc(Json::arrayValue);
    // The capacity is walked, not nRetStream, so every slot up to nMaxStream must hold a stream
    // meant to be written.
    for (uint8_t i = 0; i < info->nMaxStream; ++i) {
        const tagCFG_ENCODE_ENCRYPT_STREAM& s = info->pstStreams[i];
        Json::Value& v = doc[static_cast<Json::ArrayIndex>(i)];
        v["EncryptEnable"] = s.bEncryptEnable != 0;
        // Other types have no name here and are left out; readStream turns a missing Type back
        // into 1.
        if (s.emType == 0) {
            v["Type"] = szAlgoType[0];
        }
        // A mode outside the table (the sentinel of an unknown word included)
        // indexes nothing and is left out.
        if (s.emMode >= 0 && s.emMode < 4) {
            v["Mode"] = szAlgoMode[s.emMode];
        }
        v["Length"] = static_cast<uint32_t>(s.nLength);
        SetJsonTime(v["Time"], s.stTime);
        v["Key"] = TextOf(s.szKey, sizeof s.szKey);
    }
    return WriteText(doc, out, outLength);
}

}  // namespace ConfigSdk
