// The motorised lens of a video input: zoom ("VideoInZoom") and focus
// ("VideoInFocus"), up to 32 entries of one channel.
#include <algorithm>
#include <cstring>

#include "configsdk/Contract.h"
#include "configsdk/DeviceFamily.h"
#include "configsdk/PtzFamily.h"
#include "netsdk/include/qxconfigsdk_ptz.h"

namespace ConfigSdk {

namespace Json = NetSDK::Json;

namespace {

// Converts the zoom and focus sets of a video input. Both go through lensParse and lensPacket,
// which reach the set's entries and count through member pointers and call a reader or writer for
// each entry. The readers skip absent keys, and since lensParse zeroes the set first, a skipped
// member ends up as 0. Parsing cuts a long list to the set's room, whereas packing refuses a count
// above it; the channel is read but not written back.
void lensZoomEntry(const Json::Value& e, tagCFG_VIDEOIN_ZOOM_ENTRY& z)
{
    if (detail::Present(e["Speed"])) {
        z.nSpeed = e["Speed"].asInt();
    }
    if (detail::Present(e["DigitalZoom"])) {
        z.bDigitalZoom = e["DigitalZoom"].asBool() ? 1 : 0;
    }
    if (detail::Present(e["ZoomLimit"])) {
        z.nZoomLimit = e["ZoomLimit"].asInt();
    }
}

void lensFocusEntry(const Json::Value& e, tagCFG_VIDEOIN_FOCUS_ENTRY& f)
{
    // Pairs each key with the address of its member in this entry, so another integer setting
    // needs only one more row.
    const std::pair<const char*, int32_t*> members[] = {
        {"Mode", &f.nMode},
        {"Sensitivity", &f.nSensitivity},
        {"IRCorrection", &f.nIRCorrection},
        {"FocusLimit", &f.nFocusLimit},
    };
    for (const auto& [key, member] : members) {
        if (detail::Present(e[key])) {
            *member = e[key].asInt();
        }
    }
    const Json::Value& mode = e["FocusLimitSelectMode"];
    if (detail::Present(mode)) {
        const char* s = mode.asCString();
        // Exact words: "Manual" is 0, "Auto" is 1 and any other present word is 2. An absent key
        // leaves the 0 from the zeroed set, which reads the same as "Manual".
        f.emFocusLimitSelectMode = std::strcmp(s, "Manual") == 0 ? 0 : (std::strcmp(s, "Auto") == 0 ? 1 : 2);
    }
}

// The set is zeroed before the text is read. Root "result" read as an
// integer must be non-zero; "channel" is stored; a missing table fills the
// channel alone and writes no returned length.
template <typename Set, typename Entry, std::size_t N>
int lensParse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength,
              Entry (Set::*entries)[N], int32_t Set::*count, void (*read)(const Json::Value&, Entry&))
{
    // A refusal here leaves the caller's set untouched; a later one has already wiped it.
    if (text == nullptr || out == nullptr || outLength < sizeof(Set)) {
        return 0;
    }
    Set& set = *static_cast<Set*>(out);
    std::memset(&set, 0, sizeof set);
    Json::Value root;
    // ReadAnswer fills root, so it has to come first; the short circuit keeps "result" from being
    // looked up after a failed read.
    if (!ReadAnswer(text, root) || root["result"].asInt() == 0) {
        return 0;
    }
    // Stored ahead of the table tests, so that an answer without a table still hands back its
    // channel.
    if (detail::Present(root["channel"])) {
        set.nChannel = root["channel"].asInt();
    }
    const Json::Value& t = AnswerTable(root);
    if (t.isNull()) {
        return 1;
    }
    if (t.type() != Json::arrayValue) {
        return 0;
    }
    // A list of 40 with N = 32 stores 32 entries. An empty list succeeds with a count of 0 and the
    // full returned length.
    set.*count = static_cast<int32_t>(std::min<std::size_t>(t.size(), N));
    for (int i = 0; i < set.*count; ++i) {
        read(t[i], (set.*entries)[i]);
    }
    detail::SetReturned(returnedLength, sizeof set);
    return 1;
}

// A count above the set's room is refused; a count of 0, or input short of
// one set, writes "null". The text must leave two bytes of the buffer free;
// the buffer is not cleared.
template <typename Set, typename Entry, std::size_t N>
int lensPacket(const void* in, unsigned int inLength, char* out, unsigned int outLength, Entry (Set::*entries)[N],
               int32_t Set::*count, void (*write)(const Entry&, Json::Value&))
{
    if (in == nullptr || out == nullptr || outLength == 0) {
        return 0;
    }
    Json::Value doc;
    if (inLength >= sizeof(Set)) {
        const Set& set = *static_cast<const Set*>(in);
        // A count of 33 fails where 32 is written, so entries are not dropped silently on the way
        // out. A negative count passes this test, runs no loop and ends like a count of 0.
        if (set.*count > static_cast<int32_t>(N)) {
            return 0;
        }
        for (int i = 0; i < set.*count; ++i) {
            write((set.*entries)[i], doc[i]);
        }
    }
    return WriteText(doc, out, outLength - 1, Output::Kept);
}

void writeZoomEntry(const tagCFG_VIDEOIN_ZOOM_ENTRY& z, Json::Value& e)
{
    // A negative speed or zoom limit means the key is left out; 0 is a value and is written. This
    // does not survive a round trip: -1 writes no key, and parsing that text gives 0.
    if (z.nSpeed >= 0) {
        e["Speed"] = z.nSpeed;
    }
    e["DigitalZoom"] = z.bDigitalZoom != 0;
    if (z.nZoomLimit >= 0) {
        e["ZoomLimit"] = z.nZoomLimit;
    }
}

void writeFocusEntry(const tagCFG_VIDEOIN_FOCUS_ENTRY& f, Json::Value& e)
{
    e["Mode"] = f.nMode;
    e["Sensitivity"] = f.nSensitivity;
    e["IRCorrection"] = f.nIRCorrection;
    // A mode other than 0 or 1, such as the 2 stored for an unknown word, leaves the key out, so
    // an unknown word is not sent back as a different mode.
    if (f.emFocusLimitSelectMode == 0) {
        e["FocusLimitSelectMode"] = "Manual";
    } else if (f.emFocusLimitSelectMode == 1) {
        e["FocusLimitSelectMode"] = "Auto";
    }
    e["FocusLimit"] = f.nFocusLimit;
}

}  // namespace

