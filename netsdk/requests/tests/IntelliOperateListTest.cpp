// Record copies between versions: every caller size of each record, with
// the caller's buffer exactly dwSize bytes long (the sanitizers catch any
// byte read or written past it), and the members that fit copied.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "netsdk/requests/ReqIntelliOperateList.h"

namespace {

struct IolMember {
    std::size_t offset;
    std::size_t size;
};

#define IOL_M(T, m) IolMember{offsetof(T, m), sizeof(T::m)}

// Every caller size from 4 to the full size, both directions.
template <typename T>
void iolEverySize(const std::vector<IolMember>& blocks, const std::function<void(uint8_t*, uint32_t)>& prepare = {})
{
    for (uint32_t size = 4; size <= sizeof(T); ++size) {
        SCOPED_TRACE(size);
        // The caller's record, exactly `size` bytes, every byte set.
        std::unique_ptr<uint8_t[]> caller(new uint8_t[size]);
        for (uint32_t i = 0; i < size; ++i) caller[i] = static_cast<uint8_t>(i * 7 + 1);
        std::memcpy(caller.get(), &size, 4);
        if (prepare) prepare(caller.get(), size);
        auto full = std::make_unique<T>();
        std::memset(full.get(), 0, sizeof(T));
        full->dwSize = sizeof(T);
        CReqIntelliOperateList::InterfaceParamConvert(reinterpret_cast<const T*>(caller.get()), full.get());
        EXPECT_EQ(full->dwSize, sizeof(T));
        const auto* f = reinterpret_cast<const uint8_t*>(full.get());
        for (const IolMember& m : blocks) {
            bool fits = m.offset + m.size <= size;
            if (fits) {
                EXPECT_EQ(std::memcmp(f + m.offset, caller.get() + m.offset, m.size), 0) << "member at " << m.offset;
            } else {
                for (std::size_t i = 0; i < m.size; ++i) ASSERT_EQ(f[m.offset + i], 0) << "member at " << m.offset;
            }
        }
        // Back into another record of the caller's size.
        std::unique_ptr<uint8_t[]> back(new uint8_t[size]);
        std::memset(back.get(), 0xCC, size);
        std::memcpy(back.get(), &size, 4);
        if (prepare) prepare(back.get(), size);
        CReqIntelliOperateList::InterfaceParamConvert(full.get(), reinterpret_cast<T*>(back.get()));
        uint32_t backSize = 0;
        std::memcpy(&backSize, back.get(), 4);
        EXPECT_EQ(backSize, size) << "dwSize is never copied";
    }
}

using Card = tagNET_RECORDSET_ACCESS_CTL_CARD;

// The caller's fingerprint packet carries its own size when the record
// holds it.
void iolPacketSized(uint8_t* record, uint32_t size)
{
    constexpr std::size_t at = offsetof(Card, stuFingerprint);
    if (at + 4 <= size) {
        uint32_t packet = sizeof(tagNET_ACCESSCTLCARD_FINGERPRINT_PACKET);
        std::memcpy(record + at, &packet, 4);
    }
}

}  // namespace

TEST(IntelliOperateList, EveryCallerSizeOfEveryRecord)
{
    using P = tagNET_CTRL_RECORDSET_PARAM;
    iolEverySize<P>({IOL_M(P, emType), IOL_M(P, pBuf), IOL_M(P, nBufLen)});
    iolEverySize<Card>({IOL_M(Card, nRecNo), IOL_M(Card, stuCreateTime), IOL_M(Card, nDoors), IOL_M(Card, nUseTime),
                        IOL_M(Card, bIsValid), IOL_M(Card, bHandicap), IOL_M(Card, bExtraFlag),
                        IOL_M(Card, byExtension)},
                       iolPacketSized);
    using W = tagNET_RECORDSET_ACCESS_CTL_PWD;
    iolEverySize<W>({IOL_M(W, nRecNo), IOL_M(W, stuCreateTime), IOL_M(W, nDoorNum), IOL_M(W, nDoors)});
    using R = tagNET_RECORDSET_ACCESS_CTL_CARDREC;
    iolEverySize<R>({IOL_M(R, nRecNo), IOL_M(R, stuTime), IOL_M(R, bFlag), IOL_M(R, nValue3), IOL_M(R, nValue5)});
    using H = tagNET_RECORDSET_HOLIDAY;
    iolEverySize<H>({IOL_M(H, nRecNo), IOL_M(H, nListNum), IOL_M(H, nList), IOL_M(H, stuTime2), IOL_M(H, bFlag)});
    using A = tagNET_RECORD_ANNOUNCEMENT_INFO;
    iolEverySize<A>({IOL_M(A, nRecNo), IOL_M(A, stuTime1), IOL_M(A, stuTime3), IOL_M(A, nValue2)});
    using F = tagNET_ACCESSCTLCARD_FINGERPRINT_PACKET;
    iolEverySize<F>({IOL_M(F, nParam1), IOL_M(F, nParam2), IOL_M(F, pData)});
}

