// Parking-controller requests (see ReqParkingControl.h).
#include "netsdk/requests/ReqParkingControl.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

#include "netsdk/requests/ParamConvert.h"

using NetSDK::Json::Value;
namespace pc = ParamConvert;

bool CReqParkingControlAction::OnDeserialize(const Value& reply)
{
    // The reply is const, so looking up a missing key yields null and adds nothing to it.
    const Value& result = reply["result"];
    if (result.isNull()) return false;
    return result.asBool();
}

// --- LED display -----------------------------------------------------------------------------

CReqParkingControlSetLED::CReqParkingControlSetLED() : CReqParkingControlAction("ParkingControl.setLED"), m_led{}
{
    // Marks the zeroed record as full size, so it can serve as the target of
    // InterfaceParamConvert. SetRequestInfo later assigns the whole structure, and the caller's
    // dwSize replaces this one.
    m_led.dwSize = sizeof m_led;
}

bool CReqParkingControlSetLED::OnSerialize(Value& root)
{
    // The index is emLEDSpeed itself, so the order of the names is part of the protocol. The null
    // in slot 3 stands for a speed sent as JSON null.
    static const char* const kSpeeds[] = {"Slow", "Normal", "High", nullptr};
    Value& params = root["params"];
    // As unsigned, a negative speed becomes a large number and fails the single test below: -1
    // turns into 4294967295.
    const auto speed = static_cast<uint32_t>(m_led.emLEDSpeed);
    if (speed <= 3) {
        // The lookup alone creates the key with a null value. Speed 3 therefore sends
        // "speed":null, while speed 4 never gets here and sends no key.
        Value& s = params["speed"];
        if (kSpeeds[speed] != nullptr) s = kSpeeds[speed];
    }
    params["count"] = m_led.nCount;
    // Bounded by the array's size, so a text that fills all of szCustomData needs no terminator.
    params["customData"] = std::string(m_led.szCustomData, ::strnlen(m_led.szCustomData, sizeof m_led.szCustomData));
    return true;
}

void CReqParkingControlSetLED::InterfaceParamConvert(const tagNET_CTRL_ECK_LED_SET_PARAM* from,
                                                     tagNET_CTRL_ECK_LED_SET_PARAM* to)
{
    using R = tagNET_CTRL_ECK_LED_SET_PARAM;
    static const pc::Member kMembers[] = {pc::block(offsetof(R, emLEDSpeed), 4), pc::block(offsetof(R, nCount), 4),
                                          pc::text(offsetof(R, szCustomData), 512)};
    pc::Convert(from, to, kMembers);
}

// --- IC cards -----------------------------------------------------------------------------------

CReqParkingControlImportICCard::CReqParkingControlImportICCard()
    : CReqParkingControlAction("ParkingControl.importICCard"), m_cards{}
{
    m_cards.dwSize = sizeof m_cards;
    // Each card is a versioned record with a size of its own, so setting the outer dwSize is not
    // enough for the nested conversion.
    for (tagNET_ECK_IC_CARD& c : m_cards.stuCards) c.dwSize = sizeof c;
}

bool CReqParkingControlImportICCard::OnSerialize(Value& root)
{
    // Indexed directly by emCardType. The first two slots only keep the numbering in step; the
    // range test below starts at 2 and never reads them.
    static const char* const kTypes[] = {nullptr, nullptr, "Temp", "Long", "Admin", "BlackList"};
    // Keeps the loop within stuCards whatever the caller wrote: -5 sends no card and 80 sends 50.
    // With no card, "params" is not created here.
    const int n = std::clamp(m_cards.nCount, 0, 50);
    for (int i = 0; i < n; ++i) {
        const tagNET_ECK_IC_CARD& card = m_cards.stuCards[i];
        Value& entry = root["params"]["Info"][i];
        entry["Num"] = card.nCardNum;
        // Creating the key before the test makes an unlisted type go out as "CardType":null, so an
        // entry has both keys in either case.
        Value& type = entry["CardType"];
        if (card.emCardType >= 2 && card.emCardType <= 5) type = kTypes[card.emCardType];
    }
    return true;
}

