// Overlay and watermark configuration names. A binary device keeps the
// overlays of a channel in three records, one sub-name each:
// "VideoWidget_CHANNEL" (channel and time titles), "VideoWidget_COVER"
// (privacy covers) and "VideoWidget_OSD" (custom titles); a device of the
// older text protocol keeps all of them in its "Encode" document, served by
// "VideoWidget". "VideoWaterMark" converts either form.
#include <algorithm>
#include <cstring>
#include <utility>

#include "netsdk/include/qxnetsdk_config_blocks.h"
#include "netsdk/include/qxnetsdk_config_fix.h"
#include "netsdk/requests/ConfigFixRoutines.h"

namespace cfgfix {
namespace {

// ---------------------------------------------------------------------------
// Binary records

// The members of both titles; the time title also shows the week day.
#define TITLE_ROWS                                                                                                  \
    CFGFIX_ROW(tagENCODE_WIDGET, rgbaFrontground, "FrontColor", Colour, .arg = kRgba),                             \
        CFGFIX_ROW(tagENCODE_WIDGET, rgbaBackground, "BackColor", Colour, .arg = kRgba),                           \
        CFGFIX_ROW(tagENCODE_WIDGET, rcRect, "Rect", Rect, .flags = UnsignedRect),                                  \
        CFGFIX_ROW(tagENCODE_WIDGET, bShow, "EncodeBlend", Bool, .flags = EqOne)
// The shared row list keeps both titles on one mapping of the same record type; a row added there
// reaches both tables. The EqOne flag makes a stored 1 pack as true and any other value, such as
// 2, as false.
const Row kChannelTitleRows[] = {TITLE_ROWS};
const Table tChannelTitle = table(kChannelTitleRows, sizeof(tagENCODE_WIDGET));
// ShowWeek is the whole bExtFuncMask field compared with 1, not one bit of it: a stored 1 packs as
// true, a stored 3 as false.
const Row kTimeTitleRows[] = {
    TITLE_ROWS,
    CFGFIX_ROW(tagENCODE_WIDGET, bExtFuncMask, "ShowWeek", Bool, .flags = EqOne),
};
const Table tTimeTitle = table(kTimeTitleRows, sizeof(tagENCODE_WIDGET));
#undef TITLE_ROWS

// The cover colour has blue in its lowest byte, unlike the title colours. A word 0x00FF0000 has
// the bytes 00, 00, FF, 00 from the lowest up and packs as [255, 0, 0, 0]; read as kRgba it would
// give [0, 0, 255, 0] and swap red with blue.
const Row kCoverRows[] = {
    CFGFIX_ROW(VIDEO_COVER_BLOCK, rcBlock, "Rect", Rect),
    CFGFIX_ROW(VIDEO_COVER_BLOCK, nColor, "FrontColor", Colour, .arg = kBgra),
    CFGFIX_ROW(VIDEO_COVER_BLOCK, bEncodeBlend, "EncodeBlend", Bool, .flags = EqOne),
    CFGFIX_ROW(VIDEO_COVER_BLOCK, bPreviewBlend, "PreviewBlend", Bool, .flags = EqOne),
};
const Table tCover = table(kCoverRows, sizeof(VIDEO_COVER_BLOCK));

// The blend rows carry no EqOne here, so any non-zero value packs as true; a stored 2 is true for
// a custom title but false for a cover. Terminated cuts a parsed text to one byte less than
// szText, which leaves room for the closing zero.
const Row kCustomTitleRows[] = {
    CFGFIX_ROW(VIDEO_OSD_ITEM, rgbaFrontground, "FrontColor", Colour, .arg = kRgba),
    CFGFIX_ROW(VIDEO_OSD_ITEM, rgbaBackground, "BackColor", Colour, .arg = kRgba),
    CFGFIX_ROW(VIDEO_OSD_ITEM, rcRect, "Rect", Rect),
    CFGFIX_ROW(VIDEO_OSD_ITEM, bPreviewBlend, "PreviewBlend", Bool),
    CFGFIX_ROW(VIDEO_OSD_ITEM, bEncodeBlend, "EncodeBlend", Bool),
    CFGFIX_ROW(VIDEO_OSD_ITEM, szText, "Text", Text, .flags = Terminated),
};
const Table tCustomTitle = table(kCustomTitleRows, sizeof(VIDEO_OSD_ITEM));

// Both titles are packed whatever the record holds, including hidden ones, whose EncodeBlend is
// then false. A refusal comes before out is touched.
int Packet_VideoWidget_CHANNEL(const PROTOCOL_FIX_INFO& info, Json::Value& out)
{
    const auto* channel = binaryIn<QXDEV_CHANNEL_CFG>(info);
    if (channel == nullptr) {
        return kRefused;
    }
    Pack(tChannelTitle, bytesOf(&channel->stChannelOSD), out["ChannelTitle"]);
    Pack(tTimeTitle, bytesOf(&channel->stTimeOSD), out["TimeTitle"]);
    return kDone;
}

int Parse_VideoWidget_CHANNEL(const PROTOCOL_FIX_INFO& info, const Json::Value& in)
{
    auto* channel = binaryOut<QXDEV_CHANNEL_CFG>(info);
    if (channel == nullptr) {
        return kRefused;
    }
    // A missing or null title leaves its record alone. A present one changes only the fields whose
    // members it has, so a title holding just BackColor keeps the stored rectangle and switch.
    if (present(in["ChannelTitle"])) {
        Parse(tChannelTitle, in["ChannelTitle"], bytesOf(&channel->stChannelOSD));
    }
    if (present(in["TimeTitle"])) {
        Parse(tTimeTitle, in["TimeTitle"], bytesOf(&channel->stTimeOSD));
    }
    return kDone;
}

int Packet_VideoWidget_COVER(const PROTOCOL_FIX_INFO& info, Json::Value& out)
{
    const auto* cfg = binaryIn<__QXDEV_VIDEOCOVER_CFG>(info);
    if (cfg == nullptr) {
        return kRefused;
    }
    // The count comes from the record, so it is capped before it is used as an index into
    // stCoverBlock. A count of 0 skips the loop and leaves out without a "Covers" member, which
    // the parser below reads as no covers.
    const int count = std::min<int>(cfg->bCoverCount, QX_MAX_VIDEO_COVER_NUM);
    for (int i = 0; i < count; ++i) {
        Pack(tCover, bytesOf(&cfg->stCoverBlock[i]), out["Covers"][i]);
    }
    return kDone;
}

int Parse_VideoWidget_COVER(const PROTOCOL_FIX_INFO& info, const Json::Value& in)
{
    auto* cfg = binaryOut<__QXDEV_VIDEOCOVER_CFG>(info);
    if (cfg == nullptr) {
        return kRefused;
    }
    // The table is the whole configuration: without "Covers" there are none.
    const Json::Value& covers = in["Covers"];
    // Only a missing or null list clears the blocks. An empty array takes the path below: the
    // count becomes 0 while the block bytes stay as they were.
    if (!present(covers)) {
        cfg->bCoverCount = 0;
        std::memset(cfg->stCoverBlock, 0, sizeof cfg->stCoverBlock);
        return kDone;
    }
    // bTotalBlocks is read from the record being filled, so it must already hold the device's
    // capacity; 0 stores no covers, and 5 entries with a capacity of 3 store at most 3. The casts
    // give std::min one common type for its list.
    const int count = std::min({static_cast<int>(covers.size()), static_cast<int>(cfg->bTotalBlocks),
                                QX_MAX_VIDEO_COVER_NUM});
    cfg->bCoverCount = static_cast<uint8_t>(count);
    for (int i = 0; i < count; ++i) {
        // A null entry still counts and keeps its position: [a, null, b] with enough room gives a
        // count of 3, and block 1 keeps its stored contents.
        if (present(covers[i])) {
            Parse(tCover, covers[i], bytesOf(&cfg->stCoverBlock[i]));
        }
    }
    return kDone;
}

int Packet_VideoWidget_OSD(const PROTOCOL_FIX_INFO& info, Json::Value& out)
{
    const auto* cfg = binaryIn<QX_DVR_VIDEOOSD_CFG>(info);
    if (cfg == nullptr) {
        return kRefused;
    }
    // There is no count to follow here, so every slot is packed, used or not, and the index in
    // "CustomTitle" is the slot number.
    for (int i = 0; i < QX_MAX_VIDEO_OSD_NUM; ++i) {
        Pack(tCustomTitle, bytesOf(&cfg->stOSD[i]), out["CustomTitle"][i]);
    }
    return kDone;
}

int Parse_VideoWidget_OSD(const PROTOCOL_FIX_INFO& info, const Json::Value& in)
{
    auto* cfg = binaryOut<QX_DVR_VIDEOOSD_CFG>(info);
    if (cfg == nullptr) {
        return kRefused;
    }
    const Json::Value& titles = in["CustomTitle"];
    // Unlike the covers, a missing list does not empty the titles: the record stays as it is and
    // the call still succeeds. A list shorter than the slots changes only the leading ones.
    if (!isArray(titles)) {
        return kDone;
    }
    const int count = std::min<int>(static_cast<int>(titles.size()), QX_MAX_VIDEO_OSD_NUM);
    for (int i = 0; i < count; ++i) {
        Parse(tCustomTitle, titles[i], bytesOf(&cfg->stOSD[i]));
    }
    return kDone;
}

// ---------------------------------------------------------------------------
// The text protocol's "Encode" document

const char* const kColourParts[] = {"Red", "Green", "Blue", "Alpha"};
// The position of a name is its index in the table's array: "Right" at 2 pairs with Rect[2].
// Reordering this list or the colour list would exchange values without any error.
const char* const kRectParts[] = {"Left", "Top", "Right", "Bottom"};
// The helpers below take their name lists as references to arrays of exactly this length, so a
// list of another length does not compile.
constexpr unsigned kParts = 4;

// The object of named parts at from[key] to the array to[key], each part
// that is present.
void partsToArray(const Json::Value& from, const char* key, const char* const (&parts)[kParts], Json::Value& to)
{
    // A part keeps its own index even when earlier ones are missing: a Top of 20 alone sets
    // element 1, not element 0. When no part is present, to is never touched and stays null if it
    // was null; the callers rely on this to detect an empty result.
    for (unsigned k = 0; k < kParts; ++k) {
        if (present(from[key][parts[k]])) {
            to[key][k] = from[key][parts[k]];
        }
    }
}

// The array at from[key], when it has four entries or more, to the object of
// named parts to[key].
void arrayToParts(const Json::Value& from, const char* key, const char* const (&parts)[kParts], Json::Value& to)
{
    const Json::Value& array = from[key];
    // All four parts are written or none, so a short array cannot leave half a rectangle in the
    // document. Entries after the fourth are ignored.
    if (isArray(array) && array.size() >= kParts) {
        for (unsigned k = 0; k < kParts; ++k) {
            to[key][parts[k]] = array[k];
        }
    }
}

// Follows the EqOne rule of the binary rows: 1 gives true, another number such as 2 gives false. A
// missing switch adds no member, so a null table stays null.
void blendToTable(const Json::Value& text, const char* textKey, Json::Value& table, const char* tableKey)
{
    if (present(text[textKey])) {
        table[tableKey] = text[textKey].asInt() == 1;
    }
}

// The way back writes only 0 or 1, so a 2 that was read as false returns as 0. Without the table
// member the text value is left as it is.
void blendToText(const Json::Value& table, const char* tableKey, Json::Value& text, const char* textKey)
{
    if (present(table[tableKey])) {
        text[textKey] = table[tableKey].asBool() ? 1 : 0;
    }
}

// A title of the text document into table[key]; nothing (not even the key)
// when the document has none of its members.
void titleToTable(const Json::Value& text, Json::Value& table, const char* key)
{
    // The title starts as null and becomes an object or stays null depending on whether a helper
    // writes to it, so the presence test below tells if anything was found.
    Json::Value title;
    partsToArray(text, "FrontColor", kColourParts, title);
    partsToArray(text, "BackColor", kColourParts, title);
    partsToArray(text, "Rect", kRectParts, title);
    blendToTable(text, "Show", title, "EncodeBlend");
    if (present(title)) {
        table[key] = title;
    }
}

// Adds to whatever text already holds: members the table lacks keep their values. The caller
// passes in a copy of the document's title for this reason.
void titleToText(const Json::Value& table, Json::Value& text)
{
    arrayToParts(table, "FrontColor", kColourParts, text);
    arrayToParts(table, "BackColor", kColourParts, text);
    arrayToParts(table, "Rect", kRectParts, text);
    blendToText(table, "EncodeBlend", text, "Show");
}

int Packet_VideoWidget(const PROTOCOL_FIX_INFO& info, Json::Value& out)
{
    Json::Value doc;
    if (!textIn(info, doc)) {
        return kRefused;
    }
    // Bound as const so that the lookups below give null for a missing key instead of adding it to
    // the document.
    const Json::Value& encode = doc["Encode"];
    titleToTable(encode["ChnTitle"], out, "ChannelTitle");
    titleToTable(encode["TimeTitle"], out, "TimeTitle");
    // Entries get only the members the document has (none: no entry).
    if (present(encode["Covers"])) {
        const Json::Value& blocks = encode["Covers"]["CoverBlock"];
        for (Json::ArrayIndex i = 0; i < blocks.size(); ++i) {
            Json::Value cover;
            partsToArray(blocks[i], "Rect", kRectParts, cover);
            blendToTable(blocks[i], "EncodeBlend", cover, "EncodeBlend");
            blendToTable(blocks[i], "PreviewBlend", cover, "PreviewBlend");
            if (present(cover)) {
                // The index is that of the source block, so a skipped block does not shift later
                // ones: if only blocks 0 and 2 have members, they land at 0 and 2, with null
                // between them.
                out["Covers"][i] = cover;
            }
        }
    }
    if (present(encode["UserDefinedOSD"])) {
        const Json::Value& osds = encode["UserDefinedOSD"]["OSDs"];
        for (Json::ArrayIndex i = 0; i < osds.size(); ++i) {
            Json::Value title;
            partsToArray(osds[i], "FrontColor", kColourParts, title);
            partsToArray(osds[i], "BackColor", kColourParts, title);
            partsToArray(osds[i], "Rect", kRectParts, title);
            blendToTable(osds[i], "EncodeBlend", title, "EncodeBlend");
            blendToTable(osds[i], "PreviewBlend", title, "PreviewBlend");
            if (present(title)) {
                // As with the covers, the title keeps the index it has in "OSDs", and
                // "CustomTitle" is not created when no entry has a member to carry.
                out["CustomTitle"][i] = title;
            }
        }
    }
    return kDone;
}

// Edits a local copy of the document and hands it over in one step at the end, so the result of
// textWriteBack is the result of the call. Keys outside the ones set here pass through unchanged.
int Parse_VideoWidget(const PROTOCOL_FIX_INFO& info, const Json::Value& in)
{
    Json::Value doc;
    if (!textOut(info, doc)) {
        return kRefused;
    }
    // Looking up a member by name needs an object (or null), so any other table skips the edits
    // and the document is written back as it was read.
    if (in.type() == Json::objectValue) {
        Json::Value& encode = doc["Encode"];
        // The channel title is named differently on the two sides, the time title is not.
        // std::pair decays the literals to const char*, which gives both pairs the same type
        // although their lengths differ.
        for (const auto& [tableKey, textKey] : {std::pair{"ChannelTitle", "ChnTitle"}, std::pair{"TimeTitle", "TimeTitle"}}) {
            if (!present(in[tableKey])) {
                continue;
            }
            // The document gains the title only when something is written.
            Json::Value title = std::as_const(encode)[textKey];
            // The title is a copy of the one in the document, read through const so that the
            // lookup adds no key. A table title with only EncodeBlend false sets Show to 0 and
            // keeps the document's colours and rectangle.
            titleToText(in[tableKey], title);
            if (present(title)) {
                encode[textKey] = title;
            }
        }
        // The covers and the custom titles are emptied, then filled from the
        // table's lists (a table without one leaves none).
        const Json::Value& covers = in["Covers"];
        Json::Value& blocks = encode["Covers"]["CoverBlock"];
        // Replacing the list drops the old blocks with all their members; unlike the titles,
        // nothing of an old entry is merged into the new one.
        blocks = Json::Value(Json::arrayValue);
        if (isArray(covers)) {
            for (Json::ArrayIndex i = 0; i < covers.size(); ++i) {
                Json::Value& block = blocks[i];
                // Starting from an empty object keeps an entry at every index, so a cover without
                // usable members becomes {} rather than null.
                block = Json::Value(Json::objectValue);
                arrayToParts(covers[i], "Rect", kRectParts, block);
                // This lookup is not const and creates "Rect" as null when arrayToParts wrote
                // nothing; the removal takes that member out again, so the block has either a full
                // rectangle or no key.
                if (block["Rect"].isNull()) {
                    block.removeMember("Rect");
                }
                blendToText(covers[i], "EncodeBlend", block, "EncodeBlend");
                blendToText(covers[i], "PreviewBlend", block, "PreviewBlend");
            }
        }
        const Json::Value& titles = in["CustomTitle"];
        Json::Value& osds = encode["UserDefinedOSD"]["OSDs"];
        osds = Json::Value(Json::arrayValue);
        if (isArray(titles)) {
            for (Json::ArrayIndex i = 0; i < titles.size(); ++i) {
                Json::Value& osd = osds[i];
                // Every title gets an object for the same reason as the covers. No removal is
                // needed here, because no lookup creates a member that was not written.
                osd = Json::Value(Json::objectValue);
                arrayToParts(titles[i], "FrontColor", kColourParts, osd);
                arrayToParts(titles[i], "BackColor", kColourParts, osd);
                arrayToParts(titles[i], "Rect", kRectParts, osd);
                blendToText(titles[i], "EncodeBlend", osd, "EncodeBlend");
                blendToText(titles[i], "PreviewBlend", osd, "PreviewBlend");
            }
        }
    }
    return textWriteBack(info, doc);
}

// ---------------------------------------------------------------------------
// "VideoWaterMark"

const Row kWaterMarkRows[] = {
    CFGFIX_ROW(__QXDEV_WATERMAKE_CFG, nEnable, "Enable", Bool, .flags = EqOne),
    CFGFIX_ROW(__QXDEV_WATERMAKE_CFG, szString, "String", Text, .flags = Terminated),
};
// packTable receives this table as a template argument, so it has to remain an object with static
// storage, not a local.
const Table tWaterMark = table(kWaterMarkRows, sizeof(__QXDEV_WATERMAKE_CFG));

// The table's watermark: the object, or element 0 of an array.
const Json::Value& markOf(const Json::Value& v)
{
    // The function returns a reference, so its fallback has to outlive the call; a local or
    // temporary null would leave the caller with a dangling one.
    static const Json::Value kNone;
    // An empty array gives null too, because element 0 is looked up on a const value. The callers
    // can thus ask for members by name whatever the shape of v.
    return v.type() == Json::objectValue ? v : isArray(v) ? v[0] : kNone;
}

int Packet_VideoWaterMark(const PROTOCOL_FIX_INFO& info, Json::Value& out)
{
    // One name serves both forms here, so the mode in info picks the path: the text document, or
    // the binary record through the row table.
    if (info.nMode == QX_FIX_MODE_TEXT) {
        Json::Value doc;
        if (!textIn(info, doc)) {
            return kRefused;
        }
        const Json::Value& mark = markOf(doc["WaterMark"]);
        blendToTable(mark, "En", out, "Enable");
        if (present(mark["String"])) {
            out["String"] = mark["String"];
        }
        return kDone;
    }
    return packTable<__QXDEV_WATERMAKE_CFG, tWaterMark>(info, out);
}

// Writes both members unconditionally, unlike titleToText: an entry without "Enable" gives En 0,
// and one without "String" stores null over the old text.
void markToText(const Json::Value& entry, Json::Value& text)
{
    text["En"] = entry["Enable"].asBool() ? 1 : 0;
    text["String"] = entry["String"];
}

int Parse_VideoWaterMark(const PROTOCOL_FIX_INFO& info, const Json::Value& in)
{
    if (info.nMode == QX_FIX_MODE_TEXT) {
        Json::Value doc;
        if (!textOut(info, doc)) {
            return kRefused;
        }
        Json::Value& marks = doc["WaterMark"];
        // The document keeps its own shape. List to list goes by index: two entries against three
        // stored marks rewrite 0 and 1 and keep 2, and a longer table list extends the document's.
        if (isArray(in) && isArray(marks)) {
            for (Json::ArrayIndex i = 0; i < in.size(); ++i) {
                markToText(in[i], marks[i]);
            }
        } else if (isArray(in) && marks.type() == Json::objectValue) {
            // A document with a single mark takes the first entry of a list; the others have no
            // place in it.
            markToText(in[0], marks);
        } else if (in.type() == Json::objectValue) {
            // A single table mark goes to element 0 of a list, leaving the later marks alone, or
            // to the mark itself, which becomes an object if the document had none.
            markToText(in, isArray(marks) ? marks[0] : marks);
        }
        return textWriteBack(info, doc);
    }
    auto* cfg = binaryOut<__QXDEV_WATERMAKE_CFG>(info);
    if (cfg == nullptr) {
        return kRefused;
    }
    const Json::Value& mark = markOf(in);
    Parse(tWaterMark, mark, bytesOf(cfg));
    // nKey changes only together with a text: a table holding just "Enable" leaves it as it was.
    if (present(mark["String"])) {
        cfg->nKey = QX_WATERMARK_TEXT;
    }
    return kDone;
}

// The routines are local to this translation unit, so a configuration name is reachable only
// through its entry here: the name, then the packing and the parsing routine.
const Routine kWidgetRoutines[] = {
    {"VideoWidget", Packet_VideoWidget, Parse_VideoWidget},
    {"VideoWidget_OSD", Packet_VideoWidget_OSD, Parse_VideoWidget_OSD},
    {"VideoWidget_COVER", Packet_VideoWidget_COVER, Parse_VideoWidget_COVER},
    {"VideoWidget_CHANNEL", Packet_VideoWidget_CHANNEL, Parse_VideoWidget_CHANNEL},
    {"VideoWaterMark", Packet_VideoWaterMark, Parse_VideoWaterMark},
};

// Lists the row tables of the binary records under readable labels, with the part after the slash
// telling apart tables of one configuration. A new table needs its own entry.
const NamedTable kWidgetTables[] = {
    {"VideoWidget_CHANNEL/channel title", &tChannelTitle},
    {"VideoWidget_CHANNEL/time title", &tTimeTitle},
    {"VideoWidget_COVER/cover", &tCover},
    {"VideoWidget_OSD/title", &tCustomTitle},
    {"VideoWaterMark", &tWaterMark},
};

}  // namespace

// Stands outside the unnamed namespace so that other code can refer to it; the routines and tables
// are reached through this group. A const at namespace scope has external linkage only if an
// earlier declaration says extern.
const Group kWidgetGroup = group(kWidgetRoutines, kWidgetTables);

}  // namespace cfgfix
