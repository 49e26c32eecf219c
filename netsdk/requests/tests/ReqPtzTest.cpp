/*
 * Checks the PTZ requests without a device: each is filled through SetRequestInfo, its serialized
 * JSON is compared, and hand-written replies are fed to Deserialize. Decoded values stay in the
 * request object, and the getters copy them into the caller's record, so a getter is useful only
 * after a reply has been read. Caller records begin with their own size, which limits what the
 * list and view-range getters touch. The replies are passed with length 0 and still parse, so the
 * text is read up to its terminator.
 */
#include "netsdk/requests/ReqPtz.h"

#include "netsdk/requests/tests/JsonTestUtil.h"

#include <gtest/gtest.h>

#include "netsdk/requests/tests/GuardedRecord.h"

#include <cstring>
#include <memory>
#include <string>

using NetSDK::Json::Value;

namespace {

// The length starts at -1, a value no real text has, so a Serialize that failed to set it would
// not pass for an empty text.
std::string textOf(IPDU& request)
{
    int length = -1;
    char* text = request.Serialize(length);
    return reqtest::ownedText(text, length).value_or(std::string());
}

// Returns a copy, because the parsed tree is a temporary. A missing "params" and a null one look
// the same here; tests that care about the difference compare the whole text.
Value paramsOf(IPDU& request)
{
    return reqtest::parse(textOf(request))["params"];
}

// The session has its top bit set so that signed and unsigned printing differ. The id is 9 * 256 +
// 43 = 2347.
const tagReqPublicParam kHeader{0x80000001u, MakeRequestId(9, 43), 0};

}  // namespace

TEST(PtzRequests, EnvelopesByKind)
{
    CReqPtzControlInstance instance(2);
    instance.SetRequestInfo(tagReqPublicParam{7, MakeRequestId(1, 43), 0});
    // Comparing the whole text fixes key order, spacing and the final newline as well as the
    // values. The id is 1 * 256 + 43 = 299, and no "object" is written, since this call is the one
    // that obtains it.
    EXPECT_EQ(textOf(instance),
              "{ \"id\" : 299, \"method\" : \"ptz.factory.instance\", \"params\" : { \"channel\" : 2 }, \"session\" : 7 }\n");
    EXPECT_EQ(instance.Deserialize("{\"result\": 1234}", 0), 0);
    EXPECT_EQ(instance.m_object, 1234u);
    // The result is the new object's id, so 0 is a failure although the reply itself parses.
    EXPECT_EQ(instance.Deserialize("{\"result\": 0}", 0), static_cast<int>(0x80000015u));

    CReqPtzRemovePreset remove;
    tagPTZ_Control_RemovePreset r{};
    r.nPresetIndex = 3;
    remove.SetRequestInfo(kHeader, &r);
    // The session 0x80000001 is written here as a signed 32-bit number, -2147483647. The destroy
    // call below writes the same session unsigned, as 2147483649.
    EXPECT_EQ(textOf(remove), "{ \"id\" : 2347, \"method\" : \"ptz.removePreset\", \"object\" : 0, \"params\" : { \"index\" : 3 }, "
                              "\"session\" : -2147483647 }\n");

    CReqPtzControlDestroy destroy;
    destroy.SetRequestInfo(0x80000001u, 2347, 0x90000000u);
    EXPECT_EQ(textOf(destroy), "{ \"id\" : 2347, \"method\" : \"ptz.destroy\", \"object\" : 2415919104, \"params\" : null, "
                               "\"session\" : 2147483649 }\n");

    CReqPtzSetViewRange view;
    tagPTZ_VIEW_RANGE_INFO range{8, 1800};
    // The object 0x90000000 is written signed here, as -1879048192, while destroy writes it
    // unsigned. The azimuth 1800 is divided by 1800 and gives 1.0.
    view.SetRequestInfo(0x80000001u, 2347, 0x90000000u, &range);
    EXPECT_EQ(textOf(view), "{ \"id\" : 2347, \"method\" : \"ptz.setViewRange\", \"object\" : -1879048192, \"params\" : { "
                            "\"viewRange\" : { \"AzimuthH\" : 1.000000000000000 } }, \"session\" : -2147483647 }\n");

    CReqPtzStatusProcDetach detach;
    // Only the low 32 bits of the pointer are sent: 0x1234567890ABCDEF becomes 0x90ABCDEF, which
    // reads back as a negative int. The braces reject a narrowing constant, so this line builds
    // only where pointers have 64 bits.
    detach.SetRequestInfo(1, 2, 3, reinterpret_cast<const void*>(uintptr_t{0x1234567890ABCDEFull}));
    EXPECT_EQ(paramsOf(detach)["proc"].asInt(), static_cast<int32_t>(0x90ABCDEFu));
    CReqPtzViewRangeDetach detachView;
    EXPECT_NE(textOf(detachView).find("\"ptz.detachViewRangeStatus\""), std::string::npos);
}

