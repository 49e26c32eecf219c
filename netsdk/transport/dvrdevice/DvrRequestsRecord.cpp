// Record search and its answer, record download, download control and
// pause, play speed, intelligent playback, synopsis and multi-record
// download.
#include "netsdk/transport/dvrdevice/DvrRequests.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "netsdk/transport/dvrdevice/DvrRequestsShared.h"

using namespace DvrRequestsShared;

// Fills the header from the caller's query, then lets the later steps rewrite it for particular
// query types. Their order matters, since several of them set byte 16 and the last one to do so
// decides the type sent.
int sendQueryRecord_dvr2(CDvrDevice* d, const afk_query_record_s* q, int mode)
{
    if (d == nullptr || q == nullptr) return 0;
    Req r(DvrPacket::Cmd::QueryRecord);
    const uint32_t channels = d->Description().channelcount;
    if (channels <= 255) {
        r[2] = q->channel == -1 ? 0xFF : 0;
        // Channels go out counted from 1, so channel 3 is sent as 4, and 0xFF stands for all
        // channels. Both -1 and 255 give that value in this one-byte form.
        r[8] = q->channel == -1 || q->channel == 255 ? 0xFF : static_cast<uint8_t>(q->channel + 1);
    } else if (q->channel == -1) {
        r[2] = 0xFF;
        r[8] = 0xFF;
    } else {
        // With more than 255 channels the number needs both bytes: channel 299 becomes 300, sent
        // as 1 in byte 2 and 44 in byte 8.
        r[2] = static_cast<uint8_t>((q->channel + 1) >> 8);
        r[8] = static_cast<uint8_t>((q->channel + 1) & 0xFF);
    }
    r.u16(9, static_cast<uint16_t>(q->startTime[0]));
    // The year takes bytes 9 and 10, so the remaining five fields follow in bytes 11 to 15.
    for (int i = 1; i < 6; ++i) r[10 + static_cast<std::size_t>(i)] = static_cast<uint8_t>(q->startTime[i]);
    r[16] = static_cast<uint8_t>(q->queryType);
    r[17] = static_cast<uint8_t>(q->capability);
    r[18] = q->callerFlag1;
    // Starts at 0, so byte 19 stays 0 if the query leaves the value untouched.
    int32_t i24 = 0;
    d->device_get_info(DeviceInfo::RecordQueryContinues, &i24);
    r[19] = i24 > 0 ? 1 : 0;
    const std::size_t textLength = ::strnlen(q->cardText, sizeof q->cardText - 1);
    if (q->queryType == 4 || q->queryType == 5 || q->queryType == 10) r.ext(q->cardText, textLength);
    if (q->queryType == 8) {
        // A query of type 8 depends on the mode: 0 is refused, 1 is turned into type 15 with the
        // card and end time in an extension, and other modes keep type 8 with no card extension.
        if (mode == 0) return 0;
        if (mode == 1) {
            // The card field has 20 bytes: a longer card number would be cut
            // and search another card, so it is refused.
            if (textLength > 20) return 0;
            r[16] = 15;
            uint8_t e[28] = {};
            SetU32(e, DvrPacket::PackTime(q->endTime[0], q->endTime[1], q->endTime[2], q->endTime[3], q->endTime[4],
                                          q->endTime[5]));
            std::memcpy(e + 4, q->cardText, textLength);
            // The card occupies bytes 4 to 23. One of 20 characters leaves no room for a
            // terminator, so the length has to be sent beside it.
            e[24] = static_cast<uint8_t>(textLength);
            r.ext(e, sizeof e);
        }
    }
    if (q->queryType == 9) {
        // Type 9 is sent as 0 in mode 1 and as 6 in mode 0; other modes leave it at 9.
        if (mode == 1) r[16] = 0;
        if (mode == 0) {
            r[16] = 6;
            r[25] = 16;
        }
    }
    if (q->callerFlag2 != 0 && q->queryType != 9) r[26] = 1;
    if (q->endTimeFlag != 0 && q->queryType != 4 && q->queryType != 8) {
        // An end time forces type 6, replacing what the steps above put in byte 16. The extension
        // is 7 bytes: two for the year and one for each of the other five fields.
        r[16] = 6;
        uint8_t e[7];
        SetU16(e, static_cast<uint16_t>(q->endTime[0]));
        for (int i = 1; i < 6; ++i) e[1 + i] = static_cast<uint8_t>(q->endTime[i]);
        r.ext(e, sizeof e);
    }
    if (q->selector == 1) r[20] = 1;
    return r.send(d);
}

