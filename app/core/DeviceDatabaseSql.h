// The statements of the device database, each one text exactly as the
// stored files and older versions know it. Texts with "%d" are formatted
// with the decimal value before they are prepared.
#pragma once
#ifndef TALVO_INSIDE_app_core
#error "app_core keeps this header to itself: include app/core/QXDataBaseOperation.h"
#endif

namespace talvo::app::sql {

// clang-format off

// Schema.
inline constexpr const char* kCreateDevices = "CREATE TABLE IF NOT EXISTS DEVICES (ID INTEGER PRIMARY KEY,  NAME TEXT, IP TEXT, PORT INTEGER ,USER TEXT, PASSWORD TEXT, PUSH INTEGER, ALARMS TEXT,DDNSTYPE INTEGER);";
// DEVICEID carries no UNIQUE constraint here, so INSERT OR REPLACE could not find a device's old
// row by it. modifyDevice therefore deletes the row and inserts a new one.
inline constexpr const char* kCreateDevicesEx = "CREATE TABLE IF NOT EXISTS DEVICESEX (ID INTEGER PRIMARY KEY,  DEVICEID INTEGER, PLAYBACKSTREAM INTEGER, PREVIEWSTREAM INTEGER ,RESERVE1 TEXT, RESERVE2 TEXT, RESERVE3 INTEGER);";
// ID is the row key across all devices, while CHANNELID is the channel's number within its device.
// DEVICEID is a plain integer without a foreign key, so removing a device leaves its channels
// until kDeleteChannels runs.
inline constexpr const char* kCreateChannels = "CREATE TABLE IF NOT EXISTS CHANNELS (ID INTEGER PRIMARY KEY, DEVICEID INTEGER, NAME TEXT, CHANNELID INTEGER, FAVOR INTEGER, HAVEVTO INTEGER, ZEROCHANNELNUMBER INTEGER);";
inline constexpr const char* kCreateAlarmouts = "CREATE TABLE IF NOT EXISTS ALARMOUTS (ID INTEGER PRIMARY KEY, DEVICEID INTEGER,  NAME TEXT, ALARMOUTID INTEGER);";
// FAVORID is not declared as a key, so SQLite would accept the same number twice. Distinct numbers
// depend on the counter that is raised from kSelectMaxFavorID.
inline constexpr const char* kCreateMultiFavor = "CREATE TABLE IF NOT EXISTS MULTIFAVOR (FAVORID INTEGER ,  NAME TEXT, WNDMOD INTEGER ,TYPE INTEGER);";
inline constexpr const char* kCreateFavorChannel = "CREATE TABLE IF NOT EXISTS R_FAVOR_CHANNEL (FAVORID INTEGER,  DEVICEID INTEGER, CHANNELID INTEGER, WNDID INTEGER , STREAMTYPE INTEGER);";
inline constexpr const char* kCreateEmaps = "CREATE TABLE IF NOT EXISTS EMAPS (ID INTEGER PRIMARY KEY,  NAME TEXT, PATH TEXT, CHANNELS TEXT);";
inline constexpr const char* kCreateDownloads = "CREATE TABLE IF NOT EXISTS DOWNLOADS (ID INTEGER PRIMARY KEY, DEVICEID INTEGER, CHANNELID INTEGER,STARTTIME TEXT,ENDTIME TEXT ,STATUS INTEGER, PATH TEXT);";
inline constexpr const char* kCreateFavorViews = "CREATE TABLE IF NOT EXISTS FAVORVIEWS (ID INTEGER PRIMARY KEY, NAME TEXT);";
inline constexpr const char* kCreateFavorViewChannels = "CREATE TABLE IF NOT EXISTS FAVORVIEWCHANNELS (ID INTEGER PRIMARY KEY, CHANNELID INTEGER, DEVICEID INTEGER, WINDOWCOUNT INTEGER, STREAM INTEGER, VIEWID INTEGER);";
// Run by GetEventsFromSql and again by deleteDevice. IF NOT EXISTS makes the repeat harmless.
inline constexpr const char* kCreateEventsEx = "CREATE TABLE IF NOT EXISTS EVENTSEX(ID INTEGER PRIMARY KEY,  DEVID INTEGER, CHANNEL INTEGER , ALARMTYPE TEXT, ALARMTIME TEXT, CHECKED    INTEGER);";

// Probes of columns added by later versions, and their additions.
inline constexpr const char* kProbeDdnsType = "SELECT DDNSTYPE FROM  DEVICES";
inline constexpr const char* kAddDdnsType = "ALTER TABLE DEVICES ADD DDNSTYPE INTEGER DEFAULT 3";
// SQLite refuses to prepare a SELECT that names an unknown column, so a missing column shows up
// before a row is read, and on an empty table too.
inline constexpr const char* kProbeFavor = "SELECT FAVOR FROM  CHANNELS";
inline constexpr const char* kAddFavor = "ALTER TABLE CHANNELS ADD FAVOR INTEGER DEFAULT 0";
inline constexpr const char* kProbeHaveVto = "SELECT HAVEVTO FROM  CHANNELS";
inline constexpr const char* kAddHaveVto = "ALTER TABLE CHANNELS ADD HAVEVTO INTEGER DEFAULT 0";
inline constexpr const char* kProbeZeroChannel = "SELECT ZEROCHANNELNUMBER FROM  CHANNELS";
inline constexpr const char* kAddZeroChannel = "ALTER TABLE CHANNELS ADD ZEROCHANNELNUMBER INTEGER DEFAULT 0";
inline constexpr const char* kProbeWndMod = "SELECT WNDMOD FROM MULTIFAVOR";
// SQLite gives the default to the rows already stored. The CREATE text has no default, so in a
// newly created table an insert that leaves the column out stores NULL instead.
inline constexpr const char* kAddWndMod = "ALTER TABLE MULTIFAVOR ADD WNDMOD INTEGER DEFAULT 16";
inline constexpr const char* kProbeType = "SELECT TYPE FROM  MULTIFAVOR";
// The default 0 places rows from before this column among those kSelectGroups reads, not among the
// views (1) or memories (2).
inline constexpr const char* kAddType = "ALTER TABLE MULTIFAVOR ADD TYPE INTEGER DEFAULT 0";
inline constexpr const char* kProbeStreamType = "SELECT STREAMTYPE FROM  R_FAVOR_CHANNEL";
inline constexpr const char* kAddStreamType = "ALTER TABLE R_FAVOR_CHANNEL ADD STREAMTYPE INTEGER DEFAULT 1";

// Devices, channels, alarm outputs.
inline constexpr const char* kSelectDevices = "SELECT ID, NAME, IP, PORT, USER, PASSWORD ,PUSH , ALARMS, DDNSTYPE FROM DEVICES";
// Playback is column 0 and preview column 1, the reverse of the order in kInsertDeviceEx.
// GetDevicesFromSql reads by these positions, so the two must change together.
inline constexpr const char* kSelectDeviceEx = "SELECT  PLAYBACKSTREAM , PREVIEWSTREAM    FROM  DEVICESEX WHERE DEVICEID = %d";
// ORDER BY ID returns the channels in the order they were numbered on insertion. The loader
// compares each channel number with that of the row before, so its filter depends on this order.
inline constexpr const char* kSelectChannels = "SELECT ID,  NAME , CHANNELID, ZEROCHANNELNUMBER, HAVEVTO, FAVOR FROM  CHANNELS WHERE DEVICEID = %d ORDER BY ID";
// MAX runs over the whole table because groups, views and memories draw on one number range. On an
// empty table it yields one row holding NULL.
inline constexpr const char* kSelectMaxFavorID = "SELECT MAX(FAVORID) FROM MULTIFAVOR";
inline constexpr const char* kSelectAlarmouts = "SELECT ID,  NAME , ALARMOUTID FROM  ALARMOUTS WHERE DEVICEID = %d";
// The nine places match the order in bindDeviceRow, which also fills kReplaceDevice. A column
// added to one text must be added to the other and to the binding.
inline constexpr const char* kInsertDevice = "INSERT INTO DEVICES (ID, NAME, IP, PORT, USER, PASSWORD, PUSH , ALARMS, DDNSTYPE) VALUES(?,?,?,?,?,?,?,?,?); ";
inline constexpr const char* kInsertDeviceEx = "INSERT INTO DEVICESEX ( DEVICEID ,  PREVIEWSTREAM , PLAYBACKSTREAM) VALUES(?,?,?); ";
inline constexpr const char* kInsertChannel = "INSERT INTO CHANNELS (ID, DEVICEID ,  NAME , CHANNELID, HAVEVTO, ZEROCHANNELNUMBER) VALUES(?,?,?,?,?,?); ";
// REPLACE deletes the row with the same ID and inserts a fresh one, so a column left out would
// lose its value. This is why the text names each column of DEVICES.
inline constexpr const char* kReplaceDevice = "INSERT OR REPLACE INTO  DEVICES (ID, NAME, IP, PORT, USER, PASSWORD, PUSH , ALARMS,DDNSTYPE) VALUES(?,?,?,?,?,?,?,?,?); ";
inline constexpr const char* kDeleteDevice = "DELETE  FROM DEVICES WHERE ID = %d";
inline constexpr const char* kDeleteDeviceEx = "DELETE  FROM DEVICESEX WHERE DEVICEID = %d";
inline constexpr const char* kDeleteChannels = "DELETE  FROM CHANNELS WHERE DEVICEID = %d";
// Takes the device's channels out of groups, views and memories alike. The MULTIFAVOR rows stay,
// even if nothing is left in them.
inline constexpr const char* kDeleteDeviceFavorRows = "DELETE  FROM R_FAVOR_CHANNEL WHERE DEVICEID = %d";
inline constexpr const char* kDeleteDeviceEvents = "DELETE  FROM EVENTSEX WHERE DEVID = %d";
// Takes the device identifier, then the highest channel number to keep. With 4 channels the second
// value is 3, so rows for channel 4 and above go; with no channels it is -1, and rows from channel
// 0 up go.
inline constexpr const char* kDeleteFavorRowsBeyond = "DELETE  FROM R_FAVOR_CHANNEL WHERE DEVICEID = %d AND CHANNELID > %d";
inline constexpr const char* kReplaceChannel = "INSERT  OR REPLACE INTO CHANNELS (ID, DEVICEID ,  NAME , CHANNELID, HAVEVTO, ZEROCHANNELNUMBER) VALUES(?,?,?,?,?,?); ";
inline constexpr const char* kDeleteAlarmouts = "DELETE  FROM ALARMOUTS WHERE DEVICEID = %d";
inline constexpr const char* kInsertAlarmout = "INSERT INTO ALARMOUTS (ID, DEVICEID ,  NAME , ALARMOUTID ) VALUES(?,?,?,?); ";
inline constexpr const char* kReplaceAlarmout = "INSERT  OR REPLACE INTO ALARMOUTS (ID, DEVICEID ,  NAME , ALARMOUTID ) VALUES(?,?,?,?); ";
// Has no WHERE clause: getChannelVTOinfo picks the matching device and channel while stepping
// through the rows.
inline constexpr const char* kSelectChannelVto = "SELECT DEVICEID, CHANNELID, HAVEVTO FROM CHANNELS";
// Takes its six values in the same order as kInsertChannel, which lets insertChannels run either
// text.
inline constexpr const char* kInsertChannelForVto = "INSERT INTO CHANNELS (ID, DEVICEID,  NAME , CHANNELID,HAVEVTO,ZEROCHANNELNUMBER) VALUES(?,?,?,?,?,?); ";
// A log line, not a statement; updateChannels prints it when the delete fails.
inline constexpr const char* kDeleteChannelsFailedLog = "DELETE  FROM CHANNELS failed ";

// Favourite groups, saved views, window memories, e-maps.
inline constexpr const char* kSelectMemories = "SELECT FAVORID,  NAME, WNDMOD  FROM  MULTIFAVOR WHERE TYPE = 2";
inline constexpr const char* kSelectViews = "SELECT FAVORID,  NAME, WNDMOD  FROM  MULTIFAVOR WHERE TYPE = 1";
inline constexpr const char* kSelectGroups = "SELECT FAVORID,  NAME, WNDMOD  FROM  MULTIFAVOR WHERE TYPE = 0";
inline constexpr const char* kSelectWindowRows = "SELECT DEVICEID , CHANNELID , WNDID ,STREAMTYPE FROM  R_FAVOR_CHANNEL WHERE FAVORID = %d";
inline constexpr const char* kSelectGroupRows = "SELECT DEVICEID , CHANNELID   FROM  R_FAVOR_CHANNEL WHERE FAVORID = %d";
// The marker text is column 3. GetDevicesFromSql reads it at that position to find the devices the
// markers name.
inline constexpr const char* kSelectEmaps = "SELECT ID ,  NAME , PATH, CHANNELS  FROM  EMAPS";
inline constexpr const char* kInsertMultiFavor = "INSERT INTO MULTIFAVOR (FAVORID ,  NAME  ,WNDMOD, TYPE) VALUES(?,?,?,?); ";
inline constexpr const char* kInsertFavorRow = "INSERT INTO R_FAVOR_CHANNEL (FAVORID ,  DEVICEID , CHANNELID ,WNDID,STREAMTYPE) VALUES(?,?,?,?,?); ";
// The name is bound, not formatted into the text, so quotes in it cannot break the statement. It
// comes first and the FAVORID second.
inline constexpr const char* kRenameMultiFavor = "UPDATE MULTIFAVOR SET NAME = ? WHERE FAVORID = ?";
// Clears the contents of one group, view or memory. No foreign key ties the two tables, so
// removing the entry itself also takes kDeleteMultiFavor.
inline constexpr const char* kDeleteFavorRows = "DELETE  FROM R_FAVOR_CHANNEL WHERE FAVORID = %d";
inline constexpr const char* kDeleteMultiFavor = "DELETE  FROM MULTIFAVOR WHERE FAVORID = %d";
inline constexpr const char* kSelectMemoryIDs = "SELECT FAVORID  FROM MULTIFAVOR WHERE TYPE = 2";
inline constexpr const char* kInsertEmap = "INSERT INTO EMAPS (ID, NAME, PATH,CHANNELS) VALUES(?,?,?,?); ";
inline constexpr const char* kReplaceEmap = "INSERT  OR REPLACE INTO EMAPS (ID, NAME, PATH,CHANNELS) VALUES(?,?,?,?); ";
inline constexpr const char* kDeleteEmap = "DELETE  FROM EMAPS WHERE ID = %d";

// Events and downloads.
inline constexpr const char* kSelectEvents = "SELECT ID,  DEVID, CHANNEL, ALARMTYPE, ALARMTIME , CHECKED FROM EVENTSEX";
// ALARMTYPE comes before ALARMTIME, as in kSelectEvents and kReplaceEvent. writeEvent binds both
// writing texts in this order.
inline constexpr const char* kInsertEvent = "INSERT INTO EVENTSEX (ID, DEVID, CHANNEL,ALARMTYPE,ALARMTIME,CHECKED) VALUES(?,?,?,?,?,?); ";
inline constexpr const char* kReplaceEvent = "INSERT  OR REPLACE INTO EVENTSEX (ID, DEVID, CHANNEL,ALARMTYPE,ALARMTIME,CHECKED) VALUES(?,?,?,?,?,?); ";
inline constexpr const char* kDeleteEvent = "DELETE  FROM EVENTSEX WHERE ID = %d";
inline constexpr const char* kDeleteAllEvents = "DELETE  FROM EVENTSEX ";
inline constexpr const char* kInsertDownload = "INSERT INTO DOWNLOADS (ID,DEVICEID, CHANNELID ,STARTTIME,ENDTIME,STATUS ,PATH) VALUES(?,?,?,?,?,?,?); ";
// Finds the old row by ID, so the download must carry the number addDownLoad gave it. The seven
// places match kInsertDownload.
inline constexpr const char* kReplaceDownload = "INSERT  OR REPLACE INTO DOWNLOADS (ID,DEVICEID, CHANNELID ,STARTTIME,ENDTIME,STATUS ,PATH) VALUES(?,?,?,?,?,?,?); ";
inline constexpr const char* kDeleteDownload = "DELETE  FROM DOWNLOADS WHERE ID = %d";

// What this version adds: legacy passwords leave the table, and the counters
// start above every identifier any table still refers to.
inline constexpr const char* kBlankDevicePassword = "UPDATE DEVICES SET PASSWORD = '' WHERE ID = ?";
// If DEVICES ends at 4 but a download still refers to device 7, the next device becomes 8. A new
// table that stores device identifiers needs its own entry here; e-map markers are text and are
// searched separately.
inline constexpr const char* kMaxReferencedDeviceID[] = {
    "SELECT MAX(ID) FROM DEVICES",           "SELECT MAX(DEVICEID) FROM DEVICESEX",
    "SELECT MAX(DEVICEID) FROM CHANNELS",    "SELECT MAX(DEVICEID) FROM ALARMOUTS",
    "SELECT MAX(DEVICEID) FROM R_FAVOR_CHANNEL", "SELECT MAX(DEVICEID) FROM DOWNLOADS",
    "SELECT MAX(DEVID) FROM EVENTSEX",
};
// Read by GetEventsFromSql together with kSelectMaxEventID, whereas the channel and alarm output
// maxima are read with the devices.
inline constexpr const char* kSelectMaxDownloadID = "SELECT MAX(ID) FROM DOWNLOADS";
inline constexpr const char* kSelectMaxChannelID = "SELECT MAX(ID) FROM CHANNELS";
inline constexpr const char* kSelectMaxAlarmoutID = "SELECT MAX(ID) FROM ALARMOUTS";
inline constexpr const char* kSelectMaxEventID = "SELECT MAX(ID) FROM EVENTSEX";
// clang-format on

}  // namespace talvo::app::sql