TEST(PtzRequests, AbsoluteMoveScaling)
{
    struct Case {
        int pan, tilt, zoom;
        double p, t, z;
    };
    // Pan below 1800 is divided by 1800, and from 1800 on 3600 is taken off first: 2700 gives -900
    // / 1800 = -0.5. Tilt is negated and divided by 1800, so -900 gives 0.5. Zoom is divided by
    // 128, so 1 gives 0.0078125. A value past its range, such as pan 3601 or zoom 129, is sent as
    // 0 and not clamped to the limit.
    const Case cases[] = {
        {900, -900, 64, 0.5, 0.5, 0.5},
        {1800, 1800, 128, -1.0, -1.0, 1.0},
        {3600, -18000, 0, 0.0, 10.0, 0.0},
        {3601, 1801, 129, 0.0, 0.0, 0.0},
        {-1, -18001, -5, 0.0, 0.0, 0.0},
        {2700, 0, 1, -0.5, 0.0, 0.0078125},
    };
    for (const Case& c : cases) {
        tagPTZ_Control_Absolutely a{};
        a.nPositionX = c.pan;
        a.nPositionY = c.tilt;
        a.nZoom = c.zoom;
        // 0.25 is exact in both float and double, so the equality check below holds without a
        // tolerance.
        a.fSpeed[0] = 0.25f;
        CReqPtzControlAbsolutely move;
        move.SetRequestInfo(kHeader, &a);
        const Value params = paramsOf(move);
        EXPECT_DOUBLE_EQ(params["position"][0].asDouble(), c.p) << c.pan;
        EXPECT_NEAR(params["position"][1].asDouble(), c.t, 1e-6) << c.tilt;
        EXPECT_DOUBLE_EQ(params["position"][2].asDouble(), c.z) << c.zoom;
        EXPECT_DOUBLE_EQ(params["speed"][0].asDouble(), 0.25);
    }
    // View range: 1800 is +1 here, 3600 gives 0, 3601 the integer 0.
    struct ViewCase {
        int azimuth;
        const char* text;
    };
    // The comparison is on text because 3600 and 3601 are both zero as numbers. The first is a
    // computed 0.0, the second the integer written for a value out of range.
    const ViewCase views[] = {{1800, "1.000000000000000"}, {3600, "0.000000000000000"}, {3601, "0"}, {2700, "-0.5000000000000000"}};
    for (const ViewCase& v : views) {
        tagPTZ_VIEW_RANGE_INFO range{8, v.azimuth};
        CReqPtzSetViewRange set;
        set.SetRequestInfo(1, 2, 3, &range);
        // The closing " }" belongs to the match: without it the expected "0" would also be found
        // at the start of "0.000000000000000".
        EXPECT_NE(textOf(set).find(std::string("\"AzimuthH\" : ") + v.text + " }"), std::string::npos) << v.azimuth;
    }
}

