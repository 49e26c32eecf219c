// The member rows of the versioned records, in declared order (nStructSize
// aside), and their typed copies.
#include "configsdk/ParamCopy.h"

namespace ParamCopy {

namespace {

// The null pointer is never followed, because sizeof only looks at the type of its operand. The
// result is the width of the whole member, so an array gives the bytes of all its elements, while
// an m written with a subscript, such as nNormal[0], gives the width of that one element.
#define PC_WIDTH(T, m) static_cast<uint32_t>(sizeof(static_cast<T*>(nullptr)->m))
// Builds one row whose five values are offset, width, kind, element count and nested layout. The
// count stays 1 and the layout null whatever the member's type is, so an array listed this way is
// a single run of bytes. For example, a four-byte number at offset 8 becomes 8, 4, Bytes, 1, null.
#define PC_BYTES(T, m)                                                                 \
    Member                                                                             \
    {                                                                                  \
        static_cast<uint32_t>(offsetof(T, m)), PC_WIDTH(T, m), Kind::Bytes, 1, nullptr \
    }
// Differs from PC_BYTES only in the kind, which tells the copier that the member holds a string.
// The width is the full buffer and not the length of the string in it: a char[64] gives 64 with a
// count of 1, leaving room for at most 63 characters and the terminator.
#define PC_TEXT(T, m)                                                                 \
    Member                                                                            \
    {                                                                                 \
        static_cast<uint32_t>(offsetof(T, m)), PC_WIDTH(T, m), Kind::Text, 1, nullptr \
    }
// For a record embedded by value. The row keeps only the address of L, so L needs a visible
// declaration at this point but may be defined further down. The width comes from the member's
// type and not from L, and nothing in the macro checks that the two describe the same record.
#define PC_NESTED(T, m, L)                                                         \
    Member                                                                         \
    {                                                                              \
        static_cast<uint32_t>(offsetof(T, m)), PC_WIDTH(T, m), Kind::Nested, 1, &L \
    }
// For an array of fixed-size strings. The width is that of the whole array, and the count is that
// width divided by the size of m[0]. With char[8][32] the width is 256 and the count 256 / 32 = 8,
// so one string's slot is width over count. On a plain char[32] the division would give 32 strings
// of one byte, which is why single strings use PC_TEXT.
#define PC_TEXTS(T, m)                                                                              \
    Member                                                                                          \
    {                                                                                               \
        static_cast<uint32_t>(offsetof(T, m)), PC_WIDTH(T, m), Kind::Text,                          \
            PC_WIDTH(T, m) / static_cast<uint32_t>(sizeof(static_cast<T*>(nullptr)->m[0])), nullptr \
    }
// For an array of embedded records. L describes one element, while the width covers the array:
// three records of 24 bytes give width 72 and count 72 / 24 = 3. The divisor is the size of m[0],
// so the count is the outer dimension. It is the declared capacity, fixed at compile time, and not
// the number of elements a given record has in use.
#define PC_ARRAY(T, m, L)                                                                      \
    Member                                                                                     \
    {                                                                                          \
        static_cast<uint32_t>(offsetof(T, m)), PC_WIDTH(T, m), Kind::NestedArray,              \
            PC_WIDTH(T, m) / static_cast<uint32_t>(sizeof(static_cast<T*>(nullptr)->m[0])), &L \
    }

// Taking the rows by array reference lets the compiler deduce N, so adding or removing a row
// updates the count by itself, and a bare pointer is refused. The returned Layout refers to the
// row array instead of holding its own rows, so the array must outlive it; the arrays here have
// static storage and do.
template <std::size_t N>
constexpr Layout layout(const Member (&members)[N], std::size_t size)
{
    // Braces refuse a silent narrowing from a wider size_t, hence the explicit casts to 32 bits.
    // The size is the one passed by the caller and is not derived from the rows.
    return Layout{members, static_cast<uint32_t>(N), static_cast<uint32_t>(size)};
}

// Tables up to kRecordBackupRows use no nested layout, so they can stand first and depend on
// nothing but the record types. A row's offset and width come from the type itself, which means
// that reordering or resizing members in the struct is picked up on rebuild, whereas a newly added
// member is left out until it gets a row.
const Member kColorRows[] = {PC_BYTES(AV_CFG_Color, nRed), PC_BYTES(AV_CFG_Color, nGreen),
                             PC_BYTES(AV_CFG_Color, nBlue), PC_BYTES(AV_CFG_Color, nAlpha)};
const Member kRectRows[] = {PC_BYTES(AV_CFG_Rect, nLeft), PC_BYTES(AV_CFG_Rect, nTop), PC_BYTES(AV_CFG_Rect, nRight),
                            PC_BYTES(AV_CFG_Rect, nBottom)};
const Member kPointRows[] = {PC_BYTES(tagAV_CFG_Point, nX), PC_BYTES(tagAV_CFG_Point, nY)};
const Member kSizeRows[] = {PC_BYTES(tagAV_CFG_Size, nWidth), PC_BYTES(tagAV_CFG_Size, nHeight)};
// The mask is followed by the begin time and then the end time, each as hour, minute and second.
// This table serves a single embedded section in kVideoColorRows as well as a whole array of them
// in kEventHandlerRows.
const Member kTimeSectionRows[] = {
    PC_BYTES(AV_CFG_TimeSection, nMask),        PC_BYTES(AV_CFG_TimeSection, nBeginHour),
    PC_BYTES(AV_CFG_TimeSection, nBeginMinute), PC_BYTES(AV_CFG_TimeSection, nBeginSecond),
    PC_BYTES(AV_CFG_TimeSection, nEndHour),     PC_BYTES(AV_CFG_TimeSection, nEndMinute),
    PC_BYTES(AV_CFG_TimeSection, nEndSecond)};
// The number is described as raw bytes and the name as text. The choice of macro is what sets the
// kind: listing szName with PC_BYTES would compile just as well but would lose the mark that it is
// a string.
const Member kChannelNameRows[] = {PC_BYTES(AV_CFG_ChannelName, nSerial), PC_TEXT(AV_CFG_ChannelName, szName)};
const Member kRecordModeRows[] = {PC_BYTES(AV_CFG_RecordMode, nMode), PC_BYTES(AV_CFG_RecordMode, nModeExtra1)};
// Flags, enumerations and numbers all go in as Bytes, since they need no conversion between two
// records of the same type. The row takes the member's real width, so a flag stored in four bytes
// is described as four bytes and not one.
const Member kVideoOutAttrRows[] = {
    PC_BYTES(AV_CFG_VideoOutAttr, nMarginLeft),  PC_BYTES(AV_CFG_VideoOutAttr, nMarginTop),
    PC_BYTES(AV_CFG_VideoOutAttr, nMarginRight), PC_BYTES(AV_CFG_VideoOutAttr, nMarginBottom),
    PC_BYTES(AV_CFG_VideoOutAttr, nBrightness),  PC_BYTES(AV_CFG_VideoOutAttr, nContrast),
    PC_BYTES(AV_CFG_VideoOutAttr, nSaturation),  PC_BYTES(AV_CFG_VideoOutAttr, nHue),
    PC_BYTES(AV_CFG_VideoOutAttr, nWidth),       PC_BYTES(AV_CFG_VideoOutAttr, nHeight),
    PC_BYTES(AV_CFG_VideoOutAttr, nBPP),         PC_BYTES(AV_CFG_VideoOutAttr, nFormat),
    PC_BYTES(AV_CFG_VideoOutAttr, nRefreshRate), PC_BYTES(AV_CFG_VideoOutAttr, bIQIMode),
    PC_BYTES(AV_CFG_VideoOutAttr, nScanFormat)};
// The text row sits between two numeric ones because rows follow the struct and are not grouped by
// kind.
const Member kRemoteChannelRows[] = {PC_BYTES(AV_CFG_RemoteChannel, bEnable), PC_TEXT(AV_CFG_RemoteChannel, szDeviceID),
                                     PC_BYTES(AV_CFG_RemoteChannel, nChannel)};
// The video and audio selectors are separate members with separate rows, so a channel and its
// stream are carried as independent values and no check ties one to the other.
const Member kRecordSourceRows[] = {
    PC_BYTES(AV_CFG_RecordSource, bEnable),       PC_TEXT(AV_CFG_RecordSource, szDevice),
    PC_BYTES(AV_CFG_RecordSource, nVideoChannel), PC_BYTES(AV_CFG_RecordSource, nVideoStream),
    PC_BYTES(AV_CFG_RecordSource, nAudioChannel), PC_BYTES(AV_CFG_RecordSource, nAudioStream)};
// Used twice by kLocalesRows, for the start and the end of the period. The offsets here count from
// the beginning of one AV_CFG_DSTTime, so the same rows fit wherever such a record is embedded.
const Member kDSTTimeRows[] = {PC_BYTES(AV_CFG_DSTTime, nYear), PC_BYTES(AV_CFG_DSTTime, nMonth),
                               PC_BYTES(AV_CFG_DSTTime, nWeek), PC_BYTES(AV_CFG_DSTTime, nDay),
                               PC_BYTES(AV_CFG_DSTTime, nHour), PC_BYTES(AV_CFG_DSTTime, nMinute)};
// A single row still has to be an array, as layout() deduces its count from one; here N is 1.
const Member kLanguageRows[] = {PC_BYTES(AV_CFG_Language, nLanguage)};
// The reboot, shutdown and start-up times are three groups of day, hour and minute. The flag
// bAutoRebootEnable concerns the first group but has its row at the end, apart from it.
const Member kAutoMaintainRows[] = {
    PC_BYTES(AV_CFG_AutoMaintain, nAutoRebootDay),     PC_BYTES(AV_CFG_AutoMaintain, nAutoRebootHour),
    PC_BYTES(AV_CFG_AutoMaintain, nAutoRebootMinute),  PC_BYTES(AV_CFG_AutoMaintain, nAutoShutdownDay),
    PC_BYTES(AV_CFG_AutoMaintain, nAutoShutdownHour),  PC_BYTES(AV_CFG_AutoMaintain, nAutoShutdownMinute),
    PC_BYTES(AV_CFG_AutoMaintain, nAutoStartUpDay),    PC_BYTES(AV_CFG_AutoMaintain, nAutoStartUpHour),
    PC_BYTES(AV_CFG_AutoMaintain, nAutoStartUpMinute), PC_BYTES(AV_CFG_AutoMaintain, bAutoRebootEnable)};
// pstDevices is listed as plain bytes, so its row spans the member's own storage and nothing that
// it may refer to. The two counts beside it are likewise copied as numbers and do not influence
// the width of that row, which is fixed by the type.
const Member kRecordBackupRows[] = {
    PC_BYTES(tagAV_CFG_RecordBackup, nBitrateLimit), PC_BYTES(tagAV_CFG_RecordBackup, pstDevices),
    PC_BYTES(tagAV_CFG_RecordBackup, nMaxDevice), PC_BYTES(tagAV_CFG_RecordBackup, nRetDevice)};

}  // namespace

// The layouts stand outside the unnamed namespace that hides the rows, so the overloads at the end
// can name them as ParamCopy::kColor and so on. The size passed is that of the complete record,
// including the size field that has no row and any padding. With five four-byte members, for
// instance, the size is 20 while the four rows add up to 16.
const Layout kColor = layout(kColorRows, sizeof(AV_CFG_Color));
const Layout kRect = layout(kRectRows, sizeof(AV_CFG_Rect));
const Layout kPoint = layout(kPointRows, sizeof(tagAV_CFG_Point));
const Layout kSize = layout(kSizeRows, sizeof(tagAV_CFG_Size));
const Layout kTimeSection = layout(kTimeSectionRows, sizeof(AV_CFG_TimeSection));
const Layout kChannelName = layout(kChannelNameRows, sizeof(AV_CFG_ChannelName));
const Layout kRecordMode = layout(kRecordModeRows, sizeof(AV_CFG_RecordMode));
const Layout kVideoOutAttr = layout(kVideoOutAttrRows, sizeof(AV_CFG_VideoOutAttr));
const Layout kRemoteChannel = layout(kRemoteChannelRows, sizeof(AV_CFG_RemoteChannel));
const Layout kRecordSource = layout(kRecordSourceRows, sizeof(AV_CFG_RecordSource));
const Layout kDSTTime = layout(kDSTTimeRows, sizeof(AV_CFG_DSTTime));
const Layout kLanguage = layout(kLanguageRows, sizeof(AV_CFG_Language));
const Layout kAutoMaintain = layout(kAutoMaintainRows, sizeof(AV_CFG_AutoMaintain));
// Last of the layouts without nesting. The tables after this point take the addresses of some of
// the layouts above, which are therefore already defined when they are used.
const Layout kRecordBackup = layout(kRecordBackupRows, sizeof(tagAV_CFG_RecordBackup));

namespace {
// The first table with a nested record. Its stuTimeSection row points at kTimeSection, so the
// members of the section are described once, there, and a change to kTimeSectionRows reaches this
// record without an edit here.
const Member kVideoColorRows[] = {PC_NESTED(AV_CFG_VideoColor, stuTimeSection, kTimeSection),
                                  PC_BYTES(AV_CFG_VideoColor, nBrightness),
                                  PC_BYTES(AV_CFG_VideoColor, nContrast),
                                  PC_BYTES(AV_CFG_VideoColor, nSaturation),
                                  PC_BYTES(AV_CFG_VideoColor, nHue),
                                  PC_BYTES(AV_CFG_VideoColor, nGamma)};
// Both DST rows refer to the same kDSTTime and differ only in offset. If the embedded record were
// 28 bytes long and the first stood at offset 40, the second could start at 68, and each set of
// inner offsets would be counted from its own start.
const Member kLocalesRows[] = {PC_TEXT(AV_CFG_Locales, szTimeFormat), PC_BYTES(AV_CFG_Locales, bDSTEnable),
                               PC_NESTED(AV_CFG_Locales, stDSTStart, kDSTTime),
                               PC_NESTED(AV_CFG_Locales, stDSTEnd, kDSTTime)};
// Two separate names, each a text row with its own buffer width, come before the block number and
// the embedded rectangle.
const Member kSpliceScreenRows[] = {PC_TEXT(AV_CFG_SpliceScreen, szName), PC_TEXT(AV_CFG_SpliceScreen, szWallName),
                                    PC_BYTES(AV_CFG_SpliceScreen, nBlockID),
                                    PC_NESTED(AV_CFG_SpliceScreen, stuRect, kRect)};
}  // namespace

// These three are defined before the next table because kChannelVideoColorRows takes the address
// of kVideoColor. They join layouts of the first group to the records that embed them.
const Layout kVideoColor = layout(kVideoColorRows, sizeof(AV_CFG_VideoColor));
const Layout kLocales = layout(kLocalesRows, sizeof(AV_CFG_Locales));
const Layout kSpliceScreen = layout(kSpliceScreenRows, sizeof(AV_CFG_SpliceScreen));

namespace {
// nColorNum is an ordinary value to this table. The element count of the stuColor row comes from
// the array's declared size, so with room for 6 colours the row says 6 even when nColorNum holds
// 2.
const Member kChannelVideoColorRows[] = {PC_BYTES(AV_CFG_ChannelVideoColor, nColorNum),
                                         PC_ARRAY(AV_CFG_ChannelVideoColor, stuColor, kVideoColor)};
}  // namespace

// The deepest chain so far: a channel holds an array of colours, each colour embeds a time
// section, and each of the three records has a layout of its own.
const Layout kChannelVideoColor = layout(kChannelVideoColorRows, sizeof(AV_CFG_ChannelVideoColor));

namespace {
// The table mixes strings, ports, flags and counts, with a text row for each string so that its
// own buffer width applies. pstVideoInputs is described as bytes, so the row covers the member
// itself and says nothing about the elements it may refer to; nMaxVideoInputs and nRetVideoInputs
// travel beside it as plain numbers.
const Member kRemoteDeviceRows[] = {PC_BYTES(AV_CFG_RemoteDevice, bEnable),
                                    PC_TEXT(AV_CFG_RemoteDevice, szID),
                                    PC_TEXT(AV_CFG_RemoteDevice, szAddress),
                                    PC_BYTES(AV_CFG_RemoteDevice, nPort),
                                    PC_TEXT(AV_CFG_RemoteDevice, szProtocolType),
                                    PC_TEXT(AV_CFG_RemoteDevice, szUserName),
                                    PC_TEXT(AV_CFG_RemoteDevice, szPassword),
                                    PC_TEXT(AV_CFG_RemoteDevice, szSerialNo),
                                    PC_TEXT(AV_CFG_RemoteDevice, szDeviceClass),
                                    PC_TEXT(AV_CFG_RemoteDevice, szDeviceType),
                                    PC_TEXT(AV_CFG_RemoteDevice, szName),
                                    PC_TEXT(AV_CFG_RemoteDevice, szMachineAddress),
                                    PC_TEXT(AV_CFG_RemoteDevice, szMachineGroup),
                                    PC_BYTES(AV_CFG_RemoteDevice, nDefinition),
                                    PC_BYTES(AV_CFG_RemoteDevice, nVideoInputChannels),
                                    PC_BYTES(AV_CFG_RemoteDevice, nAudioInputChannels),
                                    PC_BYTES(AV_CFG_RemoteDevice, nRtspPort),
                                    PC_TEXT(AV_CFG_RemoteDevice, szVendor),
                                    PC_BYTES(AV_CFG_RemoteDevice, pstVideoInputs),
                                    PC_BYTES(AV_CFG_RemoteDevice, nMaxVideoInputs),
                                    PC_BYTES(AV_CFG_RemoteDevice, nRetVideoInputs),
                                    PC_BYTES(AV_CFG_RemoteDevice, nHttpPort),
                                    PC_BYTES(AV_CFG_RemoteDevice, bGB28181),
                                    PC_BYTES(AV_CFG_RemoteDevice, nGB28181Port),
                                    PC_TEXT(AV_CFG_RemoteDevice, szGB28181DeviceNo)};
// nCollections is one Bytes row with a count of 1, whatever its type. Were it an array of 16
// four-byte numbers, the row would be a single run of 64 bytes, and nCollectionNum would not
// shorten it.
const Member kMonitorTourMaskRows[] = {PC_BYTES(AV_CFG_MonitorTourMask, emSplitMode),
                                       PC_BYTES(AV_CFG_MonitorTourMask, nCollectionNum),
                                       PC_BYTES(AV_CFG_MonitorTourMask, nCollections)};
// kMonitorTourMask is named here although its definition comes only after these tables. That works
// because a row stores nothing but the address, for which an earlier declaration is enough. The
// record also shows the two kinds of repetition side by side: embedded records through PC_ARRAY
// and fixed-size strings through PC_TEXTS, each preceded by its count in use.
const Member kMonitorTourRows[] = {
    PC_BYTES(AV_CFG_MonitorTour, bEnable),        PC_BYTES(AV_CFG_MonitorTour, nInterval),
    PC_BYTES(AV_CFG_MonitorTour, nSplitMaskNum),  PC_ARRAY(AV_CFG_MonitorTour, stuSplitMask, kMonitorTourMask),
    PC_BYTES(AV_CFG_MonitorTour, nCollectionNum), PC_TEXTS(AV_CFG_MonitorTour, szCollection)};
// Shared by the window arrays of kMonitorFavoriteRows and kChannelDisplaySourceRows, so a row
// added or dropped here changes how both of those records are copied.
const Member kDisplaySourceRows[] = {
    PC_BYTES(AV_CFG_DisplaySource, nWindowID),    PC_BYTES(AV_CFG_DisplaySource, bEnable),
    PC_TEXT(AV_CFG_DisplaySource, szDeviceID),    PC_BYTES(AV_CFG_DisplaySource, nVideoChannel),
    PC_BYTES(AV_CFG_DisplaySource, nVideoStream), PC_BYTES(AV_CFG_DisplaySource, nAudioChannel),
    PC_BYTES(AV_CFG_DisplaySource, nAudioStream), PC_BYTES(AV_CFG_DisplaySource, bVideoEnable)};
// nWindowNum is carried as data, while the stuWindows row spans the array at its full declared
// capacity.
const Member kMonitorFavoriteRows[] = {
    PC_BYTES(AV_CFG_MonitorFavorite, bDir),       PC_TEXT(AV_CFG_MonitorFavorite, szName),
    PC_TEXT(AV_CFG_MonitorFavorite, szPath),      PC_BYTES(AV_CFG_MonitorFavorite, emMode),
    PC_BYTES(AV_CFG_MonitorFavorite, nWindowNum), PC_ARRAY(AV_CFG_MonitorFavorite, stuWindows, kDisplaySource)};
// There is no embedded array here, unlike in the favourite record itself. pstuFavorite is a Bytes
// row of the member's own width and kMonitorFavorite is not referred to, so this table does not
// describe the favourites themselves.
const Member kMonitorCollectionRows[] = {PC_BYTES(AV_CFG_MonitorCollection, pstuFavorite),
                                         PC_BYTES(AV_CFG_MonitorCollection, nMaxCount),
                                         PC_BYTES(AV_CFG_MonitorCollection, nRetCount)};
const Member kChannelDisplaySourceRows[] = {PC_BYTES(AV_CFG_ChannelDisplaySource, nWindowNum),
                                            PC_ARRAY(AV_CFG_ChannelDisplaySource, stuSource, kDisplaySource)};
// szMembers holds several names in slots of equal width and therefore needs PC_TEXTS; PC_TEXT
// would present the whole block as one long string. The neighbouring szName is a single string and
// takes PC_TEXT.
const Member kRaidRows[] = {PC_TEXT(AV_CFG_Raid, szName), PC_BYTES(AV_CFG_Raid, nLevel),
                            PC_BYTES(AV_CFG_Raid, nMemberNum), PC_TEXTS(AV_CFG_Raid, szMembers)};
// The front and back colours share kColor, and the rectangle uses kRect, the layout that also
// serves splice screens and wall blocks. The five encode flags are separate members with a row
// each and are not packed into one.
const Member kVideoWidgetChannelTitleRows[] = {PC_BYTES(AV_CFG_VideoWidgetChannelTitle, bEncodeBlend),
                                               PC_BYTES(AV_CFG_VideoWidgetChannelTitle, bEncodeBlendExtra1),
                                               PC_BYTES(AV_CFG_VideoWidgetChannelTitle, bEncodeBlendExtra2),
                                               PC_BYTES(AV_CFG_VideoWidgetChannelTitle, bEncodeBlendExtra3),
                                               PC_BYTES(AV_CFG_VideoWidgetChannelTitle, bEncodeBlendSnapshot),
                                               PC_NESTED(AV_CFG_VideoWidgetChannelTitle, stFrontColor, kColor),
                                               PC_NESTED(AV_CFG_VideoWidgetChannelTitle, stBackColor, kColor),
                                               PC_NESTED(AV_CFG_VideoWidgetChannelTitle, stRect, kRect),
                                               PC_BYTES(AV_CFG_VideoWidgetChannelTitle, nPreviewBlend)};
// Much like the channel title table, but it cannot reuse those rows: offsets are taken from a
// particular type, and here bShowWeek comes before nPreviewBlend.
const Member kVideoWidgetTimeTitleRows[] = {PC_BYTES(AV_CFG_VideoWidgetTimeTitle, bEncodeBlend),
                                            PC_BYTES(AV_CFG_VideoWidgetTimeTitle, bEncodeBlendExtra1),
                                            PC_BYTES(AV_CFG_VideoWidgetTimeTitle, bEncodeBlendExtra2),
                                            PC_BYTES(AV_CFG_VideoWidgetTimeTitle, bEncodeBlendExtra3),
                                            PC_BYTES(AV_CFG_VideoWidgetTimeTitle, bEncodeBlendSnapshot),
                                            PC_NESTED(AV_CFG_VideoWidgetTimeTitle, stFrontColor, kColor),
                                            PC_NESTED(AV_CFG_VideoWidgetTimeTitle, stBackColor, kColor),
                                            PC_NESTED(AV_CFG_VideoWidgetTimeTitle, stRect, kRect),
                                            PC_BYTES(AV_CFG_VideoWidgetTimeTitle, bShowWeek),
                                            PC_BYTES(AV_CFG_VideoWidgetTimeTitle, nPreviewBlend)};
// The member names match those of the channel title. The table is still separate because each row
// is computed from AV_CFG_VideoWidgetCover, so the two records are free to change independently.
const Member kVideoWidgetCoverRows[] = {
    PC_BYTES(AV_CFG_VideoWidgetCover, bEncodeBlend),          PC_BYTES(AV_CFG_VideoWidgetCover, bEncodeBlendExtra1),
    PC_BYTES(AV_CFG_VideoWidgetCover, bEncodeBlendExtra2),    PC_BYTES(AV_CFG_VideoWidgetCover, bEncodeBlendExtra3),
    PC_BYTES(AV_CFG_VideoWidgetCover, bEncodeBlendSnapshot),  PC_NESTED(AV_CFG_VideoWidgetCover, stFrontColor, kColor),
    PC_NESTED(AV_CFG_VideoWidgetCover, stBackColor, kColor), PC_NESTED(AV_CFG_VideoWidgetCover, stRect, kRect),
    PC_BYTES(AV_CFG_VideoWidgetCover, nPreviewBlend)};
// The two strings do not stand together: szText follows the rectangle, while szTitleType comes
// after nPreviewBlend. Each has its own buffer width, so they need one text row apiece.
const Member kVideoWidgetCustomTitleRows[] = {PC_BYTES(AV_CFG_VideoWidgetCustomTitle, bEncodeBlend),
                                              PC_BYTES(AV_CFG_VideoWidgetCustomTitle, bEncodeBlendExtra1),
                                              PC_BYTES(AV_CFG_VideoWidgetCustomTitle, bEncodeBlendExtra2),
                                              PC_BYTES(AV_CFG_VideoWidgetCustomTitle, bEncodeBlendExtra3),
                                              PC_BYTES(AV_CFG_VideoWidgetCustomTitle, bEncodeBlendSnapshot),
                                              PC_NESTED(AV_CFG_VideoWidgetCustomTitle, stFrontColor, kColor),
                                              PC_NESTED(AV_CFG_VideoWidgetCustomTitle, stBackColor, kColor),
                                              PC_NESTED(AV_CFG_VideoWidgetCustomTitle, stRect, kRect),
                                              PC_TEXT(AV_CFG_VideoWidgetCustomTitle, szText),
                                              PC_BYTES(AV_CFG_VideoWidgetCustomTitle, nPreviewBlend),
                                              PC_TEXT(AV_CFG_VideoWidgetCustomTitle, szTitleType),
                                              PC_BYTES(AV_CFG_VideoWidgetCustomTitle, emTextAlign)};
// The layout name and the type name differ: kVideoWidgetSensorValue describes
// AV_CFG_VideoWidgetSensorDescription. A search for either name alone will miss part of the chain
// from these rows to the overload.
const Member kVideoWidgetSensorValueRows[] = {PC_BYTES(AV_CFG_VideoWidgetSensorDescription, nID)};
// The description array refers to the one-row table above. Its elements are still whole records,
// so the size of one is the full sizeof and not just the width of nID.
const Member kVideoWidgetSensorInfoRows[] = {
    PC_BYTES(AV_CFG_VideoWidgetSensorInfo, bPreviewBlend), PC_BYTES(AV_CFG_VideoWidgetSensorInfo, bEncodeBlend),
    PC_NESTED(AV_CFG_VideoWidgetSensorInfo, stRect, kRect), PC_BYTES(AV_CFG_VideoWidgetSensorInfo, nDescriptionNum),
    PC_ARRAY(AV_CFG_VideoWidgetSensorInfo, stDescriptions, kVideoWidgetSensorValue)};
// Gathers the widget tables above into one record. The two titles are embedded singly, while
// covers, custom titles and sensor infos are arrays with a count in front. Sensor infos go one
// level deeper, as each holds its own array of descriptions. The font scale and sizes that follow
// are plain bytes, so a floating value would keep its exact bit pattern.
const Member kVideoWidgetRows[] = {PC_NESTED(AV_CFG_VideoWidget, stChannelTitle, kVideoWidgetChannelTitle),
                                   PC_NESTED(AV_CFG_VideoWidget, stTimeTitle, kVideoWidgetTimeTitle),
                                   PC_BYTES(AV_CFG_VideoWidget, nCoverNum),
                                   PC_ARRAY(AV_CFG_VideoWidget, stCovers, kVideoWidgetCover),
                                   PC_BYTES(AV_CFG_VideoWidget, nCustomTitleNum),
                                   PC_ARRAY(AV_CFG_VideoWidget, stCustomTitles, kVideoWidgetCustomTitle),
                                   PC_BYTES(AV_CFG_VideoWidget, nSensorInfoNum),
                                   PC_ARRAY(AV_CFG_VideoWidget, stSensorInfos, kVideoWidgetSensorInfo),
                                   PC_BYTES(AV_CFG_VideoWidget, dbFontSizeScale),
                                   PC_BYTES(AV_CFG_VideoWidget, nFontSize),
                                   PC_BYTES(AV_CFG_VideoWidget, nFontSizeExtra1),
                                   PC_BYTES(AV_CFG_VideoWidget, nFontSizeExtra2),
                                   PC_BYTES(AV_CFG_VideoWidget, nFontSizeExtra3),
                                   PC_BYTES(AV_CFG_VideoWidget, nFontSizeSnapshot),
                                   PC_BYTES(AV_CFG_VideoWidget, nFontSizeMergeSnapshot)};
// The two address lists are arrays of fixed-size strings with separate counts and separate rows,
// so their capacities and slot widths may differ. Each capacity is worked out from its own member.
const Member kAccessFilterRows[] = {
    PC_BYTES(AV_CFG_AccessFilter, bEnable),       PC_BYTES(AV_CFG_AccessFilter, nType),
    PC_BYTES(AV_CFG_AccessFilter, nTrustListNum), PC_TEXTS(AV_CFG_AccessFilter, szTrustList),
    PC_BYTES(AV_CFG_AccessFilter, nBannedListNum), PC_TEXTS(AV_CFG_AccessFilter, szBannedList),
    PC_BYTES(AV_CFG_AccessFilter, bListEnable)};
const Member kStorageGroupChannelRows[] = {PC_BYTES(AV_CFG_StorageGroupChannel, nMaxPictures),
                                           PC_TEXT(AV_CFG_StorageGroupChannel, szPath)};
// Here nChannelCount comes after the array it counts, the reverse of most tables in this file.
// That makes no difference to the array row, whose count is computed from the declared size and
// never read from the record.
const Member kStorageGroupRows[] = {PC_TEXT(AV_CFG_StorageGroup, szName),
                                    PC_TEXT(AV_CFG_StorageGroup, szMemo),
                                    PC_BYTES(AV_CFG_StorageGroup, nFileHoldTime),
                                    PC_BYTES(AV_CFG_StorageGroup, bOverWrite),
                                    PC_TEXT(AV_CFG_StorageGroup, szRecordPathRule),
                                    PC_TEXT(AV_CFG_StorageGroup, szPicturePathRule),
                                    PC_ARRAY(AV_CFG_StorageGroup, stuChannels, kStorageGroupChannel),
                                    PC_BYTES(AV_CFG_StorageGroup, nChannelCount)};
const Member kMonitorWallTVOutRows[] = {PC_TEXT(AV_CFG_MonitorWallTVOut, szDeviceID),
                                        PC_BYTES(AV_CFG_MonitorWallTVOut, nVideoChannel),
                                        PC_TEXT(AV_CFG_MonitorWallTVOut, szName)};
// The screens are an array of records, but stuTimeSection is taken as one run of bytes across the
// member's whole width, including any inner dimensions. No nested layout is attached to it, in
// contrast to the member of the same name in kEventHandlerRows, which goes through kTimeSection.
const Member kMonitorWallBlockRows[] = {PC_BYTES(AV_CFG_MonitorWallBlock, nLine),
                                        PC_BYTES(AV_CFG_MonitorWallBlock, nColumn),
                                        PC_NESTED(AV_CFG_MonitorWallBlock, stuRect, kRect),
                                        PC_BYTES(AV_CFG_MonitorWallBlock, nTVCount),
                                        PC_ARRAY(AV_CFG_MonitorWallBlock, stuTVs, kMonitorWallTVOut),
                                        PC_BYTES(AV_CFG_MonitorWallBlock, stuTimeSection),
                                        PC_TEXT(AV_CFG_MonitorWallBlock, szName),
                                        PC_TEXT(AV_CFG_MonitorWallBlock, szCompositeID)};
// Top of a three-level chain: a wall holds blocks, and a block holds screens. Names appear at each
// level, and every one of them is bounded by the width of its own buffer.
const Member kMonitorWallRows[] = {PC_TEXT(AV_CFG_MonitorWall, szName),
                                   PC_BYTES(AV_CFG_MonitorWall, nLine),
                                   PC_BYTES(AV_CFG_MonitorWall, nColumn),
                                   PC_BYTES(AV_CFG_MonitorWall, nBlockCount),
                                   PC_ARRAY(AV_CFG_MonitorWall, stuBlocks, kMonitorWallBlock),
                                   PC_BYTES(AV_CFG_MonitorWall, bDisable),
                                   PC_TEXT(AV_CFG_MonitorWall, szDesc)};
// The type and its four values are copied without interpretation, so what the values mean for a
// given nType is left to whoever reads the record.
const Member kPtzLinkRows[] = {PC_BYTES(tagAV_CFG_PtzLink, nType), PC_BYTES(tagAV_CFG_PtzLink, nValue1),
                               PC_BYTES(tagAV_CFG_PtzLink, nValue2), PC_BYTES(tagAV_CFG_PtzLink, nValue3),
                               PC_BYTES(tagAV_CFG_PtzLink, nValue4)};
// Four embedded records but only three layouts, since the two colours share kColor. The same table
// serves the snapshot titles and the video titles of the event handler.
const Member kEventTitleRows[] = {
    PC_TEXT(tagAV_CFG_EventTitle, szText), PC_NESTED(tagAV_CFG_EventTitle, stuPoint, kPoint),
    PC_NESTED(tagAV_CFG_EventTitle, stuSize, kSize), PC_NESTED(tagAV_CFG_EventTitle, stuFrontColor, kColor),
    PC_NESTED(tagAV_CFG_EventTitle, stuBackColor, kColor)};
// nChannels is a single Bytes row covering the member's full width. The count nChannelNum comes
// after it and has no effect on how much of it is described.
const Member kTourLinkRows[] = {PC_BYTES(tagAV_CFG_TourLink, bEnable), PC_BYTES(tagAV_CFG_TourLink, emSplit),
                                PC_BYTES(tagAV_CFG_TourLink, nChannels), PC_BYTES(tagAV_CFG_TourLink, nChannelNum)};
// The largest table, itself embedded by the temperature, fan speed and remote event records, so a
// change here reaches all three. Values guarded by a valid flag, such as bDelayValid with nDelay,
// are listed unconditionally: flag and value are both carried and the reader applies the flag. The
// reserved members have rows too. szJpegSummary is listed as Bytes despite its prefix, so it is
// described as raw data of full width and not as a string.
const Member kEventHandlerRows[] = {PC_ARRAY(tagAV_CFG_EventHandler, stuTimeSection, kTimeSection),
                                    PC_BYTES(tagAV_CFG_EventHandler, bRecordEnable),
                                    PC_BYTES(tagAV_CFG_EventHandler, bRecordChannel),
                                    PC_BYTES(tagAV_CFG_EventHandler, bRecordLatchValid),
                                    PC_BYTES(tagAV_CFG_EventHandler, nRecordLatch),
                                    PC_BYTES(tagAV_CFG_EventHandler, bAlarmOutEnable),
                                    PC_BYTES(tagAV_CFG_EventHandler, bAlarmOutChannel),
                                    PC_BYTES(tagAV_CFG_EventHandler, bAlarmOutLatchValid),
                                    PC_BYTES(tagAV_CFG_EventHandler, nAlarmOutLatch),
                                    PC_BYTES(tagAV_CFG_EventHandler, bExAlarmOutEnable),
                                    PC_BYTES(tagAV_CFG_EventHandler, bExAlarmOutChannel),
                                    PC_BYTES(tagAV_CFG_EventHandler, bPtzLinkEnable),
                                    PC_BYTES(tagAV_CFG_EventHandler, nPtzLinkNum),
                                    PC_ARRAY(tagAV_CFG_EventHandler, stuPtzLink, kPtzLink),
                                    PC_BYTES(tagAV_CFG_EventHandler, bSnapshotEnable),
                                    PC_BYTES(tagAV_CFG_EventHandler, bSnapshotChannel),
                                    PC_BYTES(tagAV_CFG_EventHandler, bSnapshotPeriodValid),
                                    PC_BYTES(tagAV_CFG_EventHandler, nSnapshotPeriod),
                                    PC_BYTES(tagAV_CFG_EventHandler, nReserved1),
                                    PC_BYTES(tagAV_CFG_EventHandler, nReserved2),
                                    PC_BYTES(tagAV_CFG_EventHandler, bSnapshotTitleEnable),
                                    PC_BYTES(tagAV_CFG_EventHandler, nSnapshotTitleNum),
                                    PC_ARRAY(tagAV_CFG_EventHandler, stuSnapshotTitle, kEventTitle),
                                    PC_BYTES(tagAV_CFG_EventHandler, bTipEnable),
                                    PC_BYTES(tagAV_CFG_EventHandler, bMailEnable),
                                    PC_BYTES(tagAV_CFG_EventHandler, bMessageEnable),
                                    PC_BYTES(tagAV_CFG_EventHandler, bBeepEnable),
                                    PC_BYTES(tagAV_CFG_EventHandler, bVoiceEnable),
                                    PC_BYTES(tagAV_CFG_EventHandler, bDejitterValid),
                                    PC_BYTES(tagAV_CFG_EventHandler, nDejitter),
                                    PC_BYTES(tagAV_CFG_EventHandler, bLogEnable),
                                    PC_BYTES(tagAV_CFG_EventHandler, bDelayValid),
                                    PC_BYTES(tagAV_CFG_EventHandler, nDelay),
                                    PC_BYTES(tagAV_CFG_EventHandler, bVideoTitleEnable),
                                    PC_BYTES(tagAV_CFG_EventHandler, nVideoTitleNum),
                                    PC_ARRAY(tagAV_CFG_EventHandler, stuVideoTitle, kEventTitle),
                                    PC_BYTES(tagAV_CFG_EventHandler, bMMSEnable),
                                    PC_BYTES(tagAV_CFG_EventHandler, nTourNum),
                                    PC_ARRAY(tagAV_CFG_EventHandler, stuTour, kTourLink),
                                    PC_BYTES(tagAV_CFG_EventHandler, nDBNum),
                                    PC_TEXTS(tagAV_CFG_EventHandler, szDB),
                                    PC_BYTES(tagAV_CFG_EventHandler, nReserved3),
                                    PC_BYTES(tagAV_CFG_EventHandler, szJpegSummary)};
// The two bounds are two members, each under its own cover test.
const Member kTemperatureAlarmRows[] = {PC_BYTES(tagAV_CFG_TemperatureAlarm, bEnable),
                                        PC_TEXT(tagAV_CFG_TemperatureAlarm, szName),
                                        PC_BYTES(tagAV_CFG_TemperatureAlarm, fNormal[0]),
                                        PC_BYTES(tagAV_CFG_TemperatureAlarm, fNormal[1]),
                                        PC_NESTED(tagAV_CFG_TemperatureAlarm, stuEventHandler, kEventHandler)};
// Here too the bounds are addressed by element. With nNormal starting at offset 80 and four-byte
// elements, the rows are offset 80, width 4 and offset 84, width 4, each with a count of 1. A
// single PC_BYTES on nNormal would instead give one row of width 8.
const Member kFanSpeedAlarmRows[] = {PC_BYTES(tagAV_CFG_FanSpeedAlarm, bEnable),
                                     PC_TEXT(tagAV_CFG_FanSpeedAlarm, szName),
                                     PC_BYTES(tagAV_CFG_FanSpeedAlarm, nNormal[0]),
                                     PC_BYTES(tagAV_CFG_FanSpeedAlarm, nNormal[1]),
                                     PC_NESTED(tagAV_CFG_FanSpeedAlarm, stuEventHandler, kEventHandler)};
// bSensorType and nSensorType are two distinct members despite their similar names, and both need
// a row. The embedded handler brings in the whole kEventHandler table with its own arrays.
const Member kRemoteEventRows[] = {PC_BYTES(AV_CFG_RemoteEvent, bEnable),
                                   PC_TEXT(AV_CFG_RemoteEvent, szDeviceID),
                                   PC_TEXT(AV_CFG_RemoteEvent, szCode),
                                   PC_BYTES(AV_CFG_RemoteEvent, nIndex),
                                   PC_BYTES(AV_CFG_RemoteEvent, bSensorType),
                                   PC_BYTES(AV_CFG_RemoteEvent, nSensorType),
                                   PC_NESTED(AV_CFG_RemoteEvent, stEventHandler, kEventHandler)};
// The following small tables are the parts from which kIntelliTrackSceneRows is put together; each
// is also copyable on its own through its overload.
const Member kSingleSceneRows[] = {PC_BYTES(tagCFG_SINGLESCENE, nSingleAlarmDelay),
                                   PC_BYTES(tagCFG_SINGLESCENE, nSinglePresetID)};
const Member kTourPathRows[] = {PC_BYTES(tagCFG_TOURPATH, nMultiPresetID), PC_BYTES(tagCFG_TOURPATH, nMultiDuration)};
// The tour path is an embedded array with nTourPathNum as its count in use. It adds a level below
// the track scene record: scene info, multi scene, path step.
const Member kMultiSceneRows[] = {
    PC_BYTES(tagCFG_MULTISCENE, nMultiAlarmDelay), PC_BYTES(tagCFG_MULTISCENE, nTourPathNum),
    PC_ARRAY(tagCFG_MULTISCENE, stuMultiTourPath, kTourPath), PC_BYTES(tagCFG_MULTISCENE, emPriorMode)};
const Member kFullSceneRows[] = {PC_BYTES(tagCFG_FULLSCENE, nFullAlarmDelay), PC_BYTES(tagCFG_FULLSCENE, nFullPresetID),
                                 PC_BYTES(tagCFG_FULLSCENE, nFullDuration)};
// The limits are listed as top, bottom, left, right, which differs from the left, top, right,
// bottom of kRectRows. The members are named one by one, so kRect could not stand in for this
// table.
const Member kPositionLimitRows[] = {
    PC_BYTES(tag_CFG_POSITION_LIMIT, bEnable), PC_BYTES(tag_CFG_POSITION_LIMIT, nType),
    PC_BYTES(tag_CFG_POSITION_LIMIT, nTop),    PC_BYTES(tag_CFG_POSITION_LIMIT, nBottom),
    PC_BYTES(tag_CFG_POSITION_LIMIT, nLeft),   PC_BYTES(tag_CFG_POSITION_LIMIT, nRight)};
// The position limit is embedded in each scene, so in the array of scenes every element has its
// own limits, found at the element's start plus the offset of stuPositionLimit.
const Member kSceneRows[] = {PC_BYTES(tagCFG_SCENE, nScenePresetID),
                             PC_TEXT(tagCFG_SCENE, szSceneName),
                             PC_BYTES(tagCFG_SCENE, nSceneDuration),
                             PC_BYTES(tagCFG_SCENE, dSceneMaxZoom),
                             PC_NESTED(tagCFG_SCENE, stuPositionLimit, kPositionLimit),
                             PC_BYTES(tagCFG_SCENE, nRegression),
                             PC_BYTES(tagCFG_SCENE, emDirection)};
// Combines the three track settings, embedded once each, with an array of scenes. The general
// members, such as camera height and idle delay, follow the array, so their offsets depend on its
// declared capacity; taking them with offsetof keeps them right when that capacity changes.
const Member kIntelliTrackSceneRows[] = {PC_BYTES(tagCFG_INTELLITRACKSCENE_INFO, bEnableTrack),
                                         PC_BYTES(tagCFG_INTELLITRACKSCENE_INFO, nTrackType),
                                         PC_BYTES(tagCFG_INTELLITRACKSCENE_INFO, dMaxZoom),
                                         PC_TEXT(tagCFG_INTELLITRACKSCENE_INFO, szCategory),
                                         PC_NESTED(tagCFG_INTELLITRACKSCENE_INFO, stuSingleTrack, kSingleScene),
                                         PC_NESTED(tagCFG_INTELLITRACKSCENE_INFO, stuMultiTrack, kMultiScene),
                                         PC_NESTED(tagCFG_INTELLITRACKSCENE_INFO, stuFullTrack, kFullScene),
                                         PC_BYTES(tagCFG_INTELLITRACKSCENE_INFO, nSceneNum),
                                         PC_ARRAY(tagCFG_INTELLITRACKSCENE_INFO, stuScene, kScene),
                                         PC_BYTES(tagCFG_INTELLITRACKSCENE_INFO, dCameraHeight),
                                         PC_BYTES(tagCFG_INTELLITRACKSCENE_INFO, nIdleDelay),
                                         PC_BYTES(tagCFG_INTELLITRACKSCENE_INFO, emTrackMode)};
// The record is named by its struct tag, leading underscores included, because the macros and the
// overload need one consistent type name to compute offsets from.
const Member kMetaDataServerRows[] = {
    PC_BYTES(__tagCFG_METADATA_SERVER, bEnable),   PC_TEXT(__tagCFG_METADATA_SERVER, szAddress),
    PC_BYTES(__tagCFG_METADATA_SERVER, nPort),     PC_TEXT(__tagCFG_METADATA_SERVER, szUserName),
    PC_TEXT(__tagCFG_METADATA_SERVER, szPassword), PC_TEXT(__tagCFG_METADATA_SERVER, szDeviceID)};
const Member kMasterSlaveTrackerRows[] = {PC_BYTES(tagCFG_MASTERSLAVETRACKER_INFO, nChannelNum)};
// fTargetFaceSize0 and fTargetFaceSize1 are two named members and not elements of an array, so no
// subscript is needed as it is for nNormal. stuCamera and stuDome are taken as whole byte runs
// with no nested layout, which means their inner members are not described separately. The zoom
// limits are listed maximum first and the focus limits minimum first, so take care when adding
// rows by analogy.
const Member kMasterSlaveGlobalRows[] = {
    PC_BYTES(tagCFG_MASTERSLAVE_GLOBAL_INFO, fMaxZoom),
    PC_BYTES(tagCFG_MASTERSLAVE_GLOBAL_INFO, fMinZoom),
    PC_BYTES(tagCFG_MASTERSLAVE_GLOBAL_INFO, fExpectMultiple),
    PC_BYTES(tagCFG_MASTERSLAVE_GLOBAL_INFO, fPollTrackTime),
    PC_BYTES(tagCFG_MASTERSLAVE_GLOBAL_INFO, fSelectPointTrackTime),
    PC_BYTES(tagCFG_MASTERSLAVE_GLOBAL_INFO, fManualSelectObjectTrackTime),
    PC_BYTES(tagCFG_MASTERSLAVE_GLOBAL_INFO, fExpectMultipleEngleX),
    PC_BYTES(tagCFG_MASTERSLAVE_GLOBAL_INFO, fExpectMultipleEngleY),
    PC_BYTES(tagCFG_MASTERSLAVE_GLOBAL_INFO, fTargetFaceSize0),
    PC_BYTES(tagCFG_MASTERSLAVE_GLOBAL_INFO, fTargetFaceSize1),
    PC_BYTES(tagCFG_MASTERSLAVE_GLOBAL_INFO, fMinFocus),
    PC_BYTES(tagCFG_MASTERSLAVE_GLOBAL_INFO, fMaxFocus),
    PC_BYTES(tagCFG_MASTERSLAVE_GLOBAL_INFO, emZoomType),
    PC_BYTES(tagCFG_MASTERSLAVE_GLOBAL_INFO, emTrackingMode),
    PC_BYTES(tagCFG_MASTERSLAVE_GLOBAL_INFO, stuCamera),
    PC_BYTES(tagCFG_MASTERSLAVE_GLOBAL_INFO, stuDome),
    PC_BYTES(tagCFG_MASTERSLAVE_GLOBAL_INFO, nTrackZoomLevel),
    PC_BYTES(tagCFG_MASTERSLAVE_GLOBAL_INFO, bReturnPtzPreset)};
// As in the global table, stuCamera and stuDome are single byte runs. Their widths are computed
// from this record's own members and need not equal the widths there.
const Member kCapMasterSlaveRows[] = {PC_BYTES(tagCFG_CAP_MASTERSLAVE_INFO, bSupportedTrackingMode),
                                      PC_BYTES(tagCFG_CAP_MASTERSLAVE_INFO, stuCamera),
                                      PC_BYTES(tagCFG_CAP_MASTERSLAVE_INFO, stuDome)};
}  // namespace

// Completes the addresses already stored in the rows above, for instance kMonitorTourMask inside
// kMonitorTourRows. As only addresses were taken, parents and children may appear here in any
// order. Each line pairs a row table with the sizeof of its record, and the template cannot tell
// whether the two belong together, so both have to be changed when a line is copied.
const Layout kRemoteDevice = layout(kRemoteDeviceRows, sizeof(AV_CFG_RemoteDevice));
const Layout kMonitorTourMask = layout(kMonitorTourMaskRows, sizeof(AV_CFG_MonitorTourMask));
const Layout kMonitorTour = layout(kMonitorTourRows, sizeof(AV_CFG_MonitorTour));
const Layout kDisplaySource = layout(kDisplaySourceRows, sizeof(AV_CFG_DisplaySource));
const Layout kMonitorFavorite = layout(kMonitorFavoriteRows, sizeof(AV_CFG_MonitorFavorite));
const Layout kMonitorCollection = layout(kMonitorCollectionRows, sizeof(AV_CFG_MonitorCollection));
const Layout kChannelDisplaySource = layout(kChannelDisplaySourceRows, sizeof(AV_CFG_ChannelDisplaySource));
const Layout kRaid = layout(kRaidRows, sizeof(AV_CFG_Raid));
const Layout kVideoWidgetChannelTitle = layout(kVideoWidgetChannelTitleRows, sizeof(AV_CFG_VideoWidgetChannelTitle));
const Layout kVideoWidgetTimeTitle = layout(kVideoWidgetTimeTitleRows, sizeof(AV_CFG_VideoWidgetTimeTitle));
const Layout kVideoWidgetCover = layout(kVideoWidgetCoverRows, sizeof(AV_CFG_VideoWidgetCover));
const Layout kVideoWidgetCustomTitle = layout(kVideoWidgetCustomTitleRows, sizeof(AV_CFG_VideoWidgetCustomTitle));
// The one line where the layout is called SensorValue and the record SensorDescription; the sizeof
// must follow the record type used in the rows.
const Layout kVideoWidgetSensorValue = layout(kVideoWidgetSensorValueRows, sizeof(AV_CFG_VideoWidgetSensorDescription));
const Layout kVideoWidgetSensorInfo = layout(kVideoWidgetSensorInfoRows, sizeof(AV_CFG_VideoWidgetSensorInfo));
const Layout kVideoWidget = layout(kVideoWidgetRows, sizeof(AV_CFG_VideoWidget));
const Layout kAccessFilter = layout(kAccessFilterRows, sizeof(AV_CFG_AccessFilter));
const Layout kStorageGroupChannel = layout(kStorageGroupChannelRows, sizeof(AV_CFG_StorageGroupChannel));
const Layout kStorageGroup = layout(kStorageGroupRows, sizeof(AV_CFG_StorageGroup));
const Layout kMonitorWallTVOut = layout(kMonitorWallTVOutRows, sizeof(AV_CFG_MonitorWallTVOut));
const Layout kMonitorWallBlock = layout(kMonitorWallBlockRows, sizeof(AV_CFG_MonitorWallBlock));
const Layout kMonitorWall = layout(kMonitorWallRows, sizeof(AV_CFG_MonitorWall));
const Layout kPtzLink = layout(kPtzLinkRows, sizeof(tagAV_CFG_PtzLink));
const Layout kEventTitle = layout(kEventTitleRows, sizeof(tagAV_CFG_EventTitle));
const Layout kTourLink = layout(kTourLinkRows, sizeof(tagAV_CFG_TourLink));
// The three event records refer to this object by address, so they share one description of the
// handler and hold no copies of it.
const Layout kEventHandler = layout(kEventHandlerRows, sizeof(tagAV_CFG_EventHandler));
const Layout kTemperatureAlarm = layout(kTemperatureAlarmRows, sizeof(tagAV_CFG_TemperatureAlarm));
const Layout kFanSpeedAlarm = layout(kFanSpeedAlarmRows, sizeof(tagAV_CFG_FanSpeedAlarm));
const Layout kRemoteEvent = layout(kRemoteEventRows, sizeof(AV_CFG_RemoteEvent));
const Layout kSingleScene = layout(kSingleSceneRows, sizeof(tagCFG_SINGLESCENE));
const Layout kTourPath = layout(kTourPathRows, sizeof(tagCFG_TOURPATH));
const Layout kMultiScene = layout(kMultiSceneRows, sizeof(tagCFG_MULTISCENE));
const Layout kFullScene = layout(kFullSceneRows, sizeof(tagCFG_FULLSCENE));
const Layout kPositionLimit = layout(kPositionLimitRows, sizeof(tag_CFG_POSITION_LIMIT));
const Layout kScene = layout(kSceneRows, sizeof(tagCFG_SCENE));
const Layout kIntelliTrackScene = layout(kIntelliTrackSceneRows, sizeof(tagCFG_INTELLITRACKSCENE_INFO));
const Layout kMetaDataServer = layout(kMetaDataServerRows, sizeof(__tagCFG_METADATA_SERVER));
const Layout kMasterSlaveTracker = layout(kMasterSlaveTrackerRows, sizeof(tagCFG_MASTERSLAVETRACKER_INFO));
const Layout kMasterSlaveGlobal = layout(kMasterSlaveGlobalRows, sizeof(tagCFG_MASTERSLAVE_GLOBAL_INFO));
const Layout kCapMasterSlave = layout(kCapMasterSlaveRows, sizeof(tagCFG_CAP_MASTERSLAVE_INFO));

}  // namespace ParamCopy

