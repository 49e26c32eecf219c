/*
 * Copies access-control and announcement records from one structure to another of the same type,
 * member by member. Constant row tables describe each record by offset, length and kind, and each
 * InterfaceParamConvert overload hands its two pointers and the matching table to
 * ParamConvert::Convert. The card record also contains a fingerprint packet, which is converted
 * through the packet's own table. No state is kept between calls, so what is carried depends on
 * the rows alone: a member without a row is not listed for conversion.
 */
#include "netsdk/requests/ReqIntelliOperateList.h"

#include "netsdk/requests/ParamConvert.h"

namespace {

namespace pc = ParamConvert;

// Offset and length are taken from the same member, so a row cannot disagree with its field when
// the layout changes. For an array member sizeof gives the whole array.
#define IOL_BLOCK(T, m) pc::block(static_cast<uint32_t>(offsetof(T, m)), sizeof(T::m))
#define IOL_TEXT(T, m) pc::text(static_cast<uint32_t>(offsetof(T, m)), sizeof(T::m))

using IolParam = tagNET_CTRL_RECORDSET_PARAM;
// The row for pBuf is as long as the member itself; nBufLen does not influence how much is
// converted.
const pc::Member kIolParamRows[] = {IOL_BLOCK(IolParam, emType), IOL_BLOCK(IolParam, pBuf), IOL_BLOCK(IolParam, nBufLen)};

using IolPacket = tagNET_ACCESSCTLCARD_FINGERPRINT_PACKET;
const pc::Member kIolPacketRows[] = {IOL_BLOCK(IolPacket, nParam1), IOL_BLOCK(IolPacket, nParam2), IOL_BLOCK(IolPacket, pData)};

// Untyped form needed by the nested row of the card table; both pointers must address an
// IolPacket.
void iolConvertPacket(const void* from, void* to) { pc::Convert(from, to, kIolPacketRows); }

using IolCard = tagNET_RECORDSET_ACCESS_CTL_CARD;
// The counts nDoorNum and nTimeSectionNum do not limit the rows after them: nDoors and
// nTimeSections are listed at their full size.
const pc::Member kIolCardRows[] = {
    IOL_BLOCK(IolCard, nRecNo),          IOL_BLOCK(IolCard, stuCreateTime),
    IOL_TEXT(IolCard, szCardNo),         IOL_TEXT(IolCard, szUserID),
    IOL_BLOCK(IolCard, emStatus),        IOL_BLOCK(IolCard, emCardType),
    IOL_TEXT(IolCard, szPassword),       IOL_BLOCK(IolCard, nDoorNum),
    IOL_BLOCK(IolCard, nDoors),          IOL_BLOCK(IolCard, nTimeSectionNum),
    IOL_BLOCK(IolCard, nTimeSections),   IOL_BLOCK(IolCard, nUseTime),
    IOL_BLOCK(IolCard, stuValidDateStart), IOL_BLOCK(IolCard, stuValidDateEnd),
    IOL_BLOCK(IolCard, bIsValid),
    pc::nested(offsetof(IolCard, stuFingerprint), iolConvertPacket, sizeof(IolPacket)),
    // The name and position texts between the first-enter flag and the
    // handicap flag are not carried; each flag is copied only where its
    // real place fits both records.
    IOL_BLOCK(IolCard, bFirstEnter),     IOL_BLOCK(IolCard, bHandicap),
    IOL_BLOCK(IolCard, bExtraFlag),      IOL_BLOCK(IolCard, byExtension),
};

using IolPwd = tagNET_RECORDSET_ACCESS_CTL_PWD;
const pc::Member kIolPwdRows[] = {IOL_BLOCK(IolPwd, nRecNo),       IOL_BLOCK(IolPwd, stuCreateTime), IOL_TEXT(IolPwd, szUserID),
                               IOL_TEXT(IolPwd, szDoorOpenPwd), IOL_TEXT(IolPwd, szAlarmPwd),     IOL_BLOCK(IolPwd, nDoorNum),
                               IOL_BLOCK(IolPwd, nDoors)};

using IolCardRec = tagNET_RECORDSET_ACCESS_CTL_CARDREC;
const pc::Member kIolCardRecRows[] = {
    IOL_BLOCK(IolCardRec, nRecNo),  IOL_TEXT(IolCardRec, szText1),  IOL_TEXT(IolCardRec, szText2), IOL_BLOCK(IolCardRec, stuTime),
    IOL_BLOCK(IolCardRec, bFlag),   IOL_BLOCK(IolCardRec, nValue1), IOL_BLOCK(IolCardRec, nValue2), IOL_TEXT(IolCardRec, szText3),
    IOL_BLOCK(IolCardRec, nValue3), IOL_TEXT(IolCardRec, szText4),  IOL_TEXT(IolCardRec, szText5), IOL_BLOCK(IolCardRec, nValue4),
    IOL_BLOCK(IolCardRec, nValue5),
};

using IolHoliday = tagNET_RECORDSET_HOLIDAY;
// nList is one row of its full size whatever nListNum says, so entries beyond the count belong to
// the row too.
const pc::Member kIolHolidayRows[] = {IOL_BLOCK(IolHoliday, nRecNo),   IOL_BLOCK(IolHoliday, nListNum),
                                   IOL_BLOCK(IolHoliday, nList),    IOL_BLOCK(IolHoliday, stuTime1),
                                   IOL_BLOCK(IolHoliday, stuTime2), IOL_BLOCK(IolHoliday, bFlag),
                                   IOL_TEXT(IolHoliday, szText)};

using IolNotice = tagNET_RECORD_ANNOUNCEMENT_INFO;
const pc::Member kIolNoticeRows[] = {IOL_BLOCK(IolNotice, nRecNo),  IOL_BLOCK(IolNotice, stuTime1), IOL_BLOCK(IolNotice, stuTime2),
                                  IOL_TEXT(IolNotice, szText1),  IOL_TEXT(IolNotice, szText2),   IOL_TEXT(IolNotice, szText3),
                                  IOL_BLOCK(IolNotice, stuTime3), IOL_BLOCK(IolNotice, nValue1), IOL_BLOCK(IolNotice, nValue2)};

}  // namespace