TEST(PtzRequests, FocusContinuousAndPresets)
{
    CReqPtzFocusAbsolutely focus;
    // Both values are one past their maximum and are sent as 0. The maxima 8191 and 7 below give
    // 1.0, so each is divided by its maximum: 8191 / 8192 would miss the tolerance of 1e-6.
    tagPTZ_Focus_Absolutely f{8192, 8};
    focus.SetRequestInfo(kHeader, &f);
    Value params = paramsOf(focus);
    EXPECT_EQ(params["value"].asDouble(), 0.0);
    EXPECT_EQ(params["speed"].asDouble(), 0.0);
    f = tagPTZ_Focus_Absolutely{8191, 7};
    focus.SetRequestInfo(kHeader, &f);
    params = paramsOf(focus);
    EXPECT_NEAR(params["value"].asDouble(), 1.0, 1e-6);
    EXPECT_NEAR(params["speed"].asDouble(), 1.0, 1e-6);
    CReqPtzFocusAbsolutely untouched;
    // With a null record the whole call is ignored, header included: the session stays 0 and does
    // not become 5.
    untouched.SetRequestInfo(tagReqPublicParam{5, 6, 7}, nullptr);
    EXPECT_EQ(untouched.m_session, 0u);

    CReqPtzControlContinuously cont;
    tagPTZ_Control_Continuously c{};
    // Continuous speeds and the timeout pass through unscaled, unlike the absolute positions.
    c.fSpeed[2] = -0.5f;
    c.nTimeOut = 30;
    cont.SetRequestInfo(kHeader, &c);
    params = paramsOf(cont);
    EXPECT_EQ(params["timeout"].asInt(), 30);
    EXPECT_EQ(params["speed"][2].asDouble(), -0.5);

    CReqPtzGotoPreset go;
    tagPTZ_Control_GotoPreset g{12, {1, 1, 1}};
    go.SetRequestInfo(kHeader, &g);
    EXPECT_EQ(paramsOf(go)["index"].asInt(), 12);

    CReqPtzSetPreset set;
    tagNET_PTZ_PRESET preset{};
    preset.nIndex = 4;
    // The name is read no further than its array and loses its last byte, so 63 characters are
    // sent.
    std::memset(preset.szName, 'n', sizeof(preset.szName));  // no terminator
    set.SetRequestInfo(1, 2, 3, &preset);
    EXPECT_EQ(paramsOf(set)["name"].asString(), std::string(63, 'n'));
    EXPECT_EQ(set.Deserialize("{\"result\": true}", 0), 0);
    // A known device code is translated, here to 0x80000007. Text that does not parse gives
    // 0x80000015.
    EXPECT_EQ(set.Deserialize("{\"result\": false, \"error\": {\"code\": 285409281}}", 0), static_cast<int>(0x80000007u));
    EXPECT_EQ(set.Deserialize("nope", 0), static_cast<int>(0x80000015u));
}

