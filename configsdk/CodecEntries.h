// Named entries of the converter's codecs that its tables hold as rows: the
// rule codec pair of every analysis rule kind, and the shared text reader.
// Each entry is a thin call into the row of its table, so a caller that names
// a kind's codec and one that goes through the table get the same bytes.
#pragma once
#ifndef TALVO_INSIDE_configsdk
#error "configsdk keeps this header to itself: include configsdk/qxconfigsdk.h"
#endif

#include <cstdint>

#include "netsdk/include/qxconfigsdk_analyse.h"
#include "netsdk/include/qxconfigsdk_rule_codes.h"
#include "netsdk/transport/platform/JsonValue.h"

// Every rule kind by the name of its event code (EVENT_IVS_<name>).
#define CONFIGSDK_RULE_ENTRIES(X) \
    X(CROSSLINEDETECTION) \
    X(CROSSREGIONDETECTION) \
    X(PASTEDETECTION) \
    X(LEFTDETECTION) \
    X(STAYDETECTION) \
    X(WANDERDETECTION) \
    X(PRESERVATION) \
    X(MOVEDETECTION) \
    X(TAILDETECTION) \
    X(RIOTERDETECTION) \
    X(FIREDETECTION) \
    X(SMOKEDETECTION) \
    X(FIGHTDETECTION) \
    X(FLOWSTAT) \
    X(NUMBERSTAT) \
    X(VIDEOABNORMALDETECTION) \
    X(TRAFFICCONTROL) \
    X(TRAFFICACCIDENT) \
    X(TRAFFICJUNCTION) \
    X(TRAFFICGATE) \
    X(FACEDETECT) \
    X(TRAFFICJAM) \
    X(TRAFFIC_RUNREDLIGHT) \
    X(TRAFFIC_OVERLINE) \
    X(TRAFFIC_RETROGRADE) \
    X(TRAFFIC_TURNLEFT) \
    X(TRAFFIC_TURNRIGHT) \
    X(TRAFFIC_UTURN) \
    X(TRAFFIC_OVERSPEED) \
    X(TRAFFIC_UNDERSPEED) \
    X(TRAFFIC_PARKING) \
    X(TRAFFIC_WRONGROUTE) \
    X(TRAFFIC_CROSSLANE) \
    X(TRAFFIC_OVERYELLOWLINE) \
    X(TRAFFIC_YELLOWPLATEINLANE) \
    X(TRAFFIC_PEDESTRAINPRIORITY) \
    X(ELECTROSPARKDETECTION) \
    X(ABNORMALRUNDETECTION) \
    X(RETROGRADEDETECTION) \
    X(TAKENAWAYDETECTION) \
    X(PARKINGDETECTION) \
    X(FACERECOGNITION) \
    X(TRAFFIC_VEHICLEINROUTE) \
    X(PRISONERRISEDETECTION) \
    X(CROSSFENCEDETECTION) \
    X(TRAFFIC_TOLLGATE) \
    X(QUEUEDETECTION) \
    X(TRAFFIC_VEHICLEINBUSROUTE) \
    X(TRAFFIC_BACKING) \
    X(AUDIO_ABNORMALDETECTION) \
    X(CLIMBDETECTION) \
    X(LEAVEDETECTION) \
    X(TRAFFIC_PARKINGONYELLOWBOX) \
    X(TRAFFIC_PARKINGSPACEPARKING) \
    X(TRAFFIC_PARKINGSPACENOPARKING) \
    X(TRAFFIC_PEDESTRAIN) \
    X(TRAFFIC_THROW) \
    X(TRAFFIC_IDLE) \
    X(TRAFFIC_PARKINGSPACEOVERLINE) \
    X(TRAFFIC_WITHOUT_SAFEBELT) \
    X(TRAFFIC_DRIVER_SMOKING) \
    X(TRAFFIC_DRIVER_CALLING) \
    X(TRAFFIC_PEDESTRAINRUNREDLIGHT) \
    X(GETOUTBEDDETECTION) \
    X(PATROLDETECTION) \
    X(ONDUTYDETECTION) \
    X(HEATMAP)

