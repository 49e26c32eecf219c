// Storage and record configuration names: "NAS" (the network storage server),
// "RemoteStorageLimit" (its per-channel upload schedule), "Record" (a
// channel's record schedule), "RecordSource" (the stream a channel records),
// "StorageGlobal" (the file hold time) and "StorageGroup" (overwriting the
// disks). The first four also convert the older text protocol's "NAS" and
// "Record" documents.
//
// Record schedules keep record kinds in the section's bEnable, in the
// record's own bit order; the section texts of the tables use the text order
// (RecordMaskToText / ParseRecordTime), and the older text protocol's
// document the record's order.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "netsdk/include/qxnetsdk_config_blocks.h"
#include "netsdk/include/qxnetsdk_config_fix.h"
#include "netsdk/requests/ConfigFixRoutines.h"
#include "netsdk/requests/ReqConfigProtocolFix.h"

namespace cfgfix {
namespace {

// ---------------------------------------------------------------------------
// "NAS"

const Word kProtocols[] = {{"FTP", QX_NAS_FTP}, {"SMB", QX_NAS_SMB}, {"NFS", QX_NAS_NFS}, {"ISCSI", QX_NAS_ISCSI}};
const WordMap mProtocols = words(kProtocols, false, "FTP");

const Row kNasRows[] = {
    CFGFIX_ROW(QXDEV_FTP_PROTO_CFG_EX, byEnable, "Enable", Bool),
    CFGFIX_ROW(QXDEV_FTP_PROTO_CFG_EX, szServerAddress, "Address", Text, .flags = Terminated),
    CFGFIX_ROW(QXDEV_FTP_PROTO_CFG_EX, wServerPort, "Port", UInt),
    CFGFIX_ROW(QXDEV_FTP_PROTO_CFG_EX, szRemoteDir, "Directory", Text, .flags = Terminated),
    CFGFIX_ROW(QXDEV_FTP_PROTO_CFG_EX, szLoginUser, "UserName", Text, .flags = Terminated),
    CFGFIX_ROW(QXDEV_FTP_PROTO_CFG_EX, szLoginPassword, "Password", Text, .flags = Terminated),
    CFGFIX_ROW(QXDEV_FTP_PROTO_CFG_EX, byProtocol, "Protocol", Enum, .map = &mProtocols),
    CFGFIX_ROW(QXDEV_FTP_PROTO_CFG_EX, szSubDirectory, "SubDirectory", Text, .flags = Terminated),
};
// These rows leave out the file length and interval, so a record packed by Packet_NAS never shows
// them, and an array table parsed by Parse_NAS leaves both as they are in the record.
const Table tNas = table(kNasRows, sizeof(QXDEV_FTP_PROTO_CFG_EX));
// An object table also sets the file length and interval.
const Row kNasLengthRows[] = {
    CFGFIX_ROW(QXDEV_FTP_PROTO_CFG_EX, nFileLength, "FileLength", Int),
    CFGFIX_ROW(QXDEV_FTP_PROTO_CFG_EX, nInterval, "Interval", Int),
};
const Table tNasLengths = table(kNasLengthRows, sizeof(QXDEV_FTP_PROTO_CFG_EX));

// Document key first, table key second. "Protocol" has no row because it is a number in the
// document and a name in the table, which a plain copy cannot change; both NAS routines convert it
// themselves.
const Rename kNasRenames[] = {
    {"En", "Enable", Carry::Copy},
    {"Address", "Address", Carry::Copy},
    {"Port", "Port", Carry::Copy},
    {"Password", "Password", Carry::Copy},
    {"UserName", "UserName", Carry::Copy},
    {"Directory", "Directory", Carry::Copy},
};
const Rename kNasLengthRenames[] = {
    {"FileLen", "FileLength", Carry::Copy},
    {"Interval", "Interval", Carry::Copy},
};

// Either mode puts the server into out[0], so the table is an array of one entry. A record or
// document that cannot be read is refused before out is touched.
int Packet_NAS(const PROTOCOL_FIX_INFO& info, Json::Value& out)
{
    if (info.nMode == QX_FIX_MODE_TEXT) {
        Json::Value doc;
        if (!textIn(info, doc)) {
            return kRefused;
        }
        const Json::Value& nas = doc["NAS"];
        RenameToTable(kNasRenames, nas, out[0]);
        const Json::Value& protocol = nas["Protocol"];
        // The range is tested on the 64-bit number, before the cast to int: 4294967296 would
        // otherwise be cut to 0 and could pass for a listed protocol. The isIntegral test comes
        // first because integerOf cannot convert text. A value that fails leaves "Protocol" out of
        // the entry.
        if (protocol.isIntegral() && integerOf(protocol) >= QX_NAS_FTP && integerOf(protocol) <= QX_NAS_ISCSI) {
            out[0]["Protocol"] = nameOf(mProtocols, static_cast<int>(integerOf(protocol)));
        }
        return kDone;
    }
    const auto* cfg = binaryIn<QXDEV_FTP_PROTO_CFG_EX>(info);
    if (cfg == nullptr) {
        return kRefused;
    }
    Pack(tNas, bytesOf(cfg), out[0]);
    return kDone;
}

// Takes the server as an object or as the first entry of an array. The form matters further down:
// only an object carries the file length and interval on to the record or document.
int Parse_NAS(const PROTOCOL_FIX_INFO& info, const Json::Value& in)
{
    const bool object = in.type() == Json::objectValue;
    const Json::Value& entry = object ? in : in[0];
    if (info.nMode == QX_FIX_MODE_TEXT) {
        Json::Value doc;
        if (!textOut(info, doc)) {
            return kRefused;
        }
        if (object || isArray(in)) {
            Json::Value& nas = doc["NAS"];
            RenameToText(kNasRenames, entry, nas);
            // The rename above copied the port as it stood. This rewrites it as an unsigned
            // integer, so a port given as 80.0 ends up in the document as 80.
            if (present(entry["Port"])) {
                nas["Port"] = entry["Port"].asUInt();
            }
            int protocol = 0;
            if (isText(entry["Protocol"]) && valueOf(mProtocols, entry["Protocol"].asString(), protocol)) {
                nas["Protocol"] = protocol;
            }
            if (object) {
                RenameToText(kNasLengthRenames, entry, nas);
            }
        }
        return textWriteBack(info, doc);
    }
    auto* cfg = binaryOut<QXDEV_FTP_PROTO_CFG_EX>(info);
    if (cfg == nullptr) {
        return kRefused;
    }
    if (object || isArray(in)) {
        Parse(tNas, entry, bytesOf(cfg));
    }
    // An array entry may hold "FileLength" and "Interval" too, but they are skipped here;
    // "RemoteStorageLimit" is the configuration that sets them from an array.
    if (object) {
        Parse(tNasLengths, entry, bytesOf(cfg));
    }
    return kDone;
}

// ---------------------------------------------------------------------------
// "RemoteStorageLimit"

const Row kUploadRows[] = {
    CFGFIX_ROW(QXDEV_FTP_PROTO_CFG_EX, nFileLength, "FileLength", Int),
    CFGFIX_ROW(QXDEV_FTP_PROTO_CFG_EX, nInterval, "Interval", Int),
};
const Table tUpload = table(kUploadRows, sizeof(QXDEV_FTP_PROTO_CFG_EX));

// The text protocol's keys of section k of a day.
std::string sectionKey(const char* prefix, int k)
{
    return prefix + std::to_string(k);
}

// Holds the times alone; the switch of a section is under its own "En" key. "08:00:00-18:30:00"
// gives begin 8, 0, 0 and end 18, 30, 0.
constexpr const char* kTimesFormat = "%02d:%02d:%02d-%02d:%02d:%02d";

// Builds one entry, out[0], with the upload lengths and "Channels", indexed by channel, then
// "TimeSchedule" by day and section. The text branch collects it from separate "Time" and "En"
// keys, the binary branch from the record's section array.
int Packet_RemoteStorageLimit(const PROTOCOL_FIX_INFO& info, Json::Value& out)
{
    if (info.nMode == QX_FIX_MODE_TEXT) {
        Json::Value doc;
        if (!textIn(info, doc)) {
            return kRefused;
        }
        Json::Value& entry = out[0];
        const Json::Value& nas = doc["NAS"];
        // A key missing from the document is copied as null, so both members exist in the entry
        // either way.
        entry["FileLength"] = nas["FileLen"];
        entry["Interval"] = nas["Interval"];
        const Json::Value& channels = nas["ChnTime"];
        if (!isArray(channels)) {
            return kDone;
        }
        // One working section serves every section: a key a day lacks keeps
        // the value of the section before.
        QX_TSECT s{};
        // A null channel is passed over without closing the gap, so the index in the table remains
        // the channel's index in the document.
        for (Json::ArrayIndex i = 0; i < channels.size(); ++i) {
            if (!present(channels[i])) {
                continue;
            }
            for (int d = 0; d < QX_N_WEEKS; ++d) {
                const Json::Value& day = channels[i][d];
                for (int k = 0; k < QX_N_FTP_TSECT; ++k) {
                    const Json::Value& times = day[sectionKey("Time", k)];
                    if (present(times)) {
                        // sscanf stores what it matched before a mismatch. After "09:00:00-x" the
                        // begin time is new while the end time is still that of the section
                        // before.
                        std::sscanf(times.asString().c_str(), kTimesFormat, &s.iBeginHour, &s.iBeginMin,
                                    &s.iBeginSec, &s.iEndHour, &s.iEndMin, &s.iEndSec);
                    }
                    if (present(day[sectionKey("En", k)])) {
                        s.bEnable = day[sectionKey("En", k)].asInt();
                    }
                    // Written for every day and section of a channel that is present, even where
                    // both keys are missing; such a slot repeats the section before it.
                    entry["Channels"][i]["TimeSchedule"][d][k] = sectionText(s, s.bEnable);
                }
            }
        }
        return kDone;
    }
    const auto* cfg = binaryIn<QXDEV_FTP_PROTO_CFG_EX>(info);
    if (cfg == nullptr) {
        return kRefused;
    }
    Json::Value& entry = out[0];
    // Each section's switch is set in the input from its three flags (1 when
    // the first or third is on, else the second), and the section written
    // with 1 or 0 first.
    auto* sections = static_cast<QXDEV_FTP_PROTO_CFG_EX*>(info.pInBuffer)->stChannelTime;
    for (int c = 0; c < QX_MAX_FTP_CHANNELS; ++c) {
        for (int d = 0; d < QX_N_WEEKS; ++d) {
            for (int s = 0; s < QX_N_FTP_TSECT; ++s) {
                QX_FTP_TIME_SECT& t = sections[c][d][s];
                // Flags 1, 0, 0 and 0, 0, 1 both give 1. With the first and third off the second
                // is taken as it stands, so 0, 1, 0 gives 1 and 0, 0, 0 gives 0.
                t.stSect.bEnable = t.byFlag1 != 0 || t.byFlag3 != 0 ? 1 : t.byFlag2;
                CReqConfigProtocolFix::PacketRecordTime(t.stSect, entry["Channels"][c]["TimeSchedule"][d][s]);
            }
        }
    }
    Pack(tUpload, bytesOf(cfg), entry);
    return kDone;
}

// Reads the first entry only. The text branch splits each section into an "En" and a "Time" key,
// and the binary branch writes the record's sections and their flags. Channels, sections and
// lengths missing from the entry leave what the document or record already holds.
int Parse_RemoteStorageLimit(const PROTOCOL_FIX_INFO& info, const Json::Value& in)
{
    const Json::Value& entry = in[0];
    const Json::Value& channels = entry["Channels"];
    if (info.nMode != QX_FIX_MODE_BINARY) {
        // Every mode but the binary one is the text protocol's here.
        PROTOCOL_FIX_INFO text = info;
        text.nMode = QX_FIX_MODE_TEXT;
        Json::Value doc;
        if (!textOut(text, doc)) {
            return kRefused;
        }
        Json::Value& nas = doc["NAS"];
        for (Json::ArrayIndex i = 0; isArray(channels) && i < channels.size(); ++i) {
            if (!present(channels[i])) {
                continue;
            }
            for (int d = 0; d < QX_N_WEEKS; ++d) {
                for (int k = 0; k < QX_N_FTP_TSECT; ++k) {
                    const Json::Value& text = channels[i]["TimeSchedule"][d][k];
                    if (!isText(text)) {
                        continue;
                    }
                    QX_TSECT s{};
                    // One malformed section refuses the whole table. This happens before
                    // textWriteBack, and the sections already put into doc are dropped with it.
                    if (!readSection(text.asCString(), s)) {
                        return kRefused;
                    }
                    Json::Value times;
                    CReqConfigProtocolFix::PacketNormalTimeEx(s, times);
                    nas["ChnTime"][i][d][sectionKey("En", k)] = s.bEnable;
                    nas["ChnTime"][i][d][sectionKey("Time", k)] = times;
                }
            }
        }
        if (present(entry["FileLength"])) {
            nas["FileLen"] = entry["FileLength"];
        }
        // The interval is written as an integer, so 10.0 becomes 10, while the file length is
        // copied just as the table gives it.
        if (present(entry["Interval"])) {
            nas["Interval"] = entry["Interval"].asInt();
        }
        return textWriteBack(info, doc);
    }
    // A null table passes as an array.
    auto* cfg = binaryOut<QXDEV_FTP_PROTO_CFG_EX>(info);
    if (cfg == nullptr || !(isArray(in) || in.isNull())) {
        return kRefused;
    }
    // Channels past QX_MAX_FTP_CHANNELS are ignored, which keeps c inside stChannelTime. Anything
    // but an array counts as no channels, and the lengths are still parsed below.
    const int count = std::min<int>(isArray(channels) ? static_cast<int>(channels.size()) : 0, QX_MAX_FTP_CHANNELS);
    for (int c = 0; c < count; ++c) {
        if (!present(channels[c])) {
            continue;
        }
        for (int d = 0; d < QX_N_WEEKS; ++d) {
            for (int s = 0; s < QX_N_FTP_TSECT; ++s) {
                const Json::Value& text = channels[c]["TimeSchedule"][d][s];
                QX_FTP_TIME_SECT& t = cfg->stChannelTime[c][d][s];
                // The three flags are rewritten with the section so that Packet_RemoteStorageLimit
                // reads the same switch back: a nonzero bEnable sets byFlag1 and packs as 1, and a
                // zero one leaves all three at 0 and packs as 0. A slot without text keeps its
                // times and flags.
                if (isText(text)) {
                    CReqConfigProtocolFix::ParseRecordTime(t.stSect, text.asCString());
                    t.byFlag1 = t.stSect.bEnable != 0 ? 1 : 0;
                    t.byFlag2 = 0;
                    t.byFlag3 = 0;
                }
            }
        }
    }
    Parse(tUpload, entry, bytesOf(cfg));
    return kDone;
}

// ---------------------------------------------------------------------------
// "Record" and "RecordSource"

const Row kRecordRows[] = {
    CFGFIX_ROW(QXDEV_RECORD_CFG, byPreRecordLen, "PreRecord", UInt),
};
// The week's schedule is not a row of this table. A section row would print bEnable just as it is
// stored, while the record's kinds need a change of bit order, so Packet_Record and Parse_Record
// walk the sections themselves.
const Table tRecord = table(kRecordRows, sizeof(QXDEV_RECORD_CFG));

const Word kStreams[] = {{"Main", 0}, {"Extra1", 1}, {"Extra2", 2}, {"Extra3", 3}};
const WordMap mStreams = words(kStreams, true);
const Row kRecordSourceRows[] = {
    CFGFIX_ROW(QXDEV_RECORD_CFG, byRecOption2, "VideoStream", Enum, .map = &mStreams),
};
const Table tRecordSource = table(kRecordSourceRows, sizeof(QXDEV_RECORD_CFG));

// jsoncpp can look up a member by name in an object, and turns a null into an object on the first
// write; on other types the lookup is an error.
bool objectOrNull(const Json::Value& v)
{
    return v.type() == Json::objectValue || v.isNull();
}

// Fills out itself, not out[0]: the table here is one channel's object.
int Packet_Record(const PROTOCOL_FIX_INFO& info, Json::Value& out)
{
    if (info.nMode == QX_FIX_MODE_TEXT) {
        Json::Value doc;
        if (!textIn(info, doc)) {
            return kRefused;
        }
        const Json::Value& record = doc["Record"];
        if (present(record["PreRec"])) {
            out["PreRecord"] = record["PreRec"].asInt();
        }
        // Each text is scanned into a zeroed section (fields after a mismatch
        // stay 0). Its kinds go to the table in the text order, as for a
        // binary record below.
        const Json::Value& days = record["TimeSection"];
        for (int d = 0; d < QX_N_WEEKS; ++d) {
            for (int s = 0; s < QX_N_REC_TSECT; ++s) {
                if (!isText(days[d][s])) {
                    continue;
                }
                QX_TSECT section{};
                std::sscanf(days[d][s].asCString(), "%d %02d:%02d:%02d-%02d:%02d:%02d", &section.bEnable,
                            &section.iBeginHour, &section.iBeginMin, &section.iBeginSec, &section.iEndHour,
                            &section.iEndMin, &section.iEndSec);
                out["TimeSection"][d][s] = sectionText(section, RecordMaskToText(section.bEnable));
            }
        }
        return kDone;
    }
    const auto* cfg = binaryIn<QXDEV_RECORD_CFG>(info);
    if (cfg == nullptr) {
        return kRefused;
    }
    if (!objectOrNull(out)) {
        return kDone;
    }
    Pack(tRecord, bytesOf(cfg), out);
    // The kinds go to the table in the text order, the order ParseRecordTime
    // reads back. Writing 1 or 0 instead showed every armed section as a
    // regular recording and, written back, turned motion and alarm recording
    // into regular recording.
    for (int d = 0; d < QX_N_WEEKS; ++d) {
        for (int s = 0; s < QX_N_REC_TSECT; ++s) {
            const QX_TSECT& section = cfg->stSect[d][s];
            out["TimeSection"][d][s] = sectionText(section, RecordMaskToText(section.bEnable));
        }
    }
    return kDone;
}

int Parse_Record(const PROTOCOL_FIX_INFO& info, const Json::Value& in)
{
    const Json::Value& days = in["TimeSection"];
    if (info.nMode == QX_FIX_MODE_TEXT) {
        Json::Value doc;
        if (!textOut(info, doc)) {
            return kRefused;
        }
        if (in.type() == Json::objectValue) {
            Json::Value& record = doc["Record"];
            if (present(in["PreRecord"])) {
                record["PreRec"] = in["PreRecord"].asInt();
            }
            // Each text into a zeroed section, written with its kinds in the
            // record's order.
            for (int d = 0; d < QX_N_WEEKS && present(days); ++d) {
                for (int s = 0; s < QX_N_REC_TSECT; ++s) {
                    if (!isText(days[d][s])) {
                        continue;
                    }
                    QX_TSECT section{};
                    CReqConfigProtocolFix::ParseRecordTime(section, days[d][s].asCString());
                    CReqConfigProtocolFix::PacketNormalTime(section, record["TimeSection"][d][s]);
                }
            }
        }
        return textWriteBack(info, doc);
    }
    auto* cfg = binaryOut<QXDEV_RECORD_CFG>(info);
    if (cfg == nullptr) {
        return kRefused;
    }
    if (in.type() != Json::objectValue) {
        return kDone;
    }
    Parse(tRecord, in, bytesOf(cfg));
    for (int d = 0; d < QX_N_WEEKS && present(days); ++d) {
        for (int s = 0; s < QX_N_REC_TSECT; ++s) {
            if (isText(days[d][s])) {
                // Parsed over the stored section, not into a zeroed one as in the text branch, and
                // a slot without text keeps its stored schedule.
                CReqConfigProtocolFix::ParseRecordTime(cfg->stSect[d][s], days[d][s].asCString());
            }
        }
    }
    return kDone;
}

int Packet_RecordSource(const PROTOCOL_FIX_INFO& info, Json::Value& out)
{
    if (info.nMode == QX_FIX_MODE_TEXT) {
        Json::Value doc;
        if (!textIn(info, doc)) {
            return kRefused;
        }
        // The stream's number read without sign: a negative one is no stream.
        const Json::Value& stream = doc["Record"]["Stream"];
        // -1 becomes 4294967295, which is above INT32_MAX, so it gets no name. An absent stream is
        // set to -1 after the cast and fails the number >= 0 test. 2 passes both tests and is
        // named "Extra2".
        const int64_t number = present(stream) ? static_cast<int64_t>(static_cast<uint32_t>(integerOf(stream))) : -1;
        const char* name = number >= 0 && number <= INT32_MAX ? nameOf(mStreams, static_cast<int>(number)) : nullptr;
        if (name != nullptr) {
            out["VideoStream"] = name;
        }
        return kDone;
    }
    const auto* cfg = binaryIn<QXDEV_RECORD_CFG>(info);
    if (cfg == nullptr) {
        return kRefused;
    }
    if (objectOrNull(out)) {
        Pack(tRecordSource, bytesOf(cfg), out);
    }
    return kDone;
}

int Parse_RecordSource(const PROTOCOL_FIX_INFO& info, const Json::Value& in)
{
    if (info.nMode == QX_FIX_MODE_TEXT) {
        Json::Value doc;
        if (!textOut(info, doc)) {
            return kRefused;
        }
        int stream = 0;
        // The type test comes first because the lookup by name needs an object. An unknown name
        // makes valueOf return false, so no "Stream" key is added and the document's own stays.
        if (in.type() == Json::objectValue && present(in["VideoStream"]) &&
            valueOf(mStreams, in["VideoStream"].asString(), stream)) {
            doc["Record"]["Stream"] = static_cast<Json::UInt>(stream);
        }
        return textWriteBack(info, doc);
    }
    auto* cfg = binaryOut<QXDEV_RECORD_CFG>(info);
    if (cfg == nullptr) {
        return kRefused;
    }
    if (in.type() == Json::objectValue) {
        Parse(tRecordSource, in, bytesOf(cfg));
    }
    return kDone;
}

// ---------------------------------------------------------------------------
// "StorageGlobal" and "StorageGroup"

const Row kStorageGlobalRows[] = {
    CFGFIX_ROW(QXDEV_AUTOMT_CFG, byFileHoldTime, "FileHoldTime", UInt),
};
const Table tStorageGlobal = table(kStorageGlobalRows, sizeof(QXDEV_AUTOMT_CFG));

const Row kStorageGroupRows[] = {
    CFGFIX_ROW(QXDEV_SYSTEM_ATTR_CFG, byOverWrite, "OverWrite", Bool, .flags = EqOne | Boolean),
};
// With EqOne only a stored 1 packs as true, so a byte of 2 shows as false. Boolean makes parsing
// ignore a value that is not a JSON bool, such as the number 1, and the stored byte is kept.
const Table tStorageGroup = table(kStorageGroupRows, sizeof(QXDEV_SYSTEM_ATTR_CFG));

// There is no text branch: info goes straight to binaryIn. The result is an array with one group.
int Packet_StorageGroup(const PROTOCOL_FIX_INFO& info, Json::Value& out)
{
    const auto* cfg = binaryIn<QXDEV_SYSTEM_ATTR_CFG>(info);
    if (cfg == nullptr) {
        return kRefused;
    }
    // The name is a constant, not read from the record, and Parse_StorageGroup does not read it
    // back.
    out[0]["Name"] = "ReadWrite";
    Pack(tStorageGroup, bytesOf(cfg), out[0]);
    return kDone;
}

int Parse_StorageGroup(const PROTOCOL_FIX_INFO& info, const Json::Value& in)
{
    auto* cfg = binaryOut<QXDEV_SYSTEM_ATTR_CFG>(info);
    if (cfg == nullptr) {
        return kRefused;
    }
    Parse(tStorageGroup, in.type() == Json::objectValue ? in : in[0], bytesOf(cfg));
    return kDone;
}

// The routines of the configurations that are all table, by their names.
constexpr PacketFn Packet_StorageGlobal = packTable<QXDEV_AUTOMT_CFG, tStorageGlobal>;
// The record type and the table are template arguments, so the result is a plain function that
// fits the routine list below beside the hand-written ones.
constexpr ParseFn Parse_StorageGlobal = parseTable<QXDEV_AUTOMT_CFG, tStorageGlobal>;

const Routine kStorageRoutines[] = {
    {"NAS", Packet_NAS, Parse_NAS},
    {"RemoteStorageLimit", Packet_RemoteStorageLimit, Parse_RemoteStorageLimit},
    {"Record", Packet_Record, Parse_Record},
    {"RecordSource", Packet_RecordSource, Parse_RecordSource},
    {"StorageGlobal", Packet_StorageGlobal, Parse_StorageGlobal},
    {"StorageGroup", Packet_StorageGroup, Parse_StorageGroup},
};

const NamedTable kStorageTables[] = {
    {"NAS", &tNas},         {"NAS/lengths", &tNasLengths},       {"RemoteStorageLimit", &tUpload},
    {"Record", &tRecord},   {"RecordSource", &tRecordSource},    {"StorageGlobal", &tStorageGlobal},
    {"StorageGroup", &tStorageGroup},
};

}  // namespace

// The one object defined outside the unnamed namespace; the routines and tables above have
// internal linkage, so other code can reach them only through it.
const Group kStorageGroup = group(kStorageRoutines, kStorageTables);

}  // namespace cfgfix
