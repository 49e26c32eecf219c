// Monitor tours (per split mode the channels an output cycles through, or the
// collections it steps through) and the collection tree: directories and
// named collections, walked in preorder, each favourite knowing the path of
// the directories above it.
#include <memory>
#include <vector>

#include "configsdk/Contract.h"
#include "configsdk/DisplayFamily.h"
#include "configsdk/FieldKit.h"
#include "configsdk/JsonHelpers.h"
#include "configsdk/ParamCopy.h"

namespace ConfigSdk {

namespace {

using namespace detail;

// Bounds of the arrays in the tour, mask and favourite records. Reading and writing both use them,
// so they must not exceed the declared array lengths.
constexpr int kMasks = 32;
constexpr int kMaskChannels = 64;
constexpr int kTourCollections = 64;
constexpr int kFavoriteWindows = 64;

// Expects a record whose nSplitMaskNum starts at 0, because masks are appended by counting that
// field up. Channels are grouped by split mode under "Mask", while "Collections" is a flat list of
// names, and either may be missing.
bool parseTour(const Json::Value& v, void* record)
{
    auto& t = *static_cast<AV_CFG_MonitorTour*>(record);
    t.bEnable = v["Enable"].asBool() ? 1 : 0;
    t.nInterval = v["Interval"].asInt();
    const Json::Value& mask = v["Mask"];
    if (mask.type() == Json::objectValue) {
        for (const std::string& name : mask.getMemberNames()) {
            // Tested before the slot is taken, so the 33rd mask ends the loop instead of being
            // written past stuSplitMask.
            if (t.nSplitMaskNum >= kMasks) {
                break;
            }
            AV_CFG_MonitorTourMask& m = t.stuSplitMask[t.nSplitMaskNum++];
            // The nested record carries a size word of its own, which has to be set here along
            // with its contents.
            m.nStructSize = sizeof m;
            ConvertSplitModeToInt(name.c_str(), m.emSplitMode);
            const Json::Value& channels = mask[name];
            if (channels.type() == Json::arrayValue) {
                m.nCollectionNum = Capped(channels.size(), kMaskChannels);
                for (int32_t j = 0; j < m.nCollectionNum; ++j) {
                    m.nCollections[j] = channels[static_cast<Json::ArrayIndex>(j)].asInt();
                }
            }
        }
    }
    const Json::Value& collections = v["Collections"];
    if (collections.type() == Json::arrayValue) {
        // The count is stored before the loop and bounds it, so the names beyond kTourCollections
        // are dropped.
        t.nCollectionNum = Capped(collections.size(), kTourCollections);
        for (int32_t i = 0; i < t.nCollectionNum; ++i) {
            ReadText(collections[static_cast<Json::ArrayIndex>(i)], t.szCollection[i], sizeof t.szCollection[i]);
        }
    }
    return true;
}

bool writeTour(const void* record, Json::Value& v)
{
    const auto& t = *static_cast<const AV_CFG_MonitorTour*>(record);
    v["Enable"] = t.bEnable != 0;
    v["Interval"] = t.nInterval;
    // The counts come from the caller's record, so they are held to the array bounds again before
    // anything is indexed.
    for (int32_t i = 0; i < Capped(t.nSplitMaskNum, kMasks); ++i) {
        const AV_CFG_MonitorTourMask& m = t.stuSplitMask[i];
        std::string name;
        // The mode's name is the member's key; without a name there is nowhere to put the mask, so
        // it is passed over and the next one is tried.
        if (!ConvertSplitModeToString(m.emSplitMode, name)) {
            continue;
        }
        // (a mask without channels is not written)
        for (int32_t j = 0; j < Capped(m.nCollectionNum, kMaskChannels); ++j) {
            v["Mask"][name][static_cast<Json::ArrayIndex>(j)] = m.nCollections[j];
        }
    }
    // "Collections" comes into being with its first element, so a tour without collections is
    // written without that member.
    for (int32_t i = 0; i < Capped(t.nCollectionNum, kTourCollections); ++i) {
        v["Collections"][static_cast<Json::ArrayIndex>(i)] = TextOf(t.szCollection[i], sizeof t.szCollection[i]);
    }
    return true;
}

// The type starts at 0, which is therefore the answer for a stream that is missing or not a
// string.
int32_t streamType(const Json::Value& v)
{
    int type = 0;
    if (v.isString()) {
        ConvertStreamTypeToInt(v.asCString(), type);
    }
    return type;
}

// The counterpart of streamType for writing. The text starts empty, so that is what a type for
// which the conversion supplies no name is written as.
std::string streamName(int32_t type)
{
    std::string text;
    ConvertStreamTypeToString(type, text);
    return text;
}

// The preorder walk of the collection tree, stopping at the caller's capacity.
class TreeWalk {
public:
    // The capacity counts directories and collections alike, since both take one element of the
    // caller's array.
    explicit TreeWalk(std::size_t capacity) : capacity_(capacity) {}