// Turns the packed answer into an array that the caller then owns and must free with delete[]. An
// empty answer is a success: it returns 1 with a null array and a count of 0. A result of 0 means
// a missing output pointer or a failed allocation.
int parseSearchRecordResult_dvr2(int, const unsigned char* body, int length, afk_record_file_info_s** records,
                                 int* count, bool shortAnswer, int queryKind, bool longEntries)
{
    if (records == nullptr || count == nullptr) return 0;
    *records = nullptr;
    *count = 0;
    if (body == nullptr || length <= 0) return 1;
    // The entry size is not taken from the answer but from the arguments, so they must match the
    // query that was sent. Query kind 15 takes precedence over longEntries.
    const int size = queryKind == 15 ? 80 : longEntries ? 56 : 24;
    // A trailing piece shorter than an entry is ignored: 60 bytes of 24-byte entries give 2
    // records.
    const int n = length / size;
    if (n == 0) return 1;
    // The braces value-initialize every record, so fields that an entry form lacks do not hold
    // leftover memory.
    auto* out = new (std::nothrow) afk_record_file_info_s[static_cast<std::size_t>(n)]{};
    if (out == nullptr) return 0;
    auto unpack = [](uint32_t packed, int32_t t[6]) {
        int f[6];
        DvrPacket::UnpackTime(packed, f);
        t[0] = f[0];
        for (int i = 1; i < 6; ++i) t[i] = f[i];
    };
    for (int i = 0; i < n; ++i) {
        const unsigned char* e = body + static_cast<std::ptrdiff_t>(i) * size;
        afk_record_file_info_s& r = out[i];
        uint8_t typeByte = e[0];
        if (size == 80) {
            // The drive number is split: byte 1 is the low part and byte 47 the high one, so 2 and
            // 1 give 258.
            r.driveNo = e[1] | (e[47] << 8);
            r.hint = e[2];
            unpack(DvrPacket::GetU32(e + 4), r.startTime);
            unpack(DvrPacket::GetU32(e + 8), r.endTime);
            r.size = DvrPacket::GetU32(e + 12);
            r.clusterNo = DvrPacket::GetU32(e + 20);
            std::memcpy(r.filename, e + 24, 16);
            // The name is 20 bytes, taken in two pieces that adjoin both in the entry and in the
            // record.
            std::memcpy(r.filename + 16, e + 40, 4);
            r.picIndexHigh = e[45];
            r.lastByte = e[46];
            uint32_t ch = DvrPacket::GetU32(e + 48);
            r.entryValue = DvrPacket::GetU32(e + 52);
            // In this form the type byte used is the one at 76, not at 0. It must be replaced
            // before the next line, which falls back on its low bits.
            typeByte = e[76];
            // A non-zero channel counts from 1, so 5 becomes 4. Zero means none was given, and the
            // low four bits of the type byte, already counted from 0, are used instead.
            r.channel = ch != 0 ? static_cast<int32_t>(ch - 1) : (typeByte & 0x0F);
        } else {
            // Four bits reach only channels 0 to 15.
            r.channel = typeByte & 0x0F;
            unpack(DvrPacket::GetU32(e + 4), r.startTime);
            unpack(DvrPacket::GetU32(e + 8), r.endTime);
            r.size = DvrPacket::GetU32(e + 12);
            r.clusterNo = DvrPacket::GetU32(e + 16);
            r.driveNo = e[20];
            // The short answer leaves these bytes out of 24-byte entries only.
            if (!shortAnswer || size == 56) {
                r.hint = e[21];
                r.picIndexHigh = e[22];
                r.lastByte = e[23];
            }
            if (size == 56) r.entryValue = DvrPacket::GetU32(e + 24);
        }
        // With bits 4 and 5 both clear the record is a picture, type 4, which sendDownload_dvr2
        // tests for. Otherwise the top two bits are the type: 0x95 gives type 2 on channel 5,
        // while 0x85 gives type 4 on the same channel.
        r.recordType = (typeByte & 0x30) == 0 ? 4 : static_cast<uint8_t>(typeByte >> 6);
    }
    *records = out;
    *count = n;
    return 1;
}

