// Packet pool against the system heap: create and release packets of a mixed
// size pattern while a window of them stays alive.
//
// Sizes come from a fixed pseudo-random sequence, spread evenly over the
// powers of two from 64 B to 64 KiB (so small packets are as common as large
// ones), the same for every run and every contender. Each step replaces the
// oldest live allocation of the window with a new one and writes its first and
// last byte, so neither contender can skip the memory.
//
// The heap is measured twice: as glibc is set up by default (it trims the
// top of the heap when a large block at the top is freed, and the next
// allocation faults the pages back in) and with trimming and mapping tuned
// off; the pool's figure is to be read beside both.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <malloc.h>
#include <vector>

#include "base/Memory/Packet.h"

namespace {

constexpr size_t kSequenceLength = 4096;  // a power of two
constexpr size_t kMinShift = 6;           // 64 B
constexpr size_t kMaxShift = 16;          // 64 KiB

const std::vector<size_t>& sizeSequence() {
    static const std::vector<size_t> sizes = [] {
        std::vector<size_t> v(kSequenceLength);
        uint32_t x = 0x2545F491u;  // xorshift32, fixed seed
        for (size_t& s : v) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            const size_t shift = kMinShift + x % (kMaxShift - kMinShift + 1);
            const size_t low = size_t{1} << shift;
            // Anywhere from the power of two up to (not including) the next one,
            // capped at 64 KiB.
            s = shift == kMaxShift ? low : low + (x >> 8) % low;
        }
        return v;
    }();
    return sizes;
}

void touch(unsigned char* p, size_t n) {
    p[0] = 1;
    p[n - 1] = 2;
    benchmark::DoNotOptimize(p);
}

void BM_PacketPool(benchmark::State& state) {
    const auto& sizes = sizeSequence();
    const size_t window = static_cast<size_t>(state.range(0));
    std::vector<Talvo::Memory::CPacket> live(window);
    size_t i = 0;
    int64_t failed = 0;
    for (auto _ : state) {
        const size_t n = sizes[i & (kSequenceLength - 1)];
        Talvo::Memory::CPacket& slot = live[i % window];
        slot = Talvo::Memory::CPacket();  // release first, as a freed buffer would be
        slot = Talvo::Memory::CPacket(n, 0);
        if (slot.valid()) {
            touch(slot.getBuffer(), n);
        } else {
            ++failed;
        }
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["failed"] = benchmark::Counter(static_cast<double>(failed));
}

void BM_Malloc(benchmark::State& state) {
    const auto& sizes = sizeSequence();
    const size_t window = static_cast<size_t>(state.range(0));
    std::vector<unsigned char*> live(window, nullptr);
    size_t i = 0;
    for (auto _ : state) {
        const size_t n = sizes[i & (kSequenceLength - 1)];
        unsigned char*& slot = live[i % window];
        std::free(slot);
        slot = static_cast<unsigned char*>(std::malloc(n));
        touch(slot, n);
        ++i;
    }
    for (unsigned char* p : live) std::free(p);
    state.SetItemsProcessed(state.iterations());
}

// The same with glibc told not to give memory back: the top of the heap is
// never trimmed and no block of this pattern is mapped on its own. What
// BM_Malloc loses beside this is glibc returning the heap top to the system
// and faulting it back in, not the allocator's own work. mallopt holds for the
// rest of the process, so this one runs last.
void BM_MallocNoTrim(benchmark::State& state) {
    static const bool tuned = [] {
        constexpr int kNeverTrim = 256 << 20;  // far above what the window holds
        constexpr int kNoMap = 1 << 20;        // above the largest packet
        return mallopt(M_TRIM_THRESHOLD, kNeverTrim) == 1 && mallopt(M_MMAP_THRESHOLD, kNoMap) == 1;
    }();
    if (!tuned) {
        state.SkipWithError("mallopt refused the tuning");
        return;
    }
    BM_Malloc(state);
}

// Windows of 1 (create and release at once), 8 and 32 live buffers; 32 packets
// of this pattern fill a good part of the 2 MiB pool.
BENCHMARK(BM_PacketPool)->Arg(1)->Arg(8)->Arg(32);
BENCHMARK(BM_Malloc)->Arg(1)->Arg(8)->Arg(32);
BENCHMARK(BM_MallocNoTrim)->Arg(1)->Arg(8)->Arg(32);

}  // namespace

BENCHMARK_MAIN();