    // Handles one node and calls itself for the children of a directory. `path` names the
    // directories above the node and does not include `name`. Under the path "a", a directory "b"
    // is stored with the path "a" and passes "a.b" down to its children.
    void walk(const Json::Value& node, const std::string& name, const std::string& path)
    {
        // Checked on entry, so once the list is full the calls still pending in outer loops return
        // without adding anything.
        if (list_.size() >= capacity_) {
            return;
        }
        // Each record has its own heap block, zeroed by make_unique, so growing the list moves
        // pointers and not the records.
        auto favorite = std::make_unique<AV_CFG_MonitorFavorite>();
        AV_CFG_MonitorFavorite& f = *favorite;
        f.nStructSize = sizeof f;
        f.bDir = node["Directory"].asInt();
        CopyName(name, f.szName, sizeof f.szName);
        CopyName(path, f.szPath, sizeof f.szPath);
        if (f.bDir != 0) {
            // Added before its children are visited, which is what puts a directory ahead of its
            // contents in the list.
            list_.push_back(std::move(favorite));
            std::string child = path;
            // No separator goes in front of a top-level name: an empty path and the name "a" give
            // "a", not ".a". The dot is the character GetNodeByPath splits on.
            if (!child.empty() && child.back() != '.') {
                child += '.';
            }
            child += name;
            if (node.type() == Json::objectValue) {
                for (const std::string& member : node.getMemberNames()) {
                    // "Directory" is the flag that marks the node and sits among the children, so
                    // it must not be walked as a child itself.
                    if (member != "Directory") {
                        walk(node[member], member, child);
                    }
                }
            }
            return;
        }
        if (node["Mode"].isString()) {
            ConvertSplitModeToInt(node["Mode"].asCString(), f.emMode);
        }
        const Json::Value& windows = node["Windows"];
        const Json::ArrayIndex n = windows.type() == Json::arrayValue ? windows.size() : 0;
        // Two limits apply: the index runs through the JSON array, while nWindowNum counts only
        // the windows stored. Empty places therefore use up no room in stuWindows.
        for (Json::ArrayIndex i = 0; i < n && f.nWindowNum < kFavoriteWindows; ++i) {
            const Json::Value& w = windows[i];
            if (w.isNull()) {
                continue;
            }
            AV_CFG_DisplaySource& s = f.stuWindows[f.nWindowNum++];
            const Json::Value& source = w["Source"];
            s.nStructSize = sizeof s;
            // Keeps the place in the JSON array, because skipping nulls closes the gaps. Windows
            // at places 1 and 3 are stored in slots 0 and 1 with the IDs 1 and 3, and
            // writeFavorite uses the IDs to put them back.
            s.nWindowID = static_cast<int32_t>(i);
            s.bEnable = source["Enable"].asInt();
            ReadText(source["Device"], s.szDeviceID, sizeof s.szDeviceID);
            s.nVideoChannel = source["VideoChannel"].asInt();
            s.nVideoStream = streamType(source["VideoStream"]);
            s.nAudioChannel = source["AudioChannel"].asInt();
            s.nAudioStream = streamType(source["AudioStream"]);
            // There are two flags called "Enable": the window's own goes to bVideoEnable and the
            // one inside "Source" to bEnable. writeFavorite keeps them apart in the same way.
            s.bVideoEnable = w["Enable"].asInt();
        }
        list_.push_back(std::move(favorite));
    }