// Starts or stops a download or playback in one of two forms. Above protocol version 5 it is a
// text request; up to 5 it is a binary header with an optional extension. The transaction, the
// connection, offLength and direction travel only in the text form, and the IP only in the binary
// one.
int sendDownload_dvr2(CDvrDevice* d, const afk_record_file_info_s* f, bool start, int isTime, int connectionId,
                      int download, int iFrames, int offLength, uint32_t transactionId, const char* ip, int direction)
{
    if (d == nullptr || f == nullptr) return 0;
    const char* addr = ip != nullptr ? ip : "";
    // The address is checked before the form is chosen, so a bad one is refused even where it
    // would not be sent.
    if (!DvrTextFieldOk(addr, 64)) return 0;
    const bool picture = f->recordType == 4;
    // Only the low 24 bits of the connection number are sent: 0x01000005 goes out as 5. The other
    // text requests here apply the same mask, so the numbers agree between start, control and
    // stop.
    const int id = connectionId & 0xFFFFFF;
    if (d->ProtocolVersion() > 5) {
        std::string text;
        // A picture's index has 16 bits split over two record fields: a high byte of 1 and a hint
        // of 44 give 300.
        const std::string pic = picture ? fmt("PicIndex:%d\r\n", (f->picIndexHigh << 8) | f->hint) : std::string();
        const int* s = f->startTime;
        const int* e = f->endTime;
        if (!start) {
            // Stopping names only the channel and connection, so the times and the file position
            // in the record do not matter.
            text = fmt("TransactionID:%d\r\nMethod:GetParameterNames\r\nParameterName:Talvo.Device.Network.PlayBack."
                       "Stop\r\nchannel:%d\r\nConnectionID:%d\r\n\r\n",
                       static_cast<int>(transactionId), f->channel + 1, id);
        } else if (download == 0) {
            text = fmt("TransactionID:%d\r\nMethod:GetParameterNames\r\nParameterName:Talvo.Device.Network.PlayBack."
                       "General\r\nchannel:%d\r\nConnectionID:%d\r\nStartTime:%d&%d&%d&%d&%d&%d\r\nEndTime:%d&%d&%d&%d&"
                       "%d&%d\r\nDriveNo:%d\r\nClusterNo:%d\r\nHint:%d\r\nType:%d\r\nIFrames:%d\r\nIsTime:%d\r\n"
                       "OffLength:%d\r\nDirection:%d\r\n%s\r\n",
                       static_cast<int>(transactionId), f->channel + 1, id, s[0], s[1], s[2], s[3], s[4], s[5], e[0],
                       e[1], e[2], e[3], e[4], e[5], static_cast<int>(f->driveNo), static_cast<int>(f->clusterNo),
                       f->hint, f->recordType, iFrames, isTime, offLength, direction, pic.c_str());
        } else {
            // Differs from the playback request above in more than its name: it has no IFrames and
            // no Direction line.
            text = fmt("TransactionID:%d\r\nMethod:GetParameterNames\r\nParameterName:Talvo.Device.Network.PlayBack."
                       "download\r\nchannel:%d\r\nConnectionID:%d\r\nStartTime:%d&%d&%d&%d&%d&%d\r\nEndTime:%d&%d&%d&"
                       "%d&%d&%d\r\nDriveNo:%d\r\nClusterNo:%d\r\nHint:%d\r\nType:%d\r\nIsTime:%d\r\nOffLength:%d\r\n"
                       "%s\r\n",
                       static_cast<int>(transactionId), f->channel + 1, id, s[0], s[1], s[2], s[3], s[4], s[5], e[0],
                       e[1], e[2], e[3], e[4], e[5], static_cast<int>(f->driveNo), static_cast<int>(f->clusterNo),
                       f->hint, f->recordType, isTime, offLength, pic.c_str());
        }
        Req r(DvrPacket::Cmd::TextProtocol);
        r.ext(text);
        return r.send(d);
    }
    Req r(start ? (download == 0 ? DvrPacket::Cmd::DownloadByFile : DvrPacket::Cmd::DownloadByTime)
                : DvrPacket::Cmd::DownloadStop);
    channelBytes(r, f->channel);
    std::string ext = addr[0] != 0 ? fmt("IP:%s\r\n", addr) : std::string();
    if (start) {
        r.u16(9, static_cast<uint16_t>(f->startTime[0]));
        for (int i = 1; i < 6; ++i) r[10 + static_cast<std::size_t>(i)] = static_cast<uint8_t>(f->startTime[i]);
        // The drive number is split over bytes 16 and 26, because the cluster number starts at
        // byte 17: drive 258 gives 2 here and 1 there.
        r[16] = static_cast<uint8_t>(f->driveNo & 0xFF);
        r.u32(17, f->clusterNo);
        r[21] = picture ? 1 : 0;
        r[22] = f->hint;
        r[24] = static_cast<uint8_t>(iFrames);
        r[26] = static_cast<uint8_t>((f->driveNo >> 8) & 0xFF);
        if (isTime == 1) {
            r[27] = 1;
            const int* e = f->endTime;
            // The remainder lets the year come in two or four digits: 24 and 2024 both give 2024.
            r.u32(28, DvrPacket::PackTime(2000 + e[0] % 100, e[1] % 100, e[2] % 100, e[3] % 100, e[4] % 100,
                                          e[5] % 100));
        }
        // Byte 22 holds just the low part of a picture's index, so the complete one is added as
        // text, after the IP line if there is one.
        if (picture) ext += fmt("PicIndex:%d\r\n", (f->picIndexHigh << 8) | f->hint);
    }
    if (!ext.empty()) r.ext(ext);
    return r.send(d);
}

