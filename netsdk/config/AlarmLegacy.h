// The older alarm tables of devices below protocol 3: the local alarm inputs
// in table 7 (56 bytes an input) and motion, blind and video-loss detection
// sharing one record a channel in table 6 (112 bytes). Neither carries the
// linkage record of the newer tables nor weekly schedules: a few masks,
// latches and byte switches stand for the linkage. The alarm-table readers
// and writers come here for such devices.
#pragma once
#ifndef TALVO_INSIDE_netsdk_config
#error "netsdk_config keeps this header to itself: include netsdk/config/NumberedConfig.h"
#endif

#include <cstdint>
#include <vector>

#include "netsdk/config/AlarmLinkage.h"
#include "netsdk/config/ExConfigLog.h"
#include "netsdk/transport/platform/LogManager.h"


namespace alarmcfg {

constexpr uint32_t kTraceLength = 0x90000021;

// The device's protocol is older than the alarm tables of one linkage
// record a record.
bool LegacyProtocol(afk_device_s* device);
// Whether the table has an older form (else such devices are refused).
bool HasLegacyTable(AlarmTable table);

// The region grid of motion detection: the device's own (system
// information 14) or 12 rows of 16 columns.
struct RegionGrid {
    int rows;
    int columns;
};
RegionGrid RegionGridOf(CDevConfig& config, afk_device_s* device, int waitMs);
constexpr int kGridLimit = 32;
// Row words (bit k = column k, 4 bytes a row) and the structure's cells:
// rows below min(rowCount, 32), columns below min(columnCount, 32).
void CellsFromRows(const unsigned char* rows, uint8_t (*cells)[kGridLimit], int rowCount, int columnCount);
void RowsFromCells(const uint8_t (*cells)[kGridLimit], unsigned char* rows, int rowCount, int columnCount);

// Reads table `type` into `table`, made `records` zeroed records of
// `length` bytes first; `got` is the reply's length. 0, or the read's code.
int ReadRecords(CDevConfig& config, afk_device_s* device, int type, int length, int records,
                std::vector<unsigned char>& table, int& got, int waitMs);

// Every record the device returns into `array` (n structures, zeroed by
// the caller): 0, or a negative SDK code.
int GetLegacyTable(CDevConfig& config, afk_device_s* device, AlarmTable table, void* array, int n, int waitMs);
// Record `index` of a read of `records` records into `cfg` (zeroed by the
// caller).
int GetLegacyTableOne(CDevConfig& config, afk_device_s* device, AlarmTable table, void* cfg, int index,
                      int records, int waitMs);
// Index -1 writes `count` structures (the device's count of the kind), any
// other index the one structure of that input or channel.
int SetLegacyTable(CDevConfig& config, afk_device_s* device, AlarmTable table, const void* cfg, int index, int count,
                   int waitMs);

}  // namespace alarmcfg