    // Lets the loop over the top-level names stop early; with a capacity of 0 it is true from the
    // start.
    bool full() const { return list_.size() >= capacity_; }
    const std::vector<std::unique_ptr<AV_CFG_MonitorFavorite>>& list() const { return list_; }

private:
    std::size_t capacity_;
    std::vector<std::unique_ptr<AV_CFG_MonitorFavorite>> list_;
};

void writeFavorite(const AV_CFG_MonitorFavorite& f, Json::Value& doc)
{
    // Looking the node up also creates it. The path "a.b" and the name "c" lead to
    // doc["a"]["b"]["c"], with missing levels added on the way, so a favourite may come before the
    // directories above it.
    Json::Value& node = GetNodeByPath(doc, TextOf(f.szPath, sizeof f.szPath).c_str())[TextOf(f.szName, sizeof f.szName)];
    if (f.bDir != 0) {
        // Only the flag is added; members already placed under this node by other favourites stay.
        node["Directory"] = true;
        return;
    }
    std::string mode;
    if (!ConvertSplitModeToString(f.emMode, mode)) {
        return;
    }
    node["Mode"] = mode;
    for (int32_t k = 0; k < Capped(f.nWindowNum, kFavoriteWindows); ++k) {
        const AV_CFG_DisplaySource& s = f.stuWindows[k];
        if (s.nWindowID < 0 || s.nWindowID >= kFavoriteWindows) {
            continue;  // a number past the windows would grow the array that far
        }
        Json::Value& w = node["Windows"][static_cast<Json::ArrayIndex>(s.nWindowID)];
        w["Enable"] = s.bVideoEnable != 0;
        Json::Value& source = w["Source"];
        source["Enable"] = s.bEnable != 0;
        source["Device"] = TextOf(s.szDeviceID, sizeof s.szDeviceID);
        source["VideoChannel"] = s.nVideoChannel;
        source["VideoStream"] = streamName(s.nVideoStream);
        source["AudioChannel"] = s.nAudioChannel;
        source["AudioStream"] = streamName(s.nAudioStream);
    }
}

// Parse and packet both build their descriptor here, so they agree on the record's size and
// layout.
Descriptor tourDescriptor()
{
    Descriptor d;
    d.form = Form::VersionedTable;
    d.size = sizeof(AV_CFG_MonitorTour);
    d.layout = &ParamCopy::kMonitorTour;
    d.shape = PacketShape::ObjectWhenExact;
    d.packetOutput = Output::Kept;
    return d;
}

}  // namespace

// Returns the node itself for further writing and creates the members it passes through. A null or
// empty path gives the root.
Json::Value& GetNodeByPath(Json::Value& root, const char* path)
{
    // A pointer, because it has to move from level to level, which a reference cannot do.
    Json::Value* node = &root;
    if (path == nullptr) {
        return *node;
    }
    const std::string text(path);
    std::size_t from = 0;
    // The comparison includes the end, so that an empty text is handled by one pass that finds no
    // segment. In each pass `from` moves past the dot found, and after the last segment it lies
    // beyond the text, which ends the loop.
    while (from <= text.size()) {
        std::size_t dot = text.find('.', from);
        if (dot == std::string::npos) {
            dot = text.size();
        }
        // Empty segments are skipped: "a..b" and ".a.b." both lead to the node of "a.b".
        if (dot > from) {
            node = &(*node)[text.substr(from, dot - from)];
        }
        from = dot + 1;
    }
    return *node;
}

int Media_MonitorTour_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    if (text == nullptr || *text == '\0') {
        return 0;
    }
    static const Descriptor d = tourDescriptor();
    return ParseWith(d, parseTour, text, out, outLength, returnedLength);
}

int Media_MonitorTour_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    // The size word is checked against the input (that the tours read are
    // there); against the output it would write "null" for a tour the text
    // has room for, stored over the device's tours.
    static const Descriptor d = tourDescriptor();
    return PacketWith(d, writeTour, in, inLength, out, outLength);
}

