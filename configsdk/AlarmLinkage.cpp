/*
 * Converts alarm linkage records to and from JSON in two dialects, full and classic. The field
 * work is left to the detail linkage helpers, which get the record as raw bytes plus the dialect.
 * Around the full form, the event handler functions add a week of time sections, 7 days by 6, kept
 * under "TimeSection" in the same JSON object as the linkage fields.
 */
#include "configsdk/AlarmLinkage.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "configsdk/AlarmLinkageTable.h"
#include "configsdk/ConfigTable.h"
#include "configsdk/FieldKit.h"
#include "configsdk/JsonHelpers.h"
#include "netsdk/requests/ConfigFixWalker.h"

namespace ConfigSdk {

namespace Json = NetSDK::Json;
using H = tagCFG_ALARM_MSG_HANDLE;

namespace {

// A slot that is not a string is skipped and keeps what the array already held, so callers need to
// have it cleared beforehand.
void readSections(const Json::Value& json, tagCFG_TIME_SECTION (&sections)[7][6])
{
    const Json::Value& week = json["TimeSection"];
    if (week.isNull()) {
        return;
    }
    for (Json::ArrayIndex d = 0; d < 7; ++d) {
        const Json::Value& day = week[d];
        for (Json::ArrayIndex s = 0; s < 6; ++s) {
            const Json::Value& text = day[s];
            if (text.type() == Json::stringValue) {
                const char* t = text.asCString();
                // The usual text form is tried first; GetTimeSection runs only when that reader
                // returns false.
                if (!detail::ReadUsualSection(t, sections[d][s])) {
                    GetTimeSection(t, sections[d][s]);
                }
            }
        }
    }
}

}  // namespace

// --- full form

int ParseF6StrtoEventHandle(const Json::Value& json, H* out)
{
    if (out == nullptr) {
        return 0;
    }
    detail::ReadLinkage(detail::Dialect::Full, json, reinterpret_cast<uint8_t*>(out));
    return 1;
}

int BuildEventHandletoF6Str(const H* in, Json::Value& json)
{
    if (in == nullptr) {
        return 0;
    }
    // An existing object is kept with its members. PacketEventHandler relies on this, since it
    // stores "TimeSection" before calling here.
    if (json.type() != Json::objectValue) {
        json = Json::Value(Json::objectValue);
    }
    detail::WriteRows(detail::Dialect::Full, reinterpret_cast<const uint8_t*>(in), json);
    detail::WritePtzLinks(detail::Dialect::Full, reinterpret_cast<const uint8_t*>(in), json);
    return 1;
}

int ParseEventHandler(const Json::Value& json, H& handler, tagCFG_TIME_SECTION (&sections)[7][6])
{
    // Clearing comes before reading because absent time sections are not written. Both arguments
    // are references, so sizeof covers the whole record and all 42 sections.
    std::memset(&handler, 0, sizeof handler);
    std::memset(sections, 0, sizeof sections);
    return ParseClearedEventHandler(json, handler, sections);
}

// Does no clearing itself: the caller must pass a handler and sections that are already zeroed.
int ParseClearedEventHandler(const Json::Value& json, H& handler, tagCFG_TIME_SECTION (&sections)[7][6])
{
    readSections(json, sections);
    return ParseF6StrtoEventHandle(json, &handler);
}

int PacketEventHandler(const H& handler, const tagCFG_TIME_SECTION (&sections)[7][6], Json::Value& json)
{
    Json::Value& week = json["TimeSection"];
    // Starting from an empty array drops any earlier week; then all 42 slots are visited, whether
    // or not a section is in use.
    week = Json::Value(Json::arrayValue);
    for (Json::ArrayIndex d = 0; d < 7; ++d) {
        Json::Value& day = week[d];
        for (Json::ArrayIndex s = 0; s < 6; ++s) {
            Json::Value& text = day[s];
            if (!detail::WriteUsualSection(sections[d][s], text)) {
                SetTimeSection(text, sections[d][s]);
            }
        }
    }
    return BuildEventHandletoF6Str(&handler, json);
}

int ParseEventHandler(const Json::Value& json, __CFG_UNION_EVENT_HANDLE* out)
{
    return out == nullptr ? 0 : ParseEventHandler(json, out->stuEventHandler, out->stuTimeSection);
}

int PacketEventHandler(const __CFG_UNION_EVENT_HANDLE* in, Json::Value& json)
{
    return in == nullptr ? 0 : PacketEventHandler(in->stuEventHandler, in->stuTimeSection, json);
}

// --- classic form

int ParseStrtoEventHandle(const Json::Value& json, H* out)
{
    // Here 1 means a null record and 0 a finished read, the reverse of ParseF6StrtoEventHandle.
    // This form also clears the record itself.
    if (out == nullptr) {
        return 1;
    }
    std::memset(out, 0, sizeof *out);
    detail::ReadLinkage(detail::Dialect::Classic, json, reinterpret_cast<uint8_t*>(out));
    return 0;
}

int BuildEventHandletoStr(const H* in, Json::Value& json)
{
    if (in == nullptr) {
        return 0;
    }
    if (json.type() != Json::objectValue) {
        json = Json::Value(Json::objectValue);
    }
    detail::WriteRows(detail::Dialect::Classic, reinterpret_cast<const uint8_t*>(in), json);
    detail::WritePtzLinks(detail::Dialect::Classic, reinterpret_cast<const uint8_t*>(in), json);
    return 0;
}

}  // namespace ConfigSdk
