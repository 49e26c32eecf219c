// Requests of a parking controller ("ParkingControl"): its object, the LED
// display ("setLED"), IC cards imported ("importICCard") and synchronised
// ("syncICCard") and the free spaces its screens show ("setParkInfo"). Each
// keeps a full copy of the caller's structure.
#pragma once

#include "netsdk/include/qxnetsdk_traffic.h"
#include "netsdk/requests/IREQ.h"
#include "netsdk/requests/ReqHome.h"

class CReqParkingControlInstance : public CReqHomeInstance {
public:
    CReqParkingControlInstance() : CReqHomeInstance("ParkingControl.factory.instance") {}
};
class CReqParkingControlDestroy : public IREQ {
public:
    CReqParkingControlDestroy() : IREQ("ParkingControl.destroy") {}
};

// The reply of the four: a missing or null "result" fails, else its bool.
class CReqParkingControlAction : public IREQ {
public:
    explicit CReqParkingControlAction(const char* method) : IREQ(method) {}
    bool OnDeserialize(const NetSDK::Json::Value& reply) override;
};

// "speed" ("Slow", "Normal", "High"; null for 3, none for other values),
// "count", "customData".
class CReqParkingControlSetLED : public CReqParkingControlAction {
public:
    CReqParkingControlSetLED();
    void SetRequestInfo(const tagReqPublicParam& p, const tagNET_CTRL_ECK_LED_SET_PARAM& led)
    {
        IREQ::SetRequestInfo(p);
        m_led = led;
    }
    bool OnSerialize(NetSDK::Json::Value& root) override;
    static void InterfaceParamConvert(const tagNET_CTRL_ECK_LED_SET_PARAM* from, tagNET_CTRL_ECK_LED_SET_PARAM* to);

    tagNET_CTRL_ECK_LED_SET_PARAM m_led;
};

// "Info" [{"Num", "CardType"}] for the first min(nCount, 50) cards
// ("Temp", "Long", "Admin", "BlackList" for 2 to 5, else null).
class CReqParkingControlImportICCard : public CReqParkingControlAction {
public:
    CReqParkingControlImportICCard();
    void SetRequestInfo(const tagReqPublicParam& p, const tagNET_CTRL_ECK_IC_CARD_IMPORT_PARAM& cards)
    {
        IREQ::SetRequestInfo(p);
        m_cards = cards;
    }
    bool OnSerialize(NetSDK::Json::Value& root) override;
    static void InterfaceParamConvert(const tagNET_CTRL_ECK_IC_CARD_IMPORT_PARAM* from,
                                      tagNET_CTRL_ECK_IC_CARD_IMPORT_PARAM* to);
    static void InterfaceParamConvert(const tagNET_ECK_IC_CARD* from, tagNET_ECK_IC_CARD* to);

    tagNET_CTRL_ECK_IC_CARD_IMPORT_PARAM m_cards;
};

// "count".
class CReqParkingControlSyncICCard : public CReqParkingControlAction {
public:
    CReqParkingControlSyncICCard();
    void SetRequestInfo(const tagReqPublicParam& p, const tagNET_CTRL_ECK_SYNC_IC_CARD_PARAM& sync)
    {
        IREQ::SetRequestInfo(p);
        m_sync = sync;
    }
    bool OnSerialize(NetSDK::Json::Value& root) override;
    static void InterfaceParamConvert(const tagNET_CTRL_ECK_SYNC_IC_CARD_PARAM* from,
                                      tagNET_CTRL_ECK_SYNC_IC_CARD_PARAM* to);

    tagNET_CTRL_ECK_SYNC_IC_CARD_PARAM m_sync;
};

// "info"."ScreenIndex" and "FreeParkNum" for the first min(nScreenNum, 8)
// screens, the count taken as unsigned (a negative count sends all 8).
class CReqParkingControlSetParkInfo : public CReqParkingControlAction {
public:
    CReqParkingControlSetParkInfo();
    void SetRequestInfo(const tagReqPublicParam& p, const tagNET_CTRL_ECK_SET_PARK_INFO_PARAM& info)
    {
        IREQ::SetRequestInfo(p);
        m_info = info;
    }
    bool OnSerialize(NetSDK::Json::Value& root) override;
    static void InterfaceParamConvert(const tagNET_CTRL_ECK_SET_PARK_INFO_PARAM* from,
                                      tagNET_CTRL_ECK_SET_PARK_INFO_PARAM* to);

    tagNET_CTRL_ECK_SET_PARK_INFO_PARAM m_info;
};