// Expands to one ordinary function per record type. L is given without its namespace because the
// macro adds ParamCopy::, and it is used after that namespace has closed, so the functions are
// global. Both size arguments are UINT32_MAX, the largest 32-bit value, so neither can be the
// smaller side when compared with another 32-bit size. The wrapper does no checking of its own and
// leaves the pointers entirely to Copy.
#define PC_OVERLOAD(T, L)                                                \
    void InterfaceParamConvert(const T* src, T* dst)                     \
    {                                                                    \
        ParamCopy::Copy(ParamCopy::L, src, UINT32_MAX, dst, UINT32_MAX); \
    }

// The compiler picks the overload from the pointer type, so callers need not know the layout
// names. Source and target must be of the same type, and a type may appear only once, or the
// function would be defined twice. Nested records are listed too, so they can be copied alone. A
// new record needs a row table, a layout and a line here, and the pairing of type and layout is
// made by hand.
PC_OVERLOAD(AV_CFG_Color, kColor)
PC_OVERLOAD(AV_CFG_Rect, kRect)
PC_OVERLOAD(tagAV_CFG_Point, kPoint)
PC_OVERLOAD(tagAV_CFG_Size, kSize)
PC_OVERLOAD(AV_CFG_TimeSection, kTimeSection)
PC_OVERLOAD(AV_CFG_ChannelName, kChannelName)
PC_OVERLOAD(AV_CFG_RecordMode, kRecordMode)
PC_OVERLOAD(AV_CFG_VideoOutAttr, kVideoOutAttr)
PC_OVERLOAD(AV_CFG_RemoteChannel, kRemoteChannel)
PC_OVERLOAD(AV_CFG_RecordSource, kRecordSource)
PC_OVERLOAD(AV_CFG_VideoColor, kVideoColor)
PC_OVERLOAD(AV_CFG_ChannelVideoColor, kChannelVideoColor)
PC_OVERLOAD(AV_CFG_DSTTime, kDSTTime)
PC_OVERLOAD(AV_CFG_Locales, kLocales)
PC_OVERLOAD(AV_CFG_Language, kLanguage)
PC_OVERLOAD(AV_CFG_AutoMaintain, kAutoMaintain)
PC_OVERLOAD(AV_CFG_SpliceScreen, kSpliceScreen)
PC_OVERLOAD(tagAV_CFG_RecordBackup, kRecordBackup)
PC_OVERLOAD(AV_CFG_RemoteDevice, kRemoteDevice)
PC_OVERLOAD(AV_CFG_MonitorTourMask, kMonitorTourMask)
PC_OVERLOAD(AV_CFG_MonitorTour, kMonitorTour)
PC_OVERLOAD(AV_CFG_DisplaySource, kDisplaySource)
PC_OVERLOAD(AV_CFG_MonitorFavorite, kMonitorFavorite)
PC_OVERLOAD(AV_CFG_MonitorCollection, kMonitorCollection)
PC_OVERLOAD(AV_CFG_ChannelDisplaySource, kChannelDisplaySource)
PC_OVERLOAD(AV_CFG_Raid, kRaid)
PC_OVERLOAD(AV_CFG_VideoWidgetChannelTitle, kVideoWidgetChannelTitle)
PC_OVERLOAD(AV_CFG_VideoWidgetTimeTitle, kVideoWidgetTimeTitle)
PC_OVERLOAD(AV_CFG_VideoWidgetCover, kVideoWidgetCover)
PC_OVERLOAD(AV_CFG_VideoWidgetCustomTitle, kVideoWidgetCustomTitle)
PC_OVERLOAD(AV_CFG_VideoWidgetSensorDescription, kVideoWidgetSensorValue)
PC_OVERLOAD(AV_CFG_VideoWidgetSensorInfo, kVideoWidgetSensorInfo)
PC_OVERLOAD(AV_CFG_VideoWidget, kVideoWidget)
PC_OVERLOAD(AV_CFG_AccessFilter, kAccessFilter)
PC_OVERLOAD(AV_CFG_StorageGroupChannel, kStorageGroupChannel)
PC_OVERLOAD(AV_CFG_StorageGroup, kStorageGroup)
PC_OVERLOAD(AV_CFG_MonitorWallTVOut, kMonitorWallTVOut)
PC_OVERLOAD(AV_CFG_MonitorWallBlock, kMonitorWallBlock)
PC_OVERLOAD(AV_CFG_MonitorWall, kMonitorWall)
PC_OVERLOAD(tagAV_CFG_PtzLink, kPtzLink)
PC_OVERLOAD(tagAV_CFG_EventTitle, kEventTitle)
PC_OVERLOAD(tagAV_CFG_TourLink, kTourLink)
PC_OVERLOAD(tagAV_CFG_EventHandler, kEventHandler)
PC_OVERLOAD(tagAV_CFG_TemperatureAlarm, kTemperatureAlarm)
PC_OVERLOAD(tagAV_CFG_FanSpeedAlarm, kFanSpeedAlarm)
PC_OVERLOAD(AV_CFG_RemoteEvent, kRemoteEvent)
PC_OVERLOAD(tagCFG_SINGLESCENE, kSingleScene)
PC_OVERLOAD(tagCFG_TOURPATH, kTourPath)
PC_OVERLOAD(tagCFG_MULTISCENE, kMultiScene)
PC_OVERLOAD(tagCFG_FULLSCENE, kFullScene)
PC_OVERLOAD(tag_CFG_POSITION_LIMIT, kPositionLimit)
PC_OVERLOAD(tagCFG_SCENE, kScene)
PC_OVERLOAD(tagCFG_INTELLITRACKSCENE_INFO, kIntelliTrackScene)
PC_OVERLOAD(__tagCFG_METADATA_SERVER, kMetaDataServer)
PC_OVERLOAD(tagCFG_MASTERSLAVETRACKER_INFO, kMasterSlaveTracker)
PC_OVERLOAD(tagCFG_MASTERSLAVE_GLOBAL_INFO, kMasterSlaveGlobal)
PC_OVERLOAD(tagCFG_CAP_MASTERSLAVE_INFO, kCapMasterSlave)