// Moves the position of a running download or playback. The binary form sends both values as they
// are, but the text form has room for one and must choose.
int sendDownload_control_dvr2(CDvrDevice* d, int channel, uint32_t first, uint32_t second, int connectionId)
{
    if (d == nullptr) return 0;
    if (d->ProtocolVersion() > 5) {
        Req r(DvrPacket::Cmd::TextProtocol);
        // A second value of 0xFFFFFFFF reads as -1 and means that the first counts: first 30 then
        // gives OffsetType 1 and Length 30. Otherwise the first is dropped, and a second of 4096
        // gives OffsetType 0 and Length 4096.
        const bool byTime = static_cast<int32_t>(second) == -1;
        r.ext(fmt("TransactionID:0\r\nMethod:GetParameterNames\r\nParameterName:Talvo.Device.Network.PlayBack.Offset"
                  "\r\nchannel:%d\r\nConnectionID:%d\r\nOffsetType:%d\r\nLength:%d\r\n\r\n",
                  channel + 1, connectionId & 0xFFFFFF, byTime ? 1 : 0,
                  static_cast<int>(byTime ? first : second)));
        return r.send(d);
    }
    Req r(DvrPacket::Cmd::DownloadControl);
    channelBytes(r, channel);
    r.u32(9, first);
    r.u32(16, second);
    return r.send(d);
}

// The flag is sent inverted in both forms: true gives 0 and false gives 1.
int sendDownLoad_pause_dvr2(CDvrDevice* d, int channel, bool flag, int connectionId)
{
    if (d == nullptr) return 0;
    if (d->ProtocolVersion() > 5) {
        Req r(DvrPacket::Cmd::TextProtocol);
        r.ext(fmt("TransactionID:0\r\nMethod:GetParameterNames\r\nParameterName:Talvo.Device.Network.PlayBack.Pause"
                  "\r\nchannel:%d\r\nConnectionID:%d\r\nPause:%d\r\n\r\n",
                  channel + 1, connectionId & 0xFFFFFF, flag ? 0 : 1));
        return r.send(d);
    }
    Req r(DvrPacket::Cmd::DownloadPause);
    channelBytes(r, channel);
    r[1] = flag ? 0 : 1;
    return r.send(d);
}