TEST(PtzRequests, PresetListCapacityAndCounts)
{
    std::string presets;
    for (int i = 1; i <= 5; ++i) {
        presets += std::string(i > 1 ? ", " : "") + "{\"Index\": " + std::to_string(i) + ", \"Name\": \"P" + std::to_string(i) + "\"}";
    }
    CReqPtzGetPreset get;
    ASSERT_EQ(get.Deserialize(("{\"result\": true, \"params\": {\"presets\": [" + presets + "]}}").c_str(), 0), 0);
    tagNET_PTZ_PRESET entries[2] = {};
    // The fields are size, capacity, returned count and array. There is room for two of the five
    // presets.
    tagNET_PTZ_PRESET_LIST list{sizeof(tagNET_PTZ_PRESET_LIST), 2, 0, entries};
    EXPECT_EQ(get.GetPresetList(&list), 0);
    // The returned count is the number the device listed, not the number copied, so a caller can
    // see that its array was too small.
    EXPECT_EQ(list.dwRetPresetNum, 5u);
    EXPECT_EQ(entries[1].nIndex, 2);
    EXPECT_STREQ(entries[1].szName, "P2");

    tagNET_PTZ_PRESET_LIST bad{sizeof(tagNET_PTZ_PRESET_LIST), 0, 0, entries};
    EXPECT_EQ(get.GetPresetList(&bad), static_cast<int>(0x80000007u));

    CReqPtzGetPreset none;
    ASSERT_EQ(none.Deserialize("{\"result\": true, \"params\": {\"presets\": []}}", 0), 0);
    // The stale count of 9 must be overwritten with 0 when the device has no presets.
    tagNET_PTZ_PRESET_LIST empty{sizeof(tagNET_PTZ_PRESET_LIST), 2, 9, entries};
    none.GetPresetList(&empty);
    EXPECT_EQ(empty.dwRetPresetNum, 0u);

    std::string many;
    for (int i = 0; i < 300; ++i) {
        many += std::string(i ? ", " : "") + "{\"Index\": " + std::to_string(i) + "}";
    }
    // At most 256 presets are stored, while the total of 300 is kept separately and is what a
    // caller would be told.
    CReqPtzGetPreset big;
    ASSERT_EQ(big.Deserialize(("{\"result\": true, \"params\": {\"presets\": [" + many + "]}}").c_str(), 0), 0);
    EXPECT_EQ(big.m_presets.size(), 256u);
    EXPECT_EQ(big.m_total, 300u);

    // A caller's older list of 20 bytes gets the count but no entries: its
    // array pointer lies beyond its size.
    tagNET_PTZ_PRESET_LIST older{20, 2, 0, entries};
    // The earlier copy left 1 here, the very value a wrong copy would write again. The -7 makes
    // any write visible.
    entries[0].nIndex = -7;
    CReqPtzGetPreset again;
    again.Deserialize(("{\"result\": true, \"params\": {\"presets\": [" + presets + "]}}").c_str(), 0);
    again.GetPresetList(&older);
    EXPECT_EQ(older.dwRetPresetNum, 5u);
    EXPECT_EQ(entries[0].nIndex, -7);
    CReqPtzGetPreset failing;
    EXPECT_EQ(failing.Deserialize("{\"result\": false}", 0), static_cast<int>(0x80000015u));
}

TEST(PtzRequests, PresetListReadsNoMemberPastTheCallersSize)
{
    std::string presets;
    for (int i = 1; i <= 5; ++i) {
        presets += std::string(i > 1 ? ", " : "") + "{\"Index\": " + std::to_string(i) + "}";
    }
    const std::string reply = "{\"result\": true, \"params\": {\"presets\": [" + presets + "]}}";
    using T = tagNET_PTZ_PRESET_LIST;
    // A 12-byte list (size, capacity, returned count): its array pointer is
    // not there to test; it gets the count.
    {
        CReqPtzGetPreset get;
        ASSERT_EQ(get.Deserialize(reply.c_str(), 0), 0);
        testrecord::GuardedRecord rec(12, alignof(T));
        ASSERT_TRUE(rec.ok());
        rec.put<uint32_t>(0, 12);
        rec.put<uint32_t>(4, 2);
        // An array pointer that lies past the record's size is not an error, so the call succeeds
        // with the count alone.
        EXPECT_EQ(get.GetPresetList(rec.as<T>()), 0);
        EXPECT_EQ(rec.get<uint32_t>(8), 5u);
    }
    // A 4-byte list: nothing of it is read past its size, nothing written.
    {
        CReqPtzGetPreset get;
        ASSERT_EQ(get.Deserialize(reply.c_str(), 0), 0);
        testrecord::GuardedRecord rec(4, alignof(T));
        ASSERT_TRUE(rec.ok());
        rec.put<uint32_t>(0, 4);
        // The capacity lies past the size too, so it cannot be refused as 0. The call succeeds and
        // has nowhere to put the count.
        EXPECT_EQ(get.GetPresetList(rec.as<T>()), 0);
        EXPECT_EQ(rec.get<uint32_t>(0), 4u);
    }
    // Within the size a capacity of 0 or a null array is still refused.
    CReqPtzGetPreset get;
    ASSERT_EQ(get.Deserialize(reply.c_str(), 0), 0);
    T noArray{sizeof(T), 2, 0, nullptr};
    EXPECT_EQ(get.GetPresetList(&noArray), static_cast<int>(0x80000007u));
    // Twelve bytes include the capacity but not the array, so it is the capacity of 0 that causes
    // the refusal. The count is left alone.
    T noRoom{12, 0, 0, nullptr};
    EXPECT_EQ(get.GetPresetList(&noRoom), static_cast<int>(0x80000007u));
    EXPECT_EQ(noRoom.dwRetPresetNum, 0u);
}