// The overload is chosen by the pointer type, so a bare nullptr for both arguments would be
// ambiguous. The table is passed without a count, so a new row needs no change here.
void CReqIntelliOperateList::InterfaceParamConvert(const IolParam* src, IolParam* dst) { pc::Convert(src, dst, kIolParamRows); }
void CReqIntelliOperateList::InterfaceParamConvert(const IolCard* src, IolCard* dst) { pc::Convert(src, dst, kIolCardRows); }
// Shares kIolPacketRows with the nested packet of a card, so a change to those rows affects both
// conversions.
void CReqIntelliOperateList::InterfaceParamConvert(const IolPacket* src, IolPacket* dst) { pc::Convert(src, dst, kIolPacketRows); }
void CReqIntelliOperateList::InterfaceParamConvert(const IolPwd* src, IolPwd* dst) { pc::Convert(src, dst, kIolPwdRows); }
void CReqIntelliOperateList::InterfaceParamConvert(const IolCardRec* src, IolCardRec* dst)
{
    pc::Convert(src, dst, kIolCardRecRows);
}
void CReqIntelliOperateList::InterfaceParamConvert(const IolHoliday* src, IolHoliday* dst)
{
    pc::Convert(src, dst, kIolHolidayRows);
}
// As in the overloads above, the pointers are passed on untested; the treatment of null is left to
// Convert.
void CReqIntelliOperateList::InterfaceParamConvert(const IolNotice* src, IolNotice* dst) { pc::Convert(src, dst, kIolNoticeRows); }
