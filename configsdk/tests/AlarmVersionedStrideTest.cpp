// The sensor alarms at every caller size around the end of each member: an
// older caller gets the members its size covers, at its own stride, and
// nothing past the length it gave; its records pack back at that stride.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "configsdk/AlarmLinkage.h"
#include "configsdk/qxconfigsdk.h"
#include "netsdk/include/qxconfigsdk_versioned.h"
#include "netsdk/transport/platform/JsonValue.h"

namespace alarm_versioned_stride_test {

namespace Json = NetSDK::Json;
using T = tagAV_CFG_TemperatureAlarm;
using F = tagAV_CFG_FanSpeedAlarm;

// The 64 bytes behind the given length carry this value, so a write past the length shows as a
// changed byte.
constexpr uint8_t kGuard = 0x5A;

// Both entries give each probed member a non-zero or non-empty value, so a zero or an empty text
// after the round trip means the size did not cover it.
const char* const kAnswer =
    R"({"result":true,"params":{"table":[)"
    R"({"Name":"first","Enable":true,"Normal":[1.5,2.5],"EventHandler":{"RecordEnable":true}},)"
    R"({"Name":"second","Enable":true,"Normal":[3,4],"EventHandler":{"RecordEnable":true}}]}})";

// Byte positions inside one record: the End members are one past a member's last byte, the At
// members its first byte. A stride covers a member once it reaches that member's End.
struct Sizes {
    const char* name;
    std::size_t full;
    std::size_t enableEnd;
    std::size_t nameEnd;
    std::size_t normalEnd;
    std::size_t nameAt;
    std::size_t normalAt;
};

// The place and width of the normal bounds come in as arguments because the two records name that
// member differently, fNormal and nNormal.
template <typename R>
Sizes sizesOf(const char* name, std::size_t normalAt, std::size_t normalWidth)
{
    // The initializers follow the declaration order of Sizes, so a member added there needs its
    // value at the same place here. The null pointer is only an operand of sizeof, which does not
    // evaluate it.
    return Sizes{name,
                 sizeof(R),
                 offsetof(R, bEnable) + sizeof(int32_t),
                 offsetof(R, szName) + sizeof(static_cast<R*>(nullptr)->szName),
                 normalAt + normalWidth,
                 offsetof(R, szName),
                 normalAt};
}

Json::Value doc(const std::string& text)
{
    Json::Value v;
    Json::Reader reader;
    EXPECT_TRUE(reader.parse(text, v, false)) << text;
    return v;
}

TEST(AlarmVersionedStride, OlderCallersGetWhatTheirSizeCovers)
{
    const Sizes kinds[] = {
        sizesOf<T>("TemperatureAlarm", offsetof(T, fNormal), sizeof(static_cast<T*>(nullptr)->fNormal)),
        sizesOf<F>("FanSpeedAlarm", offsetof(F, nNormal), sizeof(static_cast<F*>(nullptr)->nNormal)),
    };
    for (const Sizes& k : kinds) {
        std::vector<std::size_t> strides;
        // (the two bounds are two members: the lower one ends 4 bytes in)
        for (std::size_t end : {k.enableEnd, k.nameEnd, k.normalAt + 4, k.normalEnd, k.full}) {
            // Each end is tried one byte short, exactly and one byte over; the full size has no
            // stride above it.
            strides.push_back(end - 1);
            strides.push_back(end);
            if (end < k.full) {
                strides.push_back(end + 1);
            }
        }
        for (std::size_t s : strides) {
            SCOPED_TRACE(std::string(k.name) + " at stride " + std::to_string(s));
            // Two records lie end to end, the second at byte s. Since s can be odd, words go in
            // and out through memcpy instead of an int32_t pointer.
            const std::size_t length = 2 * s;
            std::vector<uint8_t> buf(length + 64, 0);
            std::fill(buf.begin() + static_cast<std::ptrdiff_t>(length), buf.end(), kGuard);
            const uint32_t size = static_cast<uint32_t>(s);
            std::memcpy(buf.data(), &size, 4);
            std::memcpy(buf.data() + s, &size, 4);
            if (s == k.full) {
                // a caller of the full declaration prepares the linkage's own sizes
                for (int i = 0; i < 2; ++i) {
                    // The handler is found by counting back from the end of the record, which
                    // holds only while it is the last member.
                    auto* handler = buf.data() + i * s + (k.full - sizeof(tagAV_CFG_EventHandler));
                    ConfigSdk::InitEventHandler(reinterpret_cast<tagAV_CFG_EventHandler*>(handler));
                }
            }
            unsigned int ret = 0;
            ASSERT_EQ(CLIENT_ParseData(k.name, kAnswer, buf.data(), static_cast<unsigned>(length), &ret), 1);
            EXPECT_EQ(ret, length);
            EXPECT_TRUE(std::all_of(buf.begin() + static_cast<std::ptrdiff_t>(length), buf.end(),
                                    [](uint8_t b) { return b == kGuard; }));
            for (int i = 0; i < 2; ++i) {
                const uint8_t* r = buf.data() + i * s;
                if (s >= k.enableEnd) {
                    int32_t enable = 0;
                    std::memcpy(&enable, r + 4, 4);
                    EXPECT_EQ(enable, 1) << i;
                } else {
                    // With the flag at byte 4 and its end at 8, stride 7 checks bytes 4 to 6: a
                    // partly covered flag must stay zero, not receive some of its bytes.
                    for (std::size_t b = 4; b < s; ++b) {
                        EXPECT_EQ(r[b], 0) << i << " byte " << b;
                    }
                }
                const std::string name = s >= k.nameEnd ? std::string(reinterpret_cast<const char*>(r + k.nameAt)) : "";
                EXPECT_EQ(name, s >= k.nameEnd ? (i == 0 ? "first" : "second") : "") << i;
                if (s < k.nameEnd) {
                    // not one byte of the name reaches a caller whose size does not cover it
                    const std::size_t stop = std::min(s, k.nameEnd);
                    // Here stop equals s, so a stride that ends before the name starts makes the
                    // loop empty.
                    for (std::size_t b = k.nameAt; b < stop; ++b) {
                        EXPECT_EQ(r[b], 0) << i << " byte " << b;
                    }
                }
            }
            // packed back at the caller's stride: covered members as read, the others as zero
            std::string text(1 << 20, '\0');
            ASSERT_EQ(CLIENT_PacketData(k.name, buf.data(), static_cast<unsigned>(length), text.data(),
                                        static_cast<unsigned>(text.size())),
                      1);
            // The buffer starts zero-filled and c_str() cuts at the first terminator, so the
            // unused rest of it does not reach the parser.
            const Json::Value v = doc(text.c_str());
            ASSERT_EQ(v.size(), 2u);
            EXPECT_EQ(v[0]["Enable"].asBool(), s >= k.enableEnd);
            EXPECT_EQ(v[1]["Name"].asString(), s >= k.nameEnd ? "second" : "");
            // Each bound takes 4 bytes. At a stride of normalAt + 5 the first bound packs as 3 and
            // the second as 0.
            EXPECT_EQ(v[1]["Normal"][0].asDouble(), s >= k.normalAt + 4 ? 3.0 : 0.0);
            EXPECT_EQ(v[1]["Normal"][1].asDouble(), s >= k.normalEnd ? 4.0 : 0.0);
            // Even one byte below the full size the handler counts as not covered and its flag
            // packs as false.
            EXPECT_EQ(v[0]["EventHandler"]["RecordEnable"].asBool(), s == k.full);
        }
    }
}

}  // namespace alarm_versioned_stride_test
