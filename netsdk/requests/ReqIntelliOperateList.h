// Versioned copies of the record-set structures that the bridge to the
// outside network library hands over and gets back: the record-set call
// parameter, the access-control card (with its fingerprint packet), the
// password, card-record, holiday and announcement records. No instances, no
// state.
//
// Each copy walks a member table (ParamConvert.h): a member is copied only
// when its real end lies within both sides' dwSize, so a caller compiled
// against an older, shorter record is never read or written past its end.
// The card's name and position texts are neither copied nor counted.
#pragma once

#include "netsdk/include/qxnetsdk_recordset.h"

class CReqIntelliOperateList {
public:
    CReqIntelliOperateList() = delete;

    static void InterfaceParamConvert(const tagNET_CTRL_RECORDSET_PARAM* src, tagNET_CTRL_RECORDSET_PARAM* dst);
    static void InterfaceParamConvert(const tagNET_RECORDSET_ACCESS_CTL_CARD* src, tagNET_RECORDSET_ACCESS_CTL_CARD* dst);
    static void InterfaceParamConvert(const tagNET_ACCESSCTLCARD_FINGERPRINT_PACKET* src,
                                      tagNET_ACCESSCTLCARD_FINGERPRINT_PACKET* dst);
    static void InterfaceParamConvert(const tagNET_RECORDSET_ACCESS_CTL_PWD* src, tagNET_RECORDSET_ACCESS_CTL_PWD* dst);
    static void InterfaceParamConvert(const tagNET_RECORDSET_ACCESS_CTL_CARDREC* src,
                                      tagNET_RECORDSET_ACCESS_CTL_CARDREC* dst);
    static void InterfaceParamConvert(const tagNET_RECORDSET_HOLIDAY* src, tagNET_RECORDSET_HOLIDAY* dst);
    static void InterfaceParamConvert(const tagNET_RECORD_ANNOUNCEMENT_INFO* src, tagNET_RECORD_ANNOUNCEMENT_INFO* dst);
};