int sendPlaySpeed_control_dvr2(CDvrDevice* d, const afk_playspeed_control_param_s* p)
{
    if (d == nullptr || p == nullptr) return 0;
    if (d->ProtocolVersion() > 5) {
        Req r(DvrPacket::Cmd::TextProtocol);
        // The text form has no field for the direction, so playing backward is a negative speed:
        // speed 4 goes as -4. The binary form below keeps the direction in byte 12 and the speed
        // unsigned in byte 14.
        r.ext(fmt("TransactionID:0\r\nMethod:GetParameterNames\r\nParameterName:Talvo.Device.Network.PlayBack.CtlSpeed"
                  "\r\nchannel:%d\r\nConnectionID:%d\r\nspeed:%d\r\nspeedMode:%d\r\nposition:%d\r\n\r\n",
                  p->channel + 1, p->connectionId & 0xFFFFFF, p->backward != 0 ? -p->speed : p->speed, p->speedMode,
                  p->position));
        return r.send(d);
    }
    Req r(DvrPacket::Cmd::PlaySpeed);
    channelBytes(r, p->channel);
    r[11] = static_cast<uint8_t>(p->position);
    r[12] = static_cast<uint8_t>(p->backward);
    r[13] = static_cast<uint8_t>(p->speedMode);
    r[14] = static_cast<uint8_t>(p->speed);
    return r.send(d);
}

int sendIntelligentPlayBack_control_dvr2(CDvrDevice* d, const afk_IntelligentSearchPlay_control_param_s* p)
{
    if (d == nullptr || p == nullptr) return 0;
    // Shares its command with the play speed request, which fills bytes 11 to 14; here byte 15 and
    // the extension carry the control instead.
    Req r(DvrPacket::Cmd::PlaySpeed);
    r[2] = static_cast<uint8_t>((p->channel + 1) >> 8);
    r[15] = p->control;
    r.ext(p->block, sizeof p->block);
    return r.send(d);
}

// Uses the text form whatever the protocol version. Kind 1 asks for the synopsis record and kind 2
// for the source record, which also needs the folder. The connection number must be the same at
// start and stop.
int sendSynopsisDownload_dvr2(CDvrDevice* d, const afk_Synopsis_file_info_s* f, bool start, int isTime,
                              int connectionId, int iFrames, int offLength, int kind, int taskId, int64_t startOffsetKb,
                              int64_t endOffsetKb)
{
    if (d == nullptr || f == nullptr) return 0;
    const int id = connectionId & 0xFFFFFF;
    std::string text;
    const int* s = f->startTime;
    const int* e = f->endTime;
    if (!start) {
        text = fmt("TransactionID:0\r\nMethod:GetParameterNames\r\nParameterName:Talvo.Device.Network.PlayBack.Stop\r\n"
                   "channel:%d\r\nConnectionID:%d\r\n\r\n",
                   f->channel + 1, id);
    } else if (kind == 1) {
        // The tabs are inside the string literals and therefore part of the bytes sent. Tidying
        // them away would change the request.
        text = fmt("TransactionID:0\r\n\t\t\t\t\t\t\t\t\t\t\tMethod:GetParameterNames\r\n\t\t\t\t\t\t\t\t\t\t\t"
                   "ParameterName:Talvo.Device.Network.PlayBack.General\r\n\t\t\t\t\t\t\t\t\t\t\tchannel:%d\r\n"
                   "ConnectionID:%d\r\n\t\t\t\t\t\t\t\t\t\t\tStartTime:%d&%d&%d&%d&%d&%d\r\n\t\t\t\t\t\t\t\t\t\t\t"
                   "EndTime:%d&%d&%d&%d&%d&%d\r\n\t\t\t\t\t\t\t\t\t\t\tDriveNo:%d\r\n\t\t\t\t\t\t\t\t\t\t\t"
                   "ClusterNo:%d\r\n\t\t\t\t\t\t\t\t\t\t\tHint:%d\r\nType:SynopsisRecord\r\n\t\t\t\t\t\t\t\t\t\t\t"
                   "IFrames:%d\r\n\t\t\t\t\t\t\t\t\t\t\tIsTime:%d\r\n\t\t\t\t\t\t\t\t\t\t\tOffLength:%d\r\n"
                   "\t\t\t\t\t\t\t\t\t\t\tTaskID:%d\r\n\r\n",
                   f->channel + 1, id, s[0], s[1], s[2], s[3], s[4], s[5], e[0], e[1], e[2], e[3], e[4], e[5],
                   static_cast<int>(f->driveNo), static_cast<int>(f->clusterNo), f->hint, iFrames, isTime, offLength,
                   taskId);
    } else if (kind == 2) {
        // The folder goes into the request text: one line, within its field.
        if (!DvrTextFieldOk(f->fileDir, sizeof f->fileDir - 1)) return 0;
        text = fmt("TransactionID:0\r\nMethod:GetParameterNames\r\nParameterName:Talvo.Device.Network.PlayBack.General"
                   "\r\n\t\t\tchannel:%d\r\nConnectionID:%d\r\nStartTime:%d&%d&%d&%d&%d&%d\r\nEndTime:%d&%d&%d&%d&%d&"
                   "%d\r\nDriveNo:%d\r\nClusterNo:%d\r\nHint:%d\r\nType:SourceRecord\r\nIFrames:%d\r\nIsTime:%d\r\n"
                   "OffLength:%d\r\nTaskID:%d\r\nFileDir:%s\r\n\r\n",
                   f->channel + 1, id, s[0], s[1], s[2], s[3], s[4], s[5], e[0], e[1], e[2], e[3], e[4], e[5],
                   static_cast<int>(f->driveNo), static_cast<int>(f->clusterNo), f->hint, iFrames, isTime, offLength,
                   taskId, f->fileDir);
    }
    if (start && isTime == 2 && text.size() >= 2) {
        // Removes the CRLF of the closing blank line so that the two offsets join the same block,
        // then closes it again. The offsets arrive in kilobytes and are sent in bytes: 3 becomes
        // 3072. The size test keeps the subtraction from wrapping on an empty text.
        text.resize(text.size() - 2);
        text += fmt("StartFileOffset:%lld\r\nEndFileOffset:%lld\r\n\r\n", static_cast<long long>(startOffsetKb * 1024),
                    static_cast<long long>(endOffsetKb * 1024));
    }
    // Counts 32 bytes of header, so the text itself may have up to 1024 bytes. The test comes last
    // because the offsets lengthen the text.
    if (text.size() + 32 > 1056) return 0;
    Req r(DvrPacket::Cmd::TextProtocol);
    r.ext(text);
    return r.send(d);
}