int Media_MonitorCollection_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    uint32_t callerSize = 0;
    // The caller's record is read as well as written: it brings its size word, the capacity
    // nMaxCount and the array pstuFavorite, so it has to pass the size check before anything is
    // copied from it.
    if (text == nullptr || *text == '\0' || !ParamCopy::CallerSize(out, outLength, callerSize)) {
        return 0;
    }
    AV_CFG_MonitorCollection local{};
    local.nStructSize = sizeof local;
    ParamCopy::Copy(ParamCopy::kMonitorCollection, out, outLength, &local, sizeof local);
    Json::Value root;
    if (!ReadAnswer(text, root) || !ResultTrue(root)) {
        return 0;
    }
    // Cleared after the copy, so a count left in the caller's record from an earlier call does not
    // survive when the table is empty.
    local.nRetCount = 0;
    const Json::Value& table = AnswerTable(root);
    if (table.isNull()) {
        ParamCopy::Copy(ParamCopy::kMonitorCollection, &local, sizeof local, out, outLength);
        SetReturned(returnedLength, 0);
        return 1;
    }
    // A negative nMaxCount is raised to 0 before the cast; turned straight into size_t it would
    // become an enormous capacity.
    const std::size_t capacity = static_cast<std::size_t>(std::max(local.nMaxCount, 0));
    TreeWalk walk(capacity);
    if (table.type() == Json::objectValue) {
        for (const std::string& name : table.getMemberNames()) {
            if (walk.full()) {
                break;
            }
            // Top-level names have no directories above them, so the walk starts with an empty
            // path.
            walk.walk(table[name], name, std::string());
        }
    }
    const std::size_t n = std::min(walk.list().size(), capacity);
    // Without an array nothing is copied out, but nRetCount below still gets the number of
    // favourites walked, up to nMaxCount.
    if (n >= 1 && local.pstuFavorite != nullptr) {
        for (std::size_t k = 0; k < n; ++k) {
            AV_CFG_MonitorFavorite& element = local.pstuFavorite[k];
            // Assigning a whole record is right only if the caller's element has exactly this
            // size, so the caller must set nStructSize in every element beforehand.
            if (element.nStructSize == static_cast<int32_t>(sizeof(AV_CFG_MonitorFavorite))) {
                element = *walk.list()[k];  // another version is left as it was
            }
        }
    }
    local.nRetCount = static_cast<int32_t>(n);
    // The caller's record keeps its own size word, and the returned length is
    // that size: set to the full size, an older caller's record would claim
    // bytes it does not have (a later packet of it would read past it).
    ParamCopy::Copy(ParamCopy::kMonitorCollection, &local, sizeof local, out, outLength);
    SetReturned(returnedLength, callerSize);
    return 1;
}

int Media_MonitorCollection_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    uint32_t callerSize = 0;
    // No record whose size word counts: a failure, not "null" with success,
    // which written to the device would clear its whole tree.
    if (out == nullptr || outLength == 0 || !ParamCopy::CallerSize(in, inLength, callerSize)) {
        return 0;
    }
    AV_CFG_MonitorCollection local{};
    local.nStructSize = sizeof local;
    // Copied into a full-size local first, so the fields can be read by name whatever size the
    // caller's record has.
    ParamCopy::Copy(ParamCopy::kMonitorCollection, in, inLength, &local, sizeof local);
    Json::Value doc;
    if (local.pstuFavorite != nullptr && local.nMaxCount > 0) {
        // The first element's size word gives the distance between all elements, so the caller's
        // array must consist of records of one size.
        const int32_t stride = local.pstuFavorite[0].nStructSize;
        auto work = std::make_unique<AV_CFG_MonitorFavorite>();
        // Stepping is done in bytes, because the caller's elements may differ in size from the
        // declaration used here and ordinary pointer arithmetic would land between them.
        const auto* base = reinterpret_cast<const uint8_t*>(local.pstuFavorite);
        // The loop covers nMaxCount elements, not nRetCount, so a caller sets the capacity to what
        // it wants written. A stride below 1 ends it at once, since no element could then be
        // located.
        for (int32_t k = 0; stride >= 1 && k < local.nMaxCount; ++k) {
            *work = AV_CFG_MonitorFavorite{};
            // Done again for each element after the reset, so that no window or name of the
            // previous favourite remains in fields this one does not supply.
            ParamCopy::Prepare(ParamCopy::kMonitorFavorite, work.get());
            // The offset is computed in 64 bits: element 3000 at a stride of 1,000,000 lies at
            // 3,000,000,000, which a 32-bit int cannot hold.
            ParamCopy::Copy(ParamCopy::kMonitorFavorite, base + static_cast<uint64_t>(k) * stride,
                            static_cast<uint32_t>(stride), work.get(), sizeof(AV_CFG_MonitorFavorite));
            // No name, no node: the unfilled elements up to the capacity would
            // each write a member "" (a collection of split mode 0 is "Split")
            // into the device's tree.
            if (work->szName[0] == '\0') {
                continue;
            }
            writeFavorite(*work, doc);
        }
    }
    return WriteText(doc, out, outLength, Output::Kept);
}

}  // namespace ConfigSdk
