// Configuration blocks between their bytes and their records. A block's
// layout is data: one row per field, {block offset, width, record offset,
// conversion}, walked by one codec in both directions, so a reader fills
// only the members its rows name and a writer changes only the bytes its
// rows name (the others go back to the device as it sent them).
#pragma once
#ifndef TALVO_INSIDE_netsdk_config
#error "netsdk_config keeps this header to itself: include netsdk/config/DevConfig.h"
#endif

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class CDevConfig;
struct afk_device_s;
struct QXDEV_NET_CFG;
struct QXDEV_ABILITY_MASKS;
struct NET_CFG_EX;
struct QXDEV_REMOTE_HOST;
struct QXDEV_NET_MAIL;
struct CONFIG_ETHERNET;
struct QXDEV_MAIL_CFG;
struct QXDEV_CDMAGPRS_CFG;
struct tagEVENT_HANDLER;
struct ALARM_MSG_HANDLE;
struct _USER_MANAGE_INFO_NEW;
struct _USER_GROUP_INFO_EX2;
struct USER_MANAGE_INFO_NEW_BAK;
struct USER_GROUP_INFO_EX2_BAK;

namespace devconfig {

enum class Conv : uint8_t {
    UInt,      // little-endian unsigned integer of `width` bytes (1, 2 or 4); the member is `arg` bytes wide
               // (1, 2, 4 or 8; 0: as wide as the block's), widened or cut
    Low7,      // the seven low bits of one byte; written with the eighth bit 0 (a later row may set it)
    Low4,      // the four low bits of one byte; a write keeps the byte's high four bits
    Bit,       // bit `arg` of one byte as a 0/1 member; a write changes only that bit
    BitClear,  // bit `arg` of one byte, the member 1 when the bit is clear; a write changes only that bit
    Flag,      // a little-endian value of `width` bytes read as the u8 member 1 when non-zero, written as the
               // member's byte zero-extended
    RecordMask,  // a section's raw record flags as the i32 record-type mask (RecordMaskFromFlags)
    Ipv4,      // four bytes, the first number of the dotted text first, as a text member of `arg` bytes
    Text,      // text of at most `width` bytes, ended at the first NUL; the member (width + 1 bytes or more) is
               // terminated after it
    Bytes,     // `width` bytes copied as they are, both ways (the member is as wide)
    Bool,      // as Flag, but written as 1 when the member is non-zero
    Zero,      // a write clears `width` bytes (the rows after it set their bits); a read takes nothing
    Offset,    // one byte as the u8 member `arg` less (data bits: the member counts from 5)
    Baud,      // a little-endian rate of `width` bytes as the u8 baud-table index; a rate outside the table reads
               // as QX_BAUD_UNLISTED, which a write leaves as the device has it; any other index outside the
               // table writes 0 (ChangeBaudRate)
};

struct FieldRow {
    uint16_t blockOffset;
    uint16_t width;
    uint32_t fieldOffset;
    Conv conv;
    uint8_t arg = 0;
};

// Whether caller text may go into a device text: it must not hold CR, LF or
// any of the text's separators.
bool SafeInText(const char* text, std::size_t size, std::initializer_list<const char*> separators);

// The record-type mask of a schedule section and the device's flag byte:
// mask 0x1 is flag 0x4, 0x2 is 0x8, 0x4 is 0x2; other flag bits read as
// nothing and are written as 0.
int32_t RecordMaskFromFlags(uint8_t flags);
uint8_t RecordFlagsFromMask(int32_t mask);

// Block bytes into the record's members. Rows that reach past `block` are
// left out (readers check a block's length before they decode it).
void DecodeFields(std::span<const FieldRow> rows, std::span<const unsigned char> block, void* record);
// The record's members into the block's bytes; every other byte is kept.
// Text is cut to `width - 1` bytes and terminated.
void EncodeFields(std::span<const FieldRow> rows, const void* record, std::span<unsigned char> block);

// The ability masks of the device (ability type 26); false when the query
// failed or answered nothing.
bool ReadAbilityMasks(CDevConfig& config, afk_device_s* device, QXDEV_ABILITY_MASKS& masks, int waitMs);
// Positions in the ability masks of the functions the blocks stand on.
enum AbilityPosition : int {
    kAbilityAutoRegister = 5,
    kAbilityDhcp = 6,
    kAbilityCommSniffer = 8,
    kAbilityNetSniffer = 9,
    kAbilityStorePosition = 13,
    kAbilityDefaultQuery = 16,
    kAbilityMultiNet = 27,
};

// One row appended to a table built at run time.
void AddRow(std::vector<FieldRow>& rows, int blockOffset, int width, std::size_t fieldOffset, Conv conv = Conv::UInt,
            uint8_t arg = 0);

// Channel `channel`'s record of `size` bytes in a block of which `got`
// bytes were read; empty when the block ends before it.
std::span<unsigned char> ChannelRecord(std::vector<unsigned char>& block, int got, int channel, int size);

// `size` zeroed bytes in `block`; false (logged) when they cannot be had.
bool AllocateBlock(std::vector<unsigned char>& block, int size);

// Reads a block into `block` (zeroed first) with a buffer of `length`
// bytes: the bytes read, or the negative code.
int ReadBlock(CDevConfig& config, afk_device_s* device, int type, int param, std::vector<unsigned char>& block,
              int length, int waitMs);

// Reads a text block whole (up to its first NUL) with a buffer of `size`
// bytes: 0, or the negative code; an empty reply is logged and refused.
int ReadText(CDevConfig& config, afk_device_s* device, int type, int param, int size, std::string& text, int waitMs);

// Logs a block of the wrong length; the SDK code for it.
int LengthError(int got, int expected);

// The device-wide commands served by block readers and writers: each reads
// into and writes from one record of the command's size.
struct DeviceBlockCommand {
    uint32_t command;
    int (*read)(CDevConfig& config, afk_device_s* device, void* record, int waitMs);
    int (*write)(CDevConfig& config, afk_device_s* device, void* record, int waitMs);
    bool intoCallerBuffer;  // the reader fills the caller's buffer itself (else a local record, copied on success)
};
const DeviceBlockCommand* FindDeviceBlockCommand(uint32_t command);
// Runs the command's reader for the caller's buffer (checked to hold one
// record): on success `returned` is one record; on failure the reader's code
// with `returned` left 0.
int ReadDeviceBlock(CDevConfig& config, const DeviceBlockCommand& command, afk_device_s* device, uint32_t recordSize,
                    void* buffer, uint32_t* returned, int waitMs);

// Command 3 after the dispatcher's handle and device-type checks: one
// channel (0..15) or all (-1), with the names of devices of more than 16
// channels read (and written) through the name query.
int GetChannelCommand(CDevConfig& config, afk_device_s* device, int channel, void* buffer, uint32_t size,
                      uint32_t* returned, int waitMs);
int SetChannelCommand(CDevConfig& config, afk_device_s* device, int channel, const void* buffer, uint32_t size,
                      int waitMs);

// Command 7 into (from) the caller's buffer, checked to hold one record, in
// the form of the device's protocol.
int GetAlarmCommand(CDevConfig& config, afk_device_s* device, void* buffer, uint32_t* returned, int waitMs);
int SetAlarmCommand(CDevConfig& config, afk_device_s* device, const void* buffer, int waitMs);

// Command 31 after the dispatcher's checks: one channel or all.
int GetStorageCommand(CDevConfig& config, afk_device_s* device, int channel, void* buffer, uint32_t size,
                      uint32_t* returned, int waitMs);
int SetStorageCommand(CDevConfig& config, afk_device_s* device, int channel, const void* buffer, uint32_t size,
                      int waitMs);

// Command 13: the snapshot records of all snapshot channels in the caller's
// shorter form.
int GetSnapCommand(CDevConfig& config, afk_device_s* device, void* buffer, uint32_t size, uint32_t* returned,
                   int waitMs);
int SetSnapCommand(CDevConfig& config, afk_device_s* device, const void* buffer, uint32_t size, int waitMs);

// A per-channel command after the dispatcher's checks: one channel from 0
// (one record) or all (-1, `count` records), read through `readOne` /
// `readAll` into a temporary array copied out whole. `message` is the log
// text of a refused channel or size.
struct PerChannelReaders {
    uint32_t recordSize;
    int count;
    const char* message;
    int (*readOne)(CDevConfig& config, afk_device_s* device, void* record, int channel, int waitMs);
    int (*readAll)(CDevConfig& config, afk_device_s* device, void* records, int count, int waitMs);
};
int ReadPerChannel(CDevConfig& config, afk_device_s* device, int channel, void* buffer, uint32_t size,
                   uint32_t* returned, const PerChannelReaders& readers, int waitMs);

// Command 24 after the dispatcher's checks: one channel or all.
int GetCameraCommand(CDevConfig& config, afk_device_s* device, int channel, void* buffer, uint32_t size,
                     uint32_t* returned, int waitMs);
int SetCameraCommand(CDevConfig& config, afk_device_s* device, int channel, const void* buffer, uint32_t size,
                     int waitMs);

// Command 35 after the dispatcher's checks: one channel or all.
int GetOsdCommand(CDevConfig& config, afk_device_s* device, int channel, void* buffer, uint32_t size,
                  uint32_t* returned, int waitMs);
int SetOsdCommand(CDevConfig& config, afk_device_s* device, int channel, const void* buffer, uint32_t size,
                  int waitMs);

// Command 17 after the dispatcher's checks: one channel or all (at most 16).
int GetCoverCommand(CDevConfig& config, afk_device_s* device, int channel, void* buffer, uint32_t size,
                    uint32_t* returned, int waitMs);
int SetCoverCommand(CDevConfig& config, afk_device_s* device, int channel, const void* buffer, uint32_t size,
                    int waitMs);

// Command 20 after the dispatcher's checks: one channel or all of the
// device's watermark channels.
int GetWatermarkCommand(CDevConfig& config, afk_device_s* device, int channel, void* buffer, uint32_t size,
                        uint32_t* returned, int waitMs);
int SetWatermarkCommand(CDevConfig& config, afk_device_s* device, int channel, const void* buffer, uint32_t size,
                        int waitMs);

// The record size of an inter-video kind (command 16); 0 for an unknown kind.
uint32_t InterVideoSize(int kind);

// Command 5 after the dispatcher's checks, in the form of the device's
// protocol.
int GetRecordCommand(CDevConfig& config, afk_device_s* device, int channel, void* buffer, uint32_t size,
                     uint32_t* returned, int waitMs);
int SetRecordCommand(CDevConfig& config, afk_device_s* device, int channel, const void* buffer, uint32_t size,
                     int waitMs);

// The baud table of the serial lines, one direction each: index 0..9 to its
// rate and a rate to its index; -1 for an index or rate outside the table.
int BaudRateOfIndex(int index);
int BaudIndexOfRate(uint32_t rate);
// Both directions in one: a value 0..9 is an index and gives its rate, a
// rate of the table above 300 gives its index, anything else 0. The block
// readers and writers use the two directions above instead, so that a device
// rate outside the table is kept (QX_BAUD_UNLISTED) rather than read as
// index 0 and written back as 300 baud.
int ChangeBaudRate(uint32_t value);

// Serial-port functions: bit j of the device's mask offers function j.
// The names of the offered functions (each of 20 bytes in `names`, function
// j at j * 20) into 16-byte slots, cut to 15 bytes; at most `outCount`,
// their number in `count`.
void GetMaskedFuncName(const char* names, int length, uint32_t mask, char (*out)[16], int outCount, uint32_t* count);
// A function's position among the offered ones (the set bits below it).
void GetMaskedFuncIndex(uint8_t* out, uint8_t function, uint32_t mask);
// The function at a position among the offered ones; -1 past the last.
int FunctionOfIndex(uint8_t index, uint32_t mask);

// The basic network block (type 2, 88 bytes) and the network record: the
// host name, the six ports, card 0's address, the remote servers and the
// multicast flag. Reading sets card 0 as the device's only card (kind 0,
// enabled, default, 100 Mbit/s automatic duplex). Writing changes only the
// bytes the record carries: the address of the first of cards 0 and 1 of
// kind 0 with an address, the servers whose address text is not empty, the
// host name's 15 bytes (byte 23 kept), the ports and bit 0 of byte 47.
constexpr int kNetworkBlockSize = 88;
void NetworkFromBlock(std::span<const unsigned char> block, QXDEV_NET_CFG& config);
void NetworkIntoBlock(const QXDEV_NET_CFG& config, std::span<unsigned char> block);

// Device text cut at every separator, as it is (no trimming); a text that
// ends in the separator gives an empty last word, an empty text one empty word.
std::vector<std::string> SplitText(std::string_view text, std::string_view separator);
// The device's word lists: cut at every separator and trimmed of blanks; an
// empty text gives no word. Word i past the end reads as empty.
std::vector<std::string> SplitWords(const std::string& text, const char* separator);
std::string WordAt(const std::vector<std::string>& words, std::size_t i);
// A member's text: up to its first NUL, at most the member's size.
inline std::string_view TextOf(const char* text, std::size_t size) { return {text, ::strnlen(text, size)}; }
template <std::size_t N>
std::string_view TextOf(const char (&text)[N])
{
    return TextOf(text, N);
}
// At most `max` bytes of `word` into `out`, terminated.
void CopyWord(char* out, std::string_view word, std::size_t max);

// The card records the device object keeps from the last network read
// (the host texts name their card by them).
constexpr int kKeptCards = 5;
bool GetKeptCards(afk_device_s* device, CONFIG_ETHERNET (&cards)[kKeptCards]);
void KeepCards(afk_device_s* device, const CONFIG_ETHERNET* cards);

// The host texts of the network configuration (types 13 and 14): a 32-bit
// value (1 when the record is off) and "&&"-separated fields.
enum HostTextKind : int { kHostPppoe = 0, kHostDomain = 1 };
// The text into `buffer` of `length` bytes: its length with the value, 0
// when a field does not fit or holds a separator, CR or LF.
int DecodeHostString(int kind, const QXDEV_REMOTE_HOST* host, const char* hostName, char* buffer, int length,
                     afk_device_s* device);
// 0, or -1 for a text that breaks the form (fields stored before stay).
int ParseHostString(int kind, const char* text, int length, QXDEV_REMOTE_HOST* host, char* extra,
                    afk_device_s* device);
// The network configuration's view of the mail text (type 11): its length,
// or 0 when it does not fit or a field holds a separator, CR or LF.
int DecodeMailCfg(const QXDEV_NET_MAIL* mail, char* buffer, int length);
// 0 when exactly ten fields ended by "&&" were found, else -1 (fields
// parsed stay filled).
int ParseMailString(const char* text, int length, QXDEV_NET_MAIL* mail);

// The mail text's full view (type 11): 0, or -1 for a text without words.
int ParseMailStringEx(const char* text, QXDEV_MAIL_CFG* out);
// The new text on the device's current one: 0, NET_ILLEGAL_PARAM for a
// missing argument, a field holding a separator, CR or LF, or a text that
// would not fit the device's 1024 bytes; NET_RETURN_DATA_ERROR when the
// current text has no words.
int BulidMailStringEx(std::string& out, const char* current, const QXDEV_MAIL_CFG* in);

// Copies the mobile link's members that lie within both records' dwSize
// (and within `toLimit` bytes of `to`, the buffer that holds it), in order;
// texts cut to their array less one and terminated; dwSize is not copied.
void InterfaceParamConvert(const QXDEV_CDMAGPRS_CFG* from, QXDEV_CDMAGPRS_CFG* to, uint32_t toLimit = UINT32_MAX);
// Commands 22 (read: the list; write: one network) and 36 (the mobile link
// in the caller's layout) after the dispatcher's checks.
int ReadMobileCommand(CDevConfig& config, afk_device_s* device, int channel, void* buffer, uint32_t size,
                      uint32_t* returned, int waitMs);
int WriteMobileCommand(CDevConfig& config, afk_device_s* device, int channel, const void* buffer, uint32_t size,
                       int waitMs);

// Parsed group records into the caller's account record: its groups, and
// the size-versioned copies when its dwSize reaches them. Both give 0.
int SetGroupListInfo(_USER_MANAGE_INFO_NEW* info, const _USER_GROUP_INFO_EX2* groups);
int SetGroupListInfo(USER_MANAGE_INFO_NEW_BAK* info, const USER_GROUP_INFO_EX2_BAK* groups);

// The alarm linkage. The actions a configuration type supports (all eleven
// for the alarm and event types; other types leave `mask` as it is); the
// switches of a device record ORed into `flag` as action bits; the
// switches set from `flag`, nothing else changed.
void GetAlmActionMsk(int type, unsigned* mask);
// A 32-bit channel or output mask and the SDK's 16 entries (0 or 1): bits
// 16-31 of `mask` stay as they were when the entries go back.
void MaskToEntries(uint32_t mask, uint8_t (&entries)[16]);
uint32_t EntriesIntoMask(const uint8_t (&entries)[16], uint32_t mask);
void GetAlmActionFlag(const tagEVENT_HANDLER& handler, unsigned* flag);
void SetAlmActionFlag(tagEVENT_HANDLER* handler, unsigned flag);
// A device linkage record (248 wire bytes) into the SDK's; `alarmInput`:
// the matrix and log switches read as 0/1 (other kinds take their low byte).
void HandlerToMessage(std::span<const unsigned char> wire, ALARM_MSG_HANDLE& message, bool alarmInput);
// The SDK's record into the device's wire bytes: only what it carries
// changes (mask bits 16-31 and the unused bytes stay).
void MessageIntoHandler(const ALARM_MSG_HANDLE& message, std::span<unsigned char> wire);

// Command 2's record and the working network record: the members they share
// (cards 0 and 1 without their bonding and names).
void NetCfgToEx(const QXDEV_NET_CFG& in, NET_CFG_EX& out);
void NetCfgFromEx(const NET_CFG_EX& in, QXDEV_NET_CFG& out);
int ReadNetworkCommand(CDevConfig& config, afk_device_s* device, void* record, int waitMs);
int WriteNetworkCommand(CDevConfig& config, afk_device_s* device, void* record, int waitMs);

}  // namespace devconfig