TEST(PtzRequests, StatusDecoding)
{
    CReqPtzStatus status;
    status.SetRequestInfo(kHeader);
    EXPECT_EQ(paramsOf(status).type(), NetSDK::Json::nullValue);
    const char* reply =
        "{\"params\": {\"status\": {\"PTS\": 1.5, \"Sequence\": 3, \"UTC\": 1600000000, \"PresetID\": 2, \"PresetStatus\": "
        "\"Reach\", \"ZoomStatus\": \"Zooming\", \"MoveStatus\": \"idle\", \"Action\": \"Pattern\", \"Postion\": [-0.5, "
        "0.5, 0.25], \"Focus\": {\"Status\": \"Focusing\", \"FocusPosition\": 0.75}, \"IsEffectiveInTimeSection\": true}}}";
    // The reply has no "result" at all: this request succeeds because the status object is there.
    ASSERT_EQ(status.Deserialize(reply, 0), 0);
    QX_PTZ_LOCATION_INFO info{};
    status.GetStatusResult(&info);
    // The inverse of the absolute move: pan -0.5 gives 3600 - 900 = 2700, tilt 0.5 gives -900, and
    // zoom 0.25 gives 0.25 * 128 = 32.
    EXPECT_EQ(info.nPTZPan, 2700);
    EXPECT_EQ(info.nPTZTilt, -900);
    EXPECT_EQ(info.nPTZZoom, 32);
    EXPECT_EQ(info.bState, 0);  // "idle" in lower case
    EXPECT_EQ(info.bAction, 3);
    EXPECT_EQ(info.bZoomState, 1);
    EXPECT_EQ(info.bFocusState, 1);
    EXPECT_EQ(info.bEffectiveInTimeSection, 1);
    EXPECT_EQ(info.dwPresetID, 2u);
    EXPECT_EQ(info.emPresetStatus, 1);
    EXPECT_EQ(info.dwUTC, 1600000000u);
    EXPECT_FLOAT_EQ(info.fFocusPosition, 0.75f);
    // A position of two elements is not used: pan would otherwise be 900. The getter writes 0 over
    // the 2700 from the reply before.
    EXPECT_EQ(status.Deserialize("{\"params\": {\"status\": {\"Postion\": [0.5, 0.5]}}}", 0), 0);
    status.GetStatusResult(&info);
    EXPECT_EQ(info.nPTZPan, 0);
    // Valid JSON without a status gives -1, which differs from the code for text that does not
    // parse.
    EXPECT_EQ(status.Deserialize("{\"params\": {}}", 0), -1);
    EXPECT_EQ(status.Deserialize("x", 0), static_cast<int>(0x80000015u));
}