// One request covers several channels at once, listed as text in subChannels. Stopping uses only
// the two identifiers, yet a null `m` is refused there too.
int sendMultiRecordDownload_dvr2(CDvrDevice* d, const afk_multiplayback_info* m, bool start, int connectionId,
                                 uint32_t transactionId)
{
    if (d == nullptr || m == nullptr) return 0;
    const int id = connectionId & 0xFFFFFF;
    std::string text;
    if (start) {
        const char* subs = m->subChannels != nullptr ? m->subChannels : "";
        // Both strings go into the line-based text, so they are checked before formatting. A null
        // channel list has already become an empty one.
        if (!DvrTextFieldOk(subs, 512) || !DvrTextFieldOk(m->resolution, sizeof m->resolution - 1)) return 0;
        const int* s = m->startTime;
        const int* e = m->endTime;
        text = fmt("TransactionID:%d\r\nMethod:GetParameterNames\r\nParameterName:Talvo.Device.Network.PlayBack."
                   "Compress\r\nSubChannels:%s\r\nConnectionID:%d\r\nType:%d\r\nStartTime:%d&%d&%d&%d&%d&%d\r\n"
                   "EndTime:%d&%d&%d&%d&%d&%d\r\nResolution:%s\r\nBitRate:%d\r\nFPS:%d\r\n",
                   static_cast<int>(transactionId), subs, id, m->type, s[0], s[1], s[2], s[3], s[4], s[5], e[0], e[1],
                   e[2], e[3], e[4], e[5], m->resolution, m->bitRate, m->fps);
    } else {
        // The stop request names channel 0 instead of a channel from the list; the connection
        // number identifies the download.
        text = fmt("TransactionID:%d\r\nMethod:GetParameterNames\r\nParameterName:Talvo.Device.Network.PlayBack.Stop"
                   "\r\nchannel:%d\r\nConnectionID:%d\r\n",
                   static_cast<int>(transactionId), 0, id);
    }
    Req r(DvrPacket::Cmd::TextProtocol);
    r.ext(text);
    return r.send(d);
}