int VideoInZoomParse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    // The 32 must equal the array size in the set's type, or the member pointer does not match the
    // parameter.
    return lensParse<tagCFG_VIDEOIN_ZOOM_SET, tagCFG_VIDEOIN_ZOOM_ENTRY, 32>(
        text, out, outLength, returnedLength, &tagCFG_VIDEOIN_ZOOM_SET::stVideoInZoom,
        &tagCFG_VIDEOIN_ZOOM_SET::nVideoInZoomNum, lensZoomEntry);
}

int VideoInZoomPacket(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    return lensPacket<tagCFG_VIDEOIN_ZOOM_SET, tagCFG_VIDEOIN_ZOOM_ENTRY, 32>(
        in, inLength, out, outLength, &tagCFG_VIDEOIN_ZOOM_SET::stVideoInZoom,
        &tagCFG_VIDEOIN_ZOOM_SET::nVideoInZoomNum, writeZoomEntry);
}

int VideoInFocusParse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    // Same path as the zoom entry, with the focus set's members and lensFocusEntry.
    return lensParse<tagCFG_VIDEOIN_FOCUS_SET, tagCFG_VIDEOIN_FOCUS_ENTRY, 32>(
        text, out, outLength, returnedLength, &tagCFG_VIDEOIN_FOCUS_SET::stVideoInFocus,
        &tagCFG_VIDEOIN_FOCUS_SET::nVideoInFocusNum, lensFocusEntry);
}

int VideoInFocusPacket(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    return lensPacket<tagCFG_VIDEOIN_FOCUS_SET, tagCFG_VIDEOIN_FOCUS_ENTRY, 32>(
        in, inLength, out, outLength, &tagCFG_VIDEOIN_FOCUS_SET::stVideoInFocus,
        &tagCFG_VIDEOIN_FOCUS_SET::nVideoInFocusNum, writeFocusEntry);
}

}  // namespace ConfigSdk