void CReqParkingControlImportICCard::InterfaceParamConvert(const tagNET_ECK_IC_CARD* from, tagNET_ECK_IC_CARD* to)
{
    static const pc::Member kMembers[] = {pc::block(offsetof(tagNET_ECK_IC_CARD, nCardNum), 4),
                                          pc::block(offsetof(tagNET_ECK_IC_CARD, emCardType), 4)};
    pc::Convert(from, to, kMembers);
}

void CReqParkingControlImportICCard::InterfaceParamConvert(const tagNET_CTRL_ECK_IC_CARD_IMPORT_PARAM* from,
                                                           tagNET_CTRL_ECK_IC_CARD_IMPORT_PARAM* to)
{
    using R = tagNET_CTRL_ECK_IC_CARD_IMPORT_PARAM;
    // The count goes as a plain block, while the 50 cards are converted one at a time through the
    // card overload. That lets a card's own size differ between the two sides.
    static const pc::Member kMembers[] = {
        pc::block(offsetof(R, nCount), 4), pc::nestedArray(offsetof(R, stuCards), 50, [](const void* f, void* t) {
            // The casts pick the overload for a single card; the table passes untyped pointers.
            CReqParkingControlImportICCard::InterfaceParamConvert(static_cast<const tagNET_ECK_IC_CARD*>(f),
                                                                  static_cast<tagNET_ECK_IC_CARD*>(t));
        })};
    pc::Convert(from, to, kMembers);
}

CReqParkingControlSyncICCard::CReqParkingControlSyncICCard()
    : CReqParkingControlAction("ParkingControl.syncICCard"), m_sync{}
{
    m_sync.dwSize = sizeof m_sync;
}

bool CReqParkingControlSyncICCard::OnSerialize(Value& root)
{
    // Only the number of cards is sent; the cards themselves travel in the import request.
    root["params"]["count"] = m_sync.nCount;
    return true;
}

void CReqParkingControlSyncICCard::InterfaceParamConvert(const tagNET_CTRL_ECK_SYNC_IC_CARD_PARAM* from,
                                                         tagNET_CTRL_ECK_SYNC_IC_CARD_PARAM* to)
{
    static const pc::Member kMembers[] = {pc::block(offsetof(tagNET_CTRL_ECK_SYNC_IC_CARD_PARAM, nCount), 4)};
    pc::Convert(from, to, kMembers);
}

// --- free spaces ----------------------------------------------------------------------------------

CReqParkingControlSetParkInfo::CReqParkingControlSetParkInfo()
    : CReqParkingControlAction("ParkingControl.setParkInfo"), m_info{}
{
    m_info.dwSize = sizeof m_info;
}

bool CReqParkingControlSetParkInfo::OnSerialize(Value& root)
{
    // The count taken as unsigned, at most the 8 entries the record holds.
    const uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(m_info.nScreenNum), 8);
    // The two lists run in parallel, so index i means the same screen in both. Screens 1 and 2
    // with 30 and 5 free spaces give "ScreenIndex":[1,2] and "FreeParkNum":[30,5].
    for (uint32_t i = 0; i < n; ++i) {
        root["params"]["info"]["ScreenIndex"][i] = m_info.nScreenIndex[i];
        root["params"]["info"]["FreeParkNum"][i] = m_info.nFreeParkNum[i];
    }
    return true;
}

void CReqParkingControlSetParkInfo::InterfaceParamConvert(const tagNET_CTRL_ECK_SET_PARK_INFO_PARAM* from,
                                                          tagNET_CTRL_ECK_SET_PARK_INFO_PARAM* to)
{
    using R = tagNET_CTRL_ECK_SET_PARK_INFO_PARAM;
    // The 32 bytes are the 8 entries of 4 bytes each. Enlarging the arrays means changing these
    // sizes and the limit of 8 in OnSerialize together.
    static const pc::Member kMembers[] = {pc::block(offsetof(R, nScreenNum), 4),
                                          pc::block(offsetof(R, nScreenIndex), 32),
                                          pc::block(offsetof(R, nFreeParkNum), 32)};
    pc::Convert(from, to, kMembers);
}