TEST(IntelliOperateList, CardFlagsAfterTheNameAreNotReadEarly)
{
    // A caller whose record ends after the first-enter flag: the flags past
    // the uncopied texts lie beyond its end and are left alone.
    const uint32_t size = offsetof(Card, bFirstEnter) + 1;
    std::unique_ptr<uint8_t[]> caller(new uint8_t[size]);
    std::memset(caller.get(), 1, size);
    std::memcpy(caller.get(), &size, 4);
    iolPacketSized(caller.get(), size);
    auto full = std::make_unique<Card>();
    std::memset(full.get(), 0, sizeof(Card));
    full->dwSize = sizeof(Card);
    CReqIntelliOperateList::InterfaceParamConvert(reinterpret_cast<const Card*>(caller.get()), full.get());
    EXPECT_EQ(full->bFirstEnter, 1);
    EXPECT_EQ(full->bHandicap, 0);
    EXPECT_EQ(full->bExtraFlag, 0);

    // A record that ends right after the validity flag fills nothing from
    // the packet on; the full record keeps its preset packet size.
    const uint32_t older = offsetof(Card, bIsValid) + 1;
    std::unique_ptr<uint8_t[]> old(new uint8_t[older]);
    std::memset(old.get(), 1, older);
    std::memcpy(old.get(), &older, 4);
    std::memset(full.get(), 0, sizeof(Card));
    full->dwSize = sizeof(Card);
    full->stuFingerprint.dwSize = sizeof full->stuFingerprint;
    CReqIntelliOperateList::InterfaceParamConvert(reinterpret_cast<const Card*>(old.get()), full.get());
    EXPECT_EQ(full->bIsValid, 1);
    EXPECT_EQ(full->stuFingerprint.dwSize, sizeof full->stuFingerprint);
    EXPECT_EQ(full->stuFingerprint.nParam1, 0);
    EXPECT_EQ(full->bFirstEnter, 0);
}

TEST(IntelliOperateList, TextsAreCutAndTheNameIsNotCarried)
{
    auto from = std::make_unique<Card>();
    std::memset(from.get(), 0, sizeof(Card));
    from->dwSize = sizeof(Card);
    from->stuFingerprint.dwSize = sizeof from->stuFingerprint;
    std::memset(from->szPassword, 'p', sizeof from->szPassword);  // 64 characters, unterminated
    std::strcpy(from->szCardName, "a name");
    from->bHandicap = true;
    auto to = std::make_unique<Card>();
    std::memset(to.get(), 0, sizeof(Card));
    to->dwSize = sizeof(Card);
    CReqIntelliOperateList::InterfaceParamConvert(from.get(), to.get());
    EXPECT_EQ(std::string(to->szPassword), std::string(63, 'p'));
    EXPECT_EQ(to->szCardName[0], 0);
    EXPECT_TRUE(to->bHandicap);
    EXPECT_EQ(to->stuFingerprint.dwSize, 0u) << "a nested dwSize is not copied";

    // A holiday back into a caller whose record ends inside its text.
    tagNET_RECORDSET_HOLIDAY full{};
    full.dwSize = sizeof full;
    full.nListNum = 4;
    std::strcpy(full.szText, "Festival");
    tagNET_RECORDSET_HOLIDAY caller{};
    caller.dwSize = offsetof(tagNET_RECORDSET_HOLIDAY, szText) + 8;
    std::strcpy(caller.szText, "mine");
    CReqIntelliOperateList::InterfaceParamConvert(&full, &caller);
    EXPECT_EQ(caller.nListNum, 4);
    EXPECT_STREQ(caller.szText, "mine");

    // Null records and zero sizes copy nothing.
    tagNET_RECORDSET_HOLIDAY zero{};
    CReqIntelliOperateList::InterfaceParamConvert(&full, &zero);
    EXPECT_EQ(zero.nListNum, 0);
    CReqIntelliOperateList::InterfaceParamConvert(&full, static_cast<tagNET_RECORDSET_HOLIDAY*>(nullptr));
}
