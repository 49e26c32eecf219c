// The tours of a device's video outputs through screen layouts: split-screen
// tours ("SplitTour") and spot-output tours ("SpotMatrix"), twins that differ
// in their keys only.
#include <algorithm>
#include <cstring>

#include "configsdk/Contract.h"
#include "configsdk/DeviceFamily.h"
#include "configsdk/PtzFamily.h"
#include "netsdk/include/qxconfigsdk_ptz.h"

namespace ConfigSdk {

namespace Json = NetSDK::Json;

namespace {

struct MatrixTourKeys {
    const char* object;
    const char* supported;
    const char* groups;
    const char* steps;
};
constexpr MatrixTourKeys kSplitTour = {"SplitTour", "SupportSplit", "SplitTourInfo", "SplitTourQueue"};
constexpr MatrixTourKeys kSpotMatrix = {"SpotMatrix", "SpotSupportMatrix", "SpotMatrixInfo", "TourQueue"};

// Null elements are skipped: the filled slots follow one another, so the
// count says which slots hold values and packing writes them all (a value
// kept in its element's slot behind a null one lay past the count: the caller
// read a 0 in its place and the packet dropped it).
void readMatrixTour(const Json::Value& c, const MatrixTourKeys& k, tagCFG_MATRIX_TOUR_SET& s)
{
    const Json::Value& modes = c[k.supported];
    for (Json::ArrayIndex i = 0; i < modes.size() && i < 16; ++i) {
        if (!modes[i].isNull()) {
            s.bySupport[s.nSupportNum++] = static_cast<uint8_t>(modes[i].asInt() & 0xff);
        }
    }
    const Json::Value& groups = c[k.groups];
    for (Json::ArrayIndex i = 0; i < groups.size() && i < 4; ++i) {
        const Json::Value& g = groups[i];
        if (g.isNull()) {
            continue;
        }
        tagCFG_MATRIX_TOUR_GROUP& group = s.stuGroups[s.nGroupNum++];
        if (detail::Present(g["Enable"])) {
            group.bEnable = g["Enable"].asBool() ? 1 : 0;
        }
        if (detail::Present(g["TourPeriod"])) {
            group.nTourPeriod = g["TourPeriod"].asInt();
        } else if (detail::Present(g["TourPeriod "])) {  // an older spelling
            group.nTourPeriod = g["TourPeriod "].asInt();
        }
        const Json::Value& steps = g[k.steps];
        for (Json::ArrayIndex j = 0; j < steps.size() && j < 16; ++j) {
            if (steps[j].isNull()) {
                continue;
            }
            tagCFG_MATRIX_TOUR_VIEW& v = group.stuViews[group.nViewNum++];
            if (detail::Present(steps[j]["ViewMode"])) {
                v.nViewMode = steps[j]["ViewMode"].asInt();
            }
            if (detail::Present(steps[j]["ViewParam"])) {
                v.nViewParam = steps[j]["ViewParam"].asUInt();
            }
        }
    }
}

int matrixTourParse(const MatrixTourKeys& k, const char* text, void* out, unsigned int outLength,
                    unsigned int* returnedLength)
{
    if (text == nullptr || out == nullptr || outLength < sizeof(tagCFG_MATRIX_TOUR_SET)) {
        return 0;
    }
    std::memset(out, 0, outLength);
    Json::Value root;
    // The answer has no envelope; an error answer ("result" there and not
    // true) holds no configuration and would be read as an empty set with
    // success: it is refused.
    if (!ReadAnswer(text, root) || detail::ErrorAnswer(root)) {
        return 0;
    }
    tagCFG_MATRIX_TOUR_SET s{};
    if (detail::Present(root[k.object])) {
        readMatrixTour(root[k.object], k, s);
    }
    std::memcpy(out, &s, sizeof s);
    detail::SetReturned(returnedLength, sizeof s);
    return 1;
}

// Counts past the set's room write the room. The period is written under
// both of its keys.
int matrixTourPacket(const MatrixTourKeys& k, const void* in, unsigned int inLength, char* out,
                     unsigned int outLength)
{
    if (in == nullptr || out == nullptr || outLength == 0 || inLength < sizeof(tagCFG_MATRIX_TOUR_SET)) {
        return 0;
    }
    const auto& s = *static_cast<const tagCFG_MATRIX_TOUR_SET*>(in);
    Json::Value doc;
    for (int i = 0; i < detail::Capped(s.nSupportNum, 16); ++i) {
        doc[k.object][k.supported][i] = s.bySupport[i];
    }
    for (int i = 0; i < detail::Capped(s.nGroupNum, 4); ++i) {
        const tagCFG_MATRIX_TOUR_GROUP& group = s.stuGroups[i];
        Json::Value& g = doc[k.object][k.groups][i];
        g["Enable"] = group.bEnable != 0;
        g["TourPeriod"] = group.nTourPeriod;
        g["TourPeriod "] = group.nTourPeriod;
        for (int j = 0; j < detail::Capped(group.nViewNum, 16); ++j) {
            g[k.steps][j]["ViewMode"] = group.stuViews[j].nViewMode;
            g[k.steps][j]["ViewParam"] = group.stuViews[j].nViewParam;
        }
    }
    return WriteText(doc, out, outLength);
}

}  // namespace

int Comm_SplitTour_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    return matrixTourParse(kSplitTour, text, out, outLength, returnedLength);
}

int Comm_SplitTour_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    return matrixTourPacket(kSplitTour, in, inLength, out, outLength);
}

int Comm_SpotMatrix_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    return matrixTourParse(kSpotMatrix, text, out, outLength, returnedLength);
}

int Comm_SpotMatrix_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    return matrixTourPacket(kSpotMatrix, in, inLength, out, outLength);
}

}  // namespace ConfigSdk