namespace ConfigSdk {

// Fills a rule record from the rule's "Config" object and copies the members
// every rule shares from the general record parsed from the whole rule.
// 1, or 0 for a null record.
int ParseRuleEntry(uint32_t code, const NetSDK::Json::Value& config, void* rule,
                   const tagCFG_RULE_GENERAL_INFO& general);
// Writes a rule record as the rule's object (the shared members, with the
// linkage when asked, and its "Config"). 1, or 0 for a null record. A named
// packet entry reads the record as its own kind and writes "Type" for the
// code it is given.
int PacketRuleEntry(uint32_t code, NetSDK::Json::Value& ruleObject, const void* rule, bool withLinkage);

// The named pair of every kind: parse (the rule's "Config", the record, the
// general record) and packet (the code, the rule's object, the record, the
// linkage flag).
// clang-format off
int RuleParse_EVENT_IVS_CROSSLINEDETECTION(const NetSDK::Json::Value& config, void* rule, const tagCFG_RULE_GENERAL_INFO& general);
// The code argument is not compared with the kind in the name. Given
// EVENT_IVS_CROSSREGIONDETECTION, this entry still reads the record through the CROSSLINEDETECTION
// row and passes the other code on for "Type". Callers that want both to agree must pass the
// constant of the same name, or use PacketRuleEntry, which takes one code for both purposes.
int RulePacket_EVENT_IVS_CROSSLINEDETECTION(uint32_t code, NetSDK::Json::Value& ruleObject, const void* rule, bool withLinkage);
// The call is the same as ParseRuleEntry with EVENT_IVS_CROSSREGIONDETECTION as its first
// argument. A parse entry takes no code, because its name fixes the kind.
int RuleParse_EVENT_IVS_CROSSREGIONDETECTION(const NetSDK::Json::Value& config, void* rule, const tagCFG_RULE_GENERAL_INFO& general);
int RulePacket_EVENT_IVS_CROSSREGIONDETECTION(uint32_t code, NetSDK::Json::Value& ruleObject, const void* rule, bool withLinkage);
int RuleParse_EVENT_IVS_PASTEDETECTION(const NetSDK::Json::Value& config, void* rule, const tagCFG_RULE_GENERAL_INFO& general);
// The record arrives as a void pointer, so the compiler accepts a record of another kind without
// complaint. The caller must pass the record type that belongs to the name, since the bytes are
// found by the offsets in that kind's row.
int RulePacket_EVENT_IVS_PASTEDETECTION(uint32_t code, NetSDK::Json::Value& ruleObject, const void* rule, bool withLinkage);
// The two halves of a pair work at different levels of the JSON. Parse takes the "Config" object
// alone, while packet is given the rule's whole object and puts "Config" inside it. To read back
// what a packet entry wrote, pass the "Config" member of that object, and fill the general record
// from the whole object first.
int RuleParse_EVENT_IVS_LEFTDETECTION(const NetSDK::Json::Value& config, void* rule, const tagCFG_RULE_GENERAL_INFO& general);
int RulePacket_EVENT_IVS_LEFTDETECTION(uint32_t code, NetSDK::Json::Value& ruleObject, const void* rule, bool withLinkage);
int RuleParse_EVENT_IVS_STAYDETECTION(const NetSDK::Json::Value& config, void* rule, const tagCFG_RULE_GENERAL_INFO& general);
int RulePacket_EVENT_IVS_STAYDETECTION(uint32_t code, NetSDK::Json::Value& ruleObject, const void* rule, bool withLinkage);
// Whether the record is zeroed before parsing depends on the clearsFirst flag of the kind's codec.
// When a record is used again for a second rule, bytes that neither the rows nor the shared
// members write survive from the first rule unless that flag is set. Zero the record beforehand if
// old values would matter.
int RuleParse_EVENT_IVS_WANDERDETECTION(const NetSDK::Json::Value& config, void* rule, const tagCFG_RULE_GENERAL_INFO& general);
int RulePacket_EVENT_IVS_WANDERDETECTION(uint32_t code, NetSDK::Json::Value& ruleObject, const void* rule, bool withLinkage);
int RuleParse_EVENT_IVS_PRESERVATION(const NetSDK::Json::Value& config, void* rule, const tagCFG_RULE_GENERAL_INFO& general);
// If the record is null or the kind has no row, the entry returns 0 before the rule's object is
// handed on, so the object keeps what it held. A caller that builds an array of rules should test
// the result before appending the object.
int RulePacket_EVENT_IVS_PRESERVATION(uint32_t code, NetSDK::Json::Value& ruleObject, const void* rule, bool withLinkage);
int RuleParse_EVENT_IVS_MOVEDETECTION(const NetSDK::Json::Value& config, void* rule, const tagCFG_RULE_GENERAL_INFO& general);
int RulePacket_EVENT_IVS_MOVEDETECTION(uint32_t code, NetSDK::Json::Value& ruleObject, const void* rule, bool withLinkage);
// The general record must be filled before this call, because its values are copied at once and no
// link to it is kept. Flags are reduced on the way: a bRuleEnable of 5 is stored as 1, and 0 stays
// 0. Changing the general record afterwards has no effect on the rule record.
int RuleParse_EVENT_IVS_TAILDETECTION(const NetSDK::Json::Value& config, void* rule, const tagCFG_RULE_GENERAL_INFO& general);
int RulePacket_EVENT_IVS_TAILDETECTION(uint32_t code, NetSDK::Json::Value& ruleObject, const void* rule, bool withLinkage);
int RuleParse_EVENT_IVS_RIOTERDETECTION(const NetSDK::Json::Value& config, void* rule, const tagCFG_RULE_GENERAL_INFO& general);
int RulePacket_EVENT_IVS_RIOTERDETECTION(uint32_t code, NetSDK::Json::Value& ruleObject, const void* rule, bool withLinkage);
// For a kind that keeps object types, the count in the general record is limited to the range 0 to
// 16 before the names are copied. A count of 3 copies three names and stores 3; a count of 20
// copies sixteen and stores 16. The record's own list therefore needs room for sixteen names.
int RuleParse_EVENT_IVS_FIREDETECTION(const NetSDK::Json::Value& config, void* rule, const tagCFG_RULE_GENERAL_INFO& general);
int RulePacket_EVENT_IVS_FIREDETECTION(uint32_t code, NetSDK::Json::Value& ruleObject, const void* rule, bool withLinkage);
int RuleParse_EVENT_IVS_SMOKEDETECTION(const NetSDK::Json::Value& config, void* rule, const tagCFG_RULE_GENERAL_INFO& general);
// The record is taken as const and is reached through a const byte pointer, so one record can be
// written out several times, for example once with the linkage and once without it.
int RulePacket_EVENT_IVS_SMOKEDETECTION(uint32_t code, NetSDK::Json::Value& ruleObject, const void* rule, bool withLinkage);
int RuleParse_EVENT_IVS_FIGHTDETECTION(const NetSDK::Json::Value& config, void* rule, const tagCFG_RULE_GENERAL_INFO& general);
int RulePacket_EVENT_IVS_FIGHTDETECTION(uint32_t code, NetSDK::Json::Value& ruleObject, const void* rule, bool withLinkage);
// Not every kind has a place for the tracking flag. A negative track offset in the kind's row
// means bTrackEnable is dropped, and the call still returns 1. A caller cannot tell from the
// result whether that flag was stored.
int RuleParse_EVENT_IVS_FLOWSTAT(const NetSDK::Json::Value& config, void* rule, const tagCFG_RULE_GENERAL_INFO& general);
int RulePacket_EVENT_IVS_FLOWSTAT(uint32_t code, NetSDK::Json::Value& ruleObject, const void* rule, bool withLinkage);
int RuleParse_EVENT_IVS_NUMBERSTAT(const NetSDK::Json::Value& config, void* rule, const tagCFG_RULE_GENERAL_INFO& general);
// Only the packet half has a linkage flag. The parse half copies stuEventHandler from the general
// record on each successful call, so passing false here leaves the handler in the record as it is.
int RulePacket_EVENT_IVS_NUMBERSTAT(uint32_t code, NetSDK::Json::Value& ruleObject, const void* rule, bool withLinkage);
int RuleParse_EVENT_IVS_VIDEOABNORMALDETECTION(const NetSDK::Json::Value& config, void* rule, const tagCFG_RULE_GENERAL_INFO& general);
int RulePacket_EVENT_IVS_VIDEOABNORMALDETECTION(uint32_t code, NetSDK::Json::Value& ruleObject, const void* rule, bool withLinkage);
// This name has no underscore after TRAFFIC, unlike TRAFFIC_PARKING and its neighbours. The
// spelling matters, because the part after EVENT_IVS_ is pasted unchanged into both the function
// name and the event constant.
int RuleParse_EVENT_IVS_TRAFFICCONTROL(const NetSDK::Json::Value& config, void* rule, const tagCFG_RULE_GENERAL_INFO& general);
int RulePacket_EVENT_IVS_TRAFFICCONTROL(uint32_t code, NetSDK::Json::Value& ruleObject, const void* rule, bool withLinkage);
int RuleParse_EVENT_IVS_TRAFFICACCIDENT(const NetSDK::Json::Value& config, void* rule, const tagCFG_RULE_GENERAL_INFO& general);
int RulePacket_EVENT_IVS_TRAFFICACCIDENT(uint32_t code, NetSDK::Json::Value& ruleObject, const void* rule, bool withLinkage);
int RuleParse_EVENT_IVS_TRAFFICJUNCTION(const NetSDK::Json::Value& config, void* rule, const tagCFG_RULE_GENERAL_INFO& general);
int RulePacket_EVENT_IVS_TRAFFICJUNCTION(uint32_t code, NetSDK::Json::Value& ruleObject, const void* rule, bool withLinkage);
// TRAFFICGATE and TRAFFIC_TOLLGATE are separate entries, each looking up its own constant. Choose
// by the event code of the rule and not by how alike the names look, since the row chosen decides
// the offsets used.
int RuleParse_EVENT_IVS_TRAFFICGATE(const NetSDK::Json::Value& config, void* rule, const tagCFG_RULE_GENERAL_INFO& general);
int RulePacket_EVENT_IVS_TRAFFICGATE(uint32_t code, NetSDK::Json::Value& ruleObject, const void* rule, bool withLinkage);
int RuleParse_EVENT_IVS_FACEDETECT(const NetSDK::Json::Value& config, void* rule, const tagCFG_RULE_GENERAL_INFO& general);
int RulePacket_EVENT_IVS_FACEDETECT(uint32_t code, NetSDK::Json::Value& ruleObject, const void* rule, bool withLinkage);
int RuleParse_EVENT_IVS_TRAFFICJAM(const NetSDK::Json::Value& config, void* rule, const tagCFG_RULE_GENERAL_INFO& general);
int RulePacket_EVENT_IVS_TRAFFICJAM(uint32_t code, NetSDK::Json::Value& ruleObject, const void* rule, bool withLinkage);
// The parse entries share one signature, and the packet entries share another, so either group can
// be held in a table of function pointers. A change to the parameters of one entry would break
// that and would also stop it matching the macro that defines the bodies.
int RuleParse_EVENT_IVS_TRAFFIC_RUNREDLIGHT(const NetSDK::Json::Value& config, void* rule, const tagCFG_RULE_GENERAL_INFO& general);
int RulePacket_EVENT_IVS_TRAFFIC_RUNREDLIGHT(uint32_t code, NetSDK::Json::Value& ruleObject, const void* rule, bool withLinkage);
int RuleParse_EVENT_IVS_TRAFFIC_OVERLINE(const NetSDK::Json::Value& config, void* rule, const tagCFG_RULE_GENERAL_INFO& general);
int RulePacket_EVENT_IVS_TRAFFIC_OVERLINE(uint32_t code, NetSDK::Json::Value& ruleObject, const void* rule, bool withLinkage);
// The near name RETROGRADEDETECTION, without the TRAFFIC_ prefix, has its own pair further down. A
// record filled through one pair should be written through the same pair, so that both directions
// use one set of offsets.
int RuleParse_EVENT_IVS_TRAFFIC_RETROGRADE(const NetSDK::Json::Value& config, void* rule, const tagCFG_RULE_GENERAL_INFO& general);
int RulePacket_EVENT_IVS_TRAFFIC_RETROGRADE(uint32_t code, NetSDK::Json::Value& ruleObject, const void* rule, bool withLinkage);
int RuleParse_EVENT_IVS_TRAFFIC_TURNLEFT(const NetSDK::Json::Value& config, void* rule, const tagCFG_RULE_GENERAL_INFO& general);
int RulePacket_EVENT_IVS_TRAFFIC_TURNLEFT(uint32_t code, NetSDK::Json::Value& ruleObject, const void* rule, bool withLinkage);
int RuleParse_EVENT_IVS_TRAFFIC_TURNRIGHT(const NetSDK::Json::Value& config, void* rule, const tagCFG_RULE_GENERAL_INFO& general);
int RulePacket_EVENT_IVS_TRAFFIC_TURNRIGHT(uint32_t code, NetSDK::Json::Value& ruleObject, const void* rule, bool withLinkage);
int RuleParse_EVENT_IVS_TRAFFIC_UTURN(const NetSDK::Json::Value& config, void* rule, const tagCFG_RULE_GENERAL_INFO& general);
int RulePacket_EVENT_IVS_TRAFFIC_UTURN(uint32_t code, NetSDK::Json::Value& ruleObject, const void* rule, bool withLinkage);
// The order of work inside a parse entry is the optional clearing, then the rows read from
// "Config", then the shared members. The name, the enable flag, the handler and the time sections
// therefore come from the general record, even where a row has written the same bytes.
int RuleParse_EVENT_IVS_TRAFFIC_OVERSPEED(const NetSDK::Json::Value& config, void* rule, const tagCFG_RULE_GENERAL_INFO& general);
int RulePacket_EVENT_IVS_TRAFFIC_OVERSPEED(uint32_t code, NetSDK::Json::Value& ruleObject, const void* rule, bool withLinkage);
int RuleParse_EVENT_IVS_TRAFFIC_UNDERSPEED(const NetSDK::Json::Value& config, void* rule, const tagCFG_RULE_GENERAL_INFO& general);
int RulePacket_EVENT_IVS_TRAFFIC_UNDERSPEED(uint32_t code, NetSDK::Json::Value& ruleObject, const void* rule, bool withLinkage);
// Several entries begin with TRAFFIC_PARKING, and PARKINGDETECTION is a further one without the
// prefix. Each looks up the constant formed from its full name, so a shortened name reaches a
// different entry and not a general form of the longer ones.
int RuleParse_EVENT_IVS_TRAFFIC_PARKING(const NetSDK::Json::Value& config, void* rule, const tagCFG_RULE_GENERAL_INFO& general);
int RulePacket_EVENT_IVS_TRAFFIC_PARKING(uint32_t code, NetSDK::Json::Value& ruleObject, const void* rule, bool withLinkage);
int RuleParse_EVENT_IVS_TRAFFIC_WRONGROUTE(const NetSDK::Json::Value& config, void* rule, const tagCFG_RULE_GENERAL_INFO& general);
int RulePacket_EVENT_IVS_TRAFFIC_WRONGROUTE(uint32_t code, NetSDK::Json::Value& ruleObject, const void* rule, bool withLinkage);
int RuleParse_EVENT_IVS_TRAFFIC_CROSSLANE(const NetSDK::Json::Value& config, void* rule, const tagCFG_RULE_GENERAL_INFO& general);
int RulePacket_EVENT_IVS_TRAFFIC_CROSSLANE(uint32_t code, NetSDK::Json::Value& ruleObject, const void* rule, bool withLinkage);
int RuleParse_EVENT_IVS_TRAFFIC_OVERYELLOWLINE(const NetSDK::Json::Value& config, void* rule, const tagCFG_RULE_GENERAL_INFO& general);
int RulePacket_EVENT_IVS_TRAFFIC_OVERYELLOWLINE(uint32_t code, NetSDK::Json::Value& ruleObject, const void* rule, bool withLinkage);
int RuleParse_EVENT_IVS_TRAFFIC_YELLOWPLATEINLANE(const NetSDK::Json::Value& config, void* rule, const tagCFG_RULE_GENERAL_INFO& general);
int RulePacket_EVENT_IVS_TRAFFIC_YELLOWPLATEINLANE(uint32_t code, NetSDK::Json::Value& ruleObject, const void* rule, bool withLinkage);
// The spelling PEDESTRAIN has to stay the same in the list, in this declaration and in the event
// constant. Changing it in one place alone either fails to compile or leaves a declared function
// with no body.
int RuleParse_EVENT_IVS_TRAFFIC_PEDESTRAINPRIORITY(const NetSDK::Json::Value& config, void* rule, const tagCFG_RULE_GENERAL_INFO& general);
int RulePacket_EVENT_IVS_TRAFFIC_PEDESTRAINPRIORITY(uint32_t code, NetSDK::Json::Value& ruleObject, const void* rule, bool withLinkage);
int RuleParse_EVENT_IVS_ELECTROSPARKDETECTION(const NetSDK::Json::Value& config, void* rule, const tagCFG_RULE_GENERAL_INFO& general);
int RulePacket_EVENT_IVS_ELECTROSPARKDETECTION(uint32_t code, NetSDK::Json::Value& ruleObject, const void* rule, bool withLinkage);
int RuleParse_EVENT_IVS_ABNORMALRUNDETECTION(const NetSDK::Json::Value& config, void* rule, const tagCFG_RULE_GENERAL_INFO& general);
int RulePacket_EVENT_IVS_ABNORMALRUNDETECTION(uint32_t code, NetSDK::Json::Value& ruleObject, const void* rule, bool withLinkage);
int RuleParse_EVENT_IVS_RETROGRADEDETECTION(const NetSDK::Json::Value& config, void* rule, const tagCFG_RULE_GENERAL_INFO& general);
int RulePacket_EVENT_IVS_RETROGRADEDETECTION(uint32_t code, NetSDK::Json::Value& ruleObject, const void* rule, bool withLinkage);
int RuleParse_EVENT_IVS_TAKENAWAYDETECTION(const NetSDK::Json::Value& config, void* rule, const tagCFG_RULE_GENERAL_INFO& general);
int RulePacket_EVENT_IVS_TAKENAWAYDETECTION(uint32_t code, NetSDK::Json::Value& ruleObject, const void* rule, bool withLinkage);
// A result of 1 from a parse entry does not show that "Config" held the expected members. It says
// only that the kind has a row and the record was not null, so a caller that needs certain values
// must check them in the record.
int RuleParse_EVENT_IVS_PARKINGDETECTION(const NetSDK::Json::Value& config, void* rule, const tagCFG_RULE_GENERAL_INFO& general);
int RulePacket_EVENT_IVS_PARKINGDETECTION(uint32_t code, NetSDK::Json::Value& ruleObject, const void* rule, bool withLinkage);
// This entry and the FACEDETECT pair look up different constants. A record parsed by one should
// not be passed to the other's packet entry, as the void pointer gives no warning of the mix.
int RuleParse_EVENT_IVS_FACERECOGNITION(const NetSDK::Json::Value& config, void* rule, const tagCFG_RULE_GENERAL_INFO& general);
int RulePacket_EVENT_IVS_FACERECOGNITION(uint32_t code, NetSDK::Json::Value& ruleObject, const void* rule, bool withLinkage);
int RuleParse_EVENT_IVS_TRAFFIC_VEHICLEINROUTE(const NetSDK::Json::Value& config, void* rule, const tagCFG_RULE_GENERAL_INFO& general);
int RulePacket_EVENT_IVS_TRAFFIC_VEHICLEINROUTE(uint32_t code, NetSDK::Json::Value& ruleObject, const void* rule, bool withLinkage);
int RuleParse_EVENT_IVS_PRISONERRISEDETECTION(const NetSDK::Json::Value& config, void* rule, const tagCFG_RULE_GENERAL_INFO& general);
int RulePacket_EVENT_IVS_PRISONERRISEDETECTION(uint32_t code, NetSDK::Json::Value& ruleObject, const void* rule, bool withLinkage);
int RuleParse_EVENT_IVS_CROSSFENCEDETECTION(const NetSDK::Json::Value& config, void* rule, const tagCFG_RULE_GENERAL_INFO& general);
int RulePacket_EVENT_IVS_CROSSFENCEDETECTION(uint32_t code, NetSDK::Json::Value& ruleObject, const void* rule, bool withLinkage);
// The time sections and the event handler are copied whole, with the sizes they have in
// tagCFG_RULE_GENERAL_INFO. The rule record must keep members of the same size at the offsets in
// its row; growing them in the general record alone would make the copy run into the members that
// follow.
int RuleParse_EVENT_IVS_TRAFFIC_TOLLGATE(const NetSDK::Json::Value& config, void* rule, const tagCFG_RULE_GENERAL_INFO& general);
int RulePacket_EVENT_IVS_TRAFFIC_TOLLGATE(uint32_t code, NetSDK::Json::Value& ruleObject, const void* rule, bool withLinkage);
int RuleParse_EVENT_IVS_QUEUEDETECTION(const NetSDK::Json::Value& config, void* rule, const tagCFG_RULE_GENERAL_INFO& general);
int RulePacket_EVENT_IVS_QUEUEDETECTION(uint32_t code, NetSDK::Json::Value& ruleObject, const void* rule, bool withLinkage);
int RuleParse_EVENT_IVS_TRAFFIC_VEHICLEINBUSROUTE(const NetSDK::Json::Value& config, void* rule, const tagCFG_RULE_GENERAL_INFO& general);
int RulePacket_EVENT_IVS_TRAFFIC_VEHICLEINBUSROUTE(uint32_t code, NetSDK::Json::Value& ruleObject, const void* rule, bool withLinkage);
int RuleParse_EVENT_IVS_TRAFFIC_BACKING(const NetSDK::Json::Value& config, void* rule, const tagCFG_RULE_GENERAL_INFO& general);
int RulePacket_EVENT_IVS_TRAFFIC_BACKING(uint32_t code, NetSDK::Json::Value& ruleObject, const void* rule, bool withLinkage);
// The general record is a separate argument because the shared members are parsed from the whole
// rule, while this entry sees only "Config". Passing a zeroed general record gives a rule with an
// empty name that is not enabled, whatever "Config" says about those members.
int RuleParse_EVENT_IVS_AUDIO_ABNORMALDETECTION(const NetSDK::Json::Value& config, void* rule, const tagCFG_RULE_GENERAL_INFO& general);
int RulePacket_EVENT_IVS_AUDIO_ABNORMALDETECTION(uint32_t code, NetSDK::Json::Value& ruleObject, const void* rule, bool withLinkage);
int RuleParse_EVENT_IVS_CLIMBDETECTION(const NetSDK::Json::Value& config, void* rule, const tagCFG_RULE_GENERAL_INFO& general);
int RulePacket_EVENT_IVS_CLIMBDETECTION(uint32_t code, NetSDK::Json::Value& ruleObject, const void* rule, bool withLinkage);
int RuleParse_EVENT_IVS_LEAVEDETECTION(const NetSDK::Json::Value& config, void* rule, const tagCFG_RULE_GENERAL_INFO& general);
int RulePacket_EVENT_IVS_LEAVEDETECTION(uint32_t code, NetSDK::Json::Value& ruleObject, const void* rule, bool withLinkage);
// The rule name is copied over the full width of szRuleName, including the bytes after the end of
// the text. A shorter name therefore leaves nothing of a longer one that the record held before.
int RuleParse_EVENT_IVS_TRAFFIC_PARKINGONYELLOWBOX(const NetSDK::Json::Value& config, void* rule, const tagCFG_RULE_GENERAL_INFO& general);
int RulePacket_EVENT_IVS_TRAFFIC_PARKINGONYELLOWBOX(uint32_t code, NetSDK::Json::Value& ruleObject, const void* rule, bool withLinkage);
int RuleParse_EVENT_IVS_TRAFFIC_PARKINGSPACEPARKING(const NetSDK::Json::Value& config, void* rule, const tagCFG_RULE_GENERAL_INFO& general);
int RulePacket_EVENT_IVS_TRAFFIC_PARKINGSPACEPARKING(uint32_t code, NetSDK::Json::Value& ruleObject, const void* rule, bool withLinkage);
int RuleParse_EVENT_IVS_TRAFFIC_PARKINGSPACENOPARKING(const NetSDK::Json::Value& config, void* rule, const tagCFG_RULE_GENERAL_INFO& general);
int RulePacket_EVENT_IVS_TRAFFIC_PARKINGSPACENOPARKING(uint32_t code, NetSDK::Json::Value& ruleObject, const void* rule, bool withLinkage);
int RuleParse_EVENT_IVS_TRAFFIC_PEDESTRAIN(const NetSDK::Json::Value& config, void* rule, const tagCFG_RULE_GENERAL_INFO& general);
int RulePacket_EVENT_IVS_TRAFFIC_PEDESTRAIN(uint32_t code, NetSDK::Json::Value& ruleObject, const void* rule, bool withLinkage);
int RuleParse_EVENT_IVS_TRAFFIC_THROW(const NetSDK::Json::Value& config, void* rule, const tagCFG_RULE_GENERAL_INFO& general);
int RulePacket_EVENT_IVS_TRAFFIC_THROW(uint32_t code, NetSDK::Json::Value& ruleObject, const void* rule, bool withLinkage);
int RuleParse_EVENT_IVS_TRAFFIC_IDLE(const NetSDK::Json::Value& config, void* rule, const tagCFG_RULE_GENERAL_INFO& general);
// Use PacketRuleEntry where the code is known only at run time. This named form suits callers that
// fix the kind when they are compiled, or that must write one kind's record under another code.
int RulePacket_EVENT_IVS_TRAFFIC_IDLE(uint32_t code, NetSDK::Json::Value& ruleObject, const void* rule, bool withLinkage);
int RuleParse_EVENT_IVS_TRAFFIC_PARKINGSPACEOVERLINE(const NetSDK::Json::Value& config, void* rule, const tagCFG_RULE_GENERAL_INFO& general);
int RulePacket_EVENT_IVS_TRAFFIC_PARKINGSPACEOVERLINE(uint32_t code, NetSDK::Json::Value& ruleObject, const void* rule, bool withLinkage);
int RuleParse_EVENT_IVS_TRAFFIC_WITHOUT_SAFEBELT(const NetSDK::Json::Value& config, void* rule, const tagCFG_RULE_GENERAL_INFO& general);
int RulePacket_EVENT_IVS_TRAFFIC_WITHOUT_SAFEBELT(uint32_t code, NetSDK::Json::Value& ruleObject, const void* rule, bool withLinkage);
int RuleParse_EVENT_IVS_TRAFFIC_DRIVER_SMOKING(const NetSDK::Json::Value& config, void* rule, const tagCFG_RULE_GENERAL_INFO& general);
int RulePacket_EVENT_IVS_TRAFFIC_DRIVER_SMOKING(uint32_t code, NetSDK::Json::Value& ruleObject, const void* rule, bool withLinkage);
int RuleParse_EVENT_IVS_TRAFFIC_DRIVER_CALLING(const NetSDK::Json::Value& config, void* rule, const tagCFG_RULE_GENERAL_INFO& general);
int RulePacket_EVENT_IVS_TRAFFIC_DRIVER_CALLING(uint32_t code, NetSDK::Json::Value& ruleObject, const void* rule, bool withLinkage);
// These declarations are written out by hand, while the bodies come from CONFIGSDK_RULE_ENTRIES. A
// name present only in the list gets bodies that users of this header cannot see, and a name
// present only here fails at link time once it is called.
int RuleParse_EVENT_IVS_TRAFFIC_PEDESTRAINRUNREDLIGHT(const NetSDK::Json::Value& config, void* rule, const tagCFG_RULE_GENERAL_INFO& general);
int RulePacket_EVENT_IVS_TRAFFIC_PEDESTRAINRUNREDLIGHT(uint32_t code, NetSDK::Json::Value& ruleObject, const void* rule, bool withLinkage);
int RuleParse_EVENT_IVS_GETOUTBEDDETECTION(const NetSDK::Json::Value& config, void* rule, const tagCFG_RULE_GENERAL_INFO& general);
int RulePacket_EVENT_IVS_GETOUTBEDDETECTION(uint32_t code, NetSDK::Json::Value& ruleObject, const void* rule, bool withLinkage);
int RuleParse_EVENT_IVS_PATROLDETECTION(const NetSDK::Json::Value& config, void* rule, const tagCFG_RULE_GENERAL_INFO& general);
int RulePacket_EVENT_IVS_PATROLDETECTION(uint32_t code, NetSDK::Json::Value& ruleObject, const void* rule, bool withLinkage);
int RuleParse_EVENT_IVS_ONDUTYDETECTION(const NetSDK::Json::Value& config, void* rule, const tagCFG_RULE_GENERAL_INFO& general);
int RulePacket_EVENT_IVS_ONDUTYDETECTION(uint32_t code, NetSDK::Json::Value& ruleObject, const void* rule, bool withLinkage);
// To add a kind, extend the list, declare its pair here, and make sure its EVENT_IVS_ constant and
// its row in the rule table exist. Without the constant the macro does not compile; without the
// row both entries build but return 0. HEATMAP ends the list with no backslash, so a name added
// after it needs one put on the HEATMAP line.
int RuleParse_EVENT_IVS_HEATMAP(const NetSDK::Json::Value& config, void* rule, const tagCFG_RULE_GENERAL_INFO& general);
int RulePacket_EVENT_IVS_HEATMAP(uint32_t code, NetSDK::Json::Value& ruleObject, const void* rule, bool withLinkage);
// clang-format on

// A text member read from a JSON value: a null value gives 0 and leaves dst
// untouched; otherwise dst is zero-filled over dstLen bytes and a string's
// bytes are copied (at most dstLen - 1 of them, so a zero byte ends the text)
// giving 1; a value of another kind leaves dst empty and gives 0.
int parseStrtoUtf8(const NetSDK::Json::Value& value, char* dst, int dstLen);

}  // namespace ConfigSdk
