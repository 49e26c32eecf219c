// Settings, memory hooks and pool inspection of the packet memory manager
// behind CPacket. Nothing in normal operation changes them; they exist for
// tests and for builds that need another allocation policy.
#pragma once

#include <cstddef>
#include <vector>

#include "base/Infra3/Function.h"

namespace Talvo {
namespace Memory {

// Room beyond the pool. When the pool has no free run for a body, the body
// comes from the allocate hook instead, as long as the bytes held that way
// stay within the sum of the reservations; past that the packet is refused
// (invalid) and the refusal is logged. A user that keeps many packets alive
// at once (a stream's buffers) reserves what it may hold while it runs and
// releases the same amount when it ends, so that it never takes the room of
// another. Without reservations the pool alone serves.
void reservePacketMemory(size_t bytes);
void releasePacketMemory(size_t bytes);
// Bytes of bodies held beyond the pool now.
size_t packetMemoryBeyondPool();

namespace Detail {

// Settings of the packet memory manager. They take effect only when given
// before the first packet is made (which creates the manager).
//   policy 1: bodies from the allocate hook; 2: bodies from the pool;
//   3: payload from the pool, header and extra area from the allocate hook.
struct PacketManagerConfig {
    int policy = 2;
    size_t total = 2097152;  // pool bytes
    size_t pageSize = 1024;  // bytes per pool block, a power of two of at least 128
    size_t alignment = 4;    // the largest power of two not above it is used
};

// Replaces the settings; false (nothing changed) once the manager exists or when
// the values cannot form a pool.
bool configPacketManager(const PacketManagerConfig& config);
PacketManagerConfig getPacketManagerConfig();

using PacketMallocHook = Infra::TFunction1<void*, size_t>;
using PacketFreeHook = Infra::TFunction1<void, void*>;
using PacketCopyHook = Infra::TFunction3<void*, void*, const void*, size_t>;

// Replaces the memory hooks (defaults malloc, free, memcpy). Refused (false)
// once the manager exists or when a hook is empty.
bool setPacketMemoryHooks(const PacketMallocHook& allocate, const PacketFreeHook& release,
                          const PacketCopyHook& copy);
// Restores malloc, free and memcpy (same rule as above).
bool resetPacketMemoryHooks();

// Number of free pool runs of each order (index k: runs of 2^k blocks). Empty
// when the manager has no pool. Creates the manager when needed.
std::vector<size_t> packetPoolFreeRuns();

// For tests: destroys the manager so that the next packet creates a new one
// with the current settings and hooks. No packet may be alive.
void resetPacketManagerForTest();

}  // namespace Detail

}  // namespace Memory
}  // namespace Talvo