TEST(PtzRequests, RepliesWithoutResultAreJudgedByThemselves)
{
    CReqPtzStatusProcDetach detach;
    EXPECT_EQ(detach.Deserialize("{\"result\": true}", 0), 0);
    EXPECT_EQ(detach.GetRespondTpye(), 1);
    // No "result" now: the earlier success does not carry over to the
    // result, though the respond type stays what that reply made it.
    EXPECT_EQ(detach.Deserialize("{\"error\": {\"code\": 286261250}}", 0), static_cast<int>(0x80000093u));
    EXPECT_EQ(detach.GetRespondTpye(), 1);
    // A refusal without an error code gives the general 0x80000015 and, unlike the reply above
    // that has no "result", sets the respond type to 0.
    EXPECT_EQ(detach.Deserialize("{\"result\": false}", 0), static_cast<int>(0x80000015u));
    EXPECT_EQ(detach.GetRespondTpye(), 0);

    CReqPtzControlDestroy destroy;
    EXPECT_EQ(destroy.Deserialize("{\"result\": true}", 0), 0);
    EXPECT_EQ(destroy.Deserialize("{}", 0), static_cast<int>(0x80000015u));
    // Here a reply without "result" resets the respond type, whereas the detach request above
    // keeps its 1.
    EXPECT_EQ(destroy.GetRespondTpye(), 0);

    CReqGetPtzViewRangeState view;
    // The refusal decides the return value, yet the status in the same reply is decoded and can be
    // fetched below.
    EXPECT_EQ(view.Deserialize("{\"result\": false, \"error\": {\"code\": 286261252}, \"params\": {\"status\": {\"Distance\": "
                               "12.5, \"AngelH\": 3.25, \"AzimuthH\": -0.5, \"InclinationH\": 0.5}}}",
                               0),
              static_cast<int>(0x800001a2u));
    tagQX_OUT_PTZ_VIEW_RANGE_STATUS out{};
    out.dwSize = sizeof(out);
    view.GetPtzViewRangeInfo(&out);
    EXPECT_DOUBLE_EQ(out.dbDistance, 12.5);
    // 3.25 is multiplied by ten and 32.5 loses its fraction. The azimuth -0.5 gives 3600 - 900 =
    // 2700, and the inclination 0.5 is scaled by 900 to 450.
    EXPECT_EQ(out.nAngelH, 32);
    EXPECT_EQ(out.nAzimuthH, 2700);
    EXPECT_EQ(out.nInclinationH, 450);
    // A caller's shorter version: nothing written past its 20 bytes.
    unsigned char raw[sizeof(tagQX_OUT_PTZ_VIEW_RANGE_STATUS)];
    // The fill marks every byte, so a write past the 20 shows up. The size has to be stored after
    // it.
    std::memset(raw, 0xEE, sizeof(raw));
    const uint32_t size = 20;
    std::memcpy(raw, &size, 4);
    view.GetPtzViewRangeInfo(reinterpret_cast<tagQX_OUT_PTZ_VIEW_RANGE_STATUS*>(raw));
    for (size_t i = 20; i < sizeof(raw); ++i) {
        EXPECT_EQ(raw[i], 0xEE) << i;
    }
    CReqGetPtzViewRangeState never;
    out = tagQX_OUT_PTZ_VIEW_RANGE_STATUS{};
    out.dwSize = sizeof(out);
    out.nAngelH = 77;
    // With no reply decoded the getter leaves the caller's record as it was, so 77 survives.
    never.GetPtzViewRangeInfo(&out);
    EXPECT_EQ(out.nAngelH, 77);

    CReqPtzSetViewRange set;
    EXPECT_EQ(set.Deserialize("{}", 0), static_cast<int>(0x80000015u));
    // For this request a reply without "result" leaves the error code itself as the respond type,
    // not 0 or 1.
    EXPECT_EQ(set.GetRespondTpye(), static_cast<int>(0x80000015u));
    EXPECT_EQ(set.Deserialize("{\"result\": true}", 0), 0);

    CReqPtzGotoPreset go;
    EXPECT_EQ(go.Deserialize("{\"result\": true}", 0), 0);
    // The same object has just succeeded, so this shows that the earlier result is not reused.
    EXPECT_EQ(go.Deserialize("{\"id\": 3}", 0), static_cast<int>(0x80000015u));
}
