// Packet bodies and the packet memory manager (buddy allocator over one pool).
#include "base/Memory/Packet.h"
#include "base/Memory/PacketManager.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "base/Infra3/Error.h"
#include "base/Infra3/Mutex.h"
#include "base/Infra3/PrintLog.h"

namespace Talvo {
namespace Memory {
namespace {

// Policy 1 takes each whole body from the hooks, policy 2 puts payload, extra area and header into
// one pool run, and policy 3 puts the payload into the pool and the rest into a block from the
// hooks.
constexpr int kPolicySystem = 1;
constexpr int kPolicyPool = 2;
constexpr int kPolicySplit = 3;
// Must equal sizeof(OldPacketInternal), since the header is placed this many bytes before the end
// of its block.
constexpr size_t kHeaderSize = 96;
// A block beyond the pool starts with this many bytes that hold its size, so
// that the body keeps the alignment of the system allocator.
constexpr size_t kBeyondPrefix = 16;

// Bytes that may be held beyond the pool (the sum of the reservations) and
// bytes held there now. Process-wide and independent of the manager's life.
std::atomic<size_t> g_beyondAllowed{0};
// Counts block sizes rounded to 16, without the prefix. It may exceed the allowance after a
// reservation is released, because blocks already handed out stay valid.
std::atomic<size_t> g_beyondHeld{0};

void* defaultMalloc(size_t n) { return std::malloc(n); }
void defaultFree(void* p) { std::free(p); }
void* defaultCopy(void* d, const void* s, size_t n) { return std::memcpy(d, s, n); }

// Process-wide settings, read once by the manager when it is created.
struct Settings {
    Detail::PacketManagerConfig config;
    // Cleared when the manager is created and set again only by the test reset. Until then
    // settings and hooks cannot change, so memory is freed by the hook that matches its
    // allocation.
    bool canConfig = true;
    Detail::PacketMallocHook mallocHook{&defaultMalloc};
    Detail::PacketFreeHook freeHook{&defaultFree};
    Detail::PacketCopyHook copyHook{&defaultCopy};
};

// Guards the settings as well as creating and destroying the manager. As a function-local static
// it is built on first use, before the exit handler is registered, and so it is destroyed after
// that handler has run.
Infra::CMutex& instanceMutex() {
    static Infra::CMutex mutex;
    return mutex;
}

Settings& settings() {
    static Settings s;
    return s;
}

// Clearing the lowest set bit leaves 0 only for a single bit: 8 & 7 is 0, but 12 & 11 is 8.
bool isPowerOfTwo(size_t v) { return v != 0 && (v & (v - 1)) == 0; }

// Gives 8 for 12 and 1 for 0. Comparing with v / 2 instead of doubling first keeps p from
// overflowing.
size_t floorPowerOfTwo(size_t v) {
    size_t p = 1;
    while (p <= v / 2) p <<= 1;
    return p;
}

// Number of bits needed for v: 0 for 0, 4 for 10, 11 for 1024. For a power of two the result less
// one is its exponent.
int bitLength(size_t v) {
    int n = 0;
    while (v != 0) {
        ++n;
        v >>= 1;
    }
    return n;
}

// Rounds v up to a multiple of the power of two a; false on overflow.
bool alignUp(size_t v, size_t a, size_t& out) {
    // Checked before the sum is formed, as a wrapped sum would pass for a small size. For example,
    // 100 with alignment 16 becomes 115 & ~15 = 112.
    if (v > std::numeric_limits<size_t>::max() - (a - 1)) return false;
    out = (v + a - 1) & ~(a - 1);
    return true;
}

// Hands out memory for packet bodies according to the policy. Requests go to the pool first and,
// when it has no fitting run, to the hooks within the reserved allowance; free() tells the two
// apart by address alone. The policy, hooks and pool geometry are fixed by the constructor and
// read without a lock, while the run tags and free lists are guarded by m_lock.
class PacketManagerInternal {
public:
    static PacketManagerInternal* instance();
    static void destroyInstance();

    int policy() const { return m_policy; }
    size_t alignment() const { return m_alignment; }

    // Memory for a body: the block and its real size (f), null when none.
    void* malloc(size_t size, size_t& realSize);
    void free(void* p);
    void* copy(void* dst, const void* src, size_t n);
    // Allocation outside the pool (the hooks), for the split policy's headers.
    void* systemMalloc(size_t size) { return m_mallocHook(size); }
    void systemFree(void* p) { m_freeHook(p); }

    std::vector<size_t> freeRuns();

private:
    struct Block {
        int32_t number;
        // The sign separates the cases, order 0 included: a free run has tag 1 or more, an
        // allocated one -1 (~0) or less.
        int32_t tag;  // k + 1: free run of order k; 0: inside a run; ~k: allocated run of order k
        unsigned char* address;
    };

    explicit PacketManagerInternal(const Settings& s);
    ~PacketManagerInternal();
    PacketManagerInternal(const PacketManagerInternal&) = delete;
    PacketManagerInternal& operator=(const PacketManagerInternal&) = delete;

    void* poolMalloc(size_t size, size_t& realSize);
    void poolFree(void* p);
    // A block from the hooks when the pool has no run for the size, within
    // what the reservations allow; null (refused) beyond that.
    void* beyondMalloc(size_t size, size_t& realSize);
    void beyondFree(void* p);
    bool inPool(const void* p, size_t n) const;

    // Free lists: circular doubly linked, nodes 0..blocks-1 are blocks and
    // node blocks + k is the head of order k. Insertion at the tail.
    void listInsertTail(int order, int32_t node);
    void listRemove(int32_t node);
    bool listEmpty(int order) const;
    int32_t listTail(int order) const;

    static std::atomic<PacketManagerInternal*> s_instance;

    int m_policy;
    size_t m_alignment;
    Detail::PacketMallocHook m_mallocHook;
    Detail::PacketFreeHook m_freeHook;
    Detail::PacketCopyHook m_copyHook;

    // Pool (policies 2 and 3).
    void* m_raw = nullptr;
    // m_raw rounded up to a page boundary. m_raw itself is kept because the free hook needs the
    // address the malloc hook returned.
    unsigned char* m_base = nullptr;
    size_t m_total = 0;
    size_t m_pageSize = 0;
    // Mask and shift stand in for modulo and division by the page size, which therefore has to be
    // a power of two.
    size_t m_pageMask = 0;
    int m_pageShift = 0;
    int32_t m_blocks = 0;
    int m_orders = 0;
    std::vector<Block> m_table;
    // Links are node numbers, not pointers. A node whose links name itself is in no list or, for a
    // head, marks an empty list.
    std::vector<int32_t> m_prev;
    std::vector<int32_t> m_next;
    Infra::CMutex m_lock;
};

std::atomic<PacketManagerInternal*> PacketManagerInternal::s_instance{nullptr};

void destroyAtExit() { PacketManagerInternal::destroyInstance(); }

PacketManagerInternal* PacketManagerInternal::instance() {
    PacketManagerInternal* p = s_instance.load(std::memory_order_acquire);
    if (p != nullptr) return p;
    Infra::CGuard guard(instanceMutex());
    // Looks again under the mutex, as another thread may have created the manager since the first
    // look. Relaxed is enough here because the mutex orders the access.
    p = s_instance.load(std::memory_order_relaxed);
    if (p == nullptr) {
        static bool registered = false;
        if (!registered) {
            // The flag outlives the manager, so one created again after destroyInstance does not
            // register the handler twice.
            registered = true;
            if (std::atexit(&destroyAtExit) != 0) {
                Infra::logLibName(4, "libInfra", "%s:%s atexit failed, line : %d\n", __FILE__, "instance", 162);
            }
        }
        Settings& s = settings();
        s.canConfig = false;
        p = new PacketManagerInternal(s);
        // Release, paired with the acquire above, makes the finished pool and tables visible to
        // threads that skip the mutex.
        s_instance.store(p, std::memory_order_release);
    }
    return p;
}

// Each body keeps a plain pointer to its manager and uses it when it is destroyed, so the bodies
// must be gone before this runs.
void PacketManagerInternal::destroyInstance() {
    Infra::CGuard guard(instanceMutex());
    delete s_instance.exchange(nullptr, std::memory_order_acq_rel);
}

PacketManagerInternal::PacketManagerInternal(const Settings& s)
    : m_policy(s.config.policy),
      m_alignment(floorPowerOfTwo(s.config.alignment == 0 ? 1 : s.config.alignment)),
      m_mallocHook(s.mallocHook),
      m_freeHook(s.freeHook),
      m_copyHook(s.copyHook) {
    if (m_policy == kPolicySystem) {
        Infra::logInfo("CPacketManager: System Policy\n");
        return;
    }
    // An unknown policy is kept as it is, without a pool; malloc() and create() then return null.
    if (m_policy != kPolicyPool && m_policy != kPolicySplit) return;

    m_pageSize = s.config.pageSize;
    m_pageMask = m_pageSize - 1;
    m_pageShift = bitLength(m_pageSize) - 1;
    // Rounds down to whole pages, so m_total can be less than the configured total. The number of
    // pages need not be a power of two.
    m_blocks = static_cast<int32_t>(s.config.total / m_pageSize);
    m_total = static_cast<size_t>(m_blocks) * m_pageSize;
    // One list for each run length of 1, 2, 4 and so on up to the largest that fits: 10 pages give
    // 4 orders, with runs of 1 to 8 pages.
    m_orders = bitLength(static_cast<size_t>(m_blocks));

    // The extra page leaves room to round the start up to a page boundary and still have m_blocks
    // whole pages behind it.
    m_raw = m_mallocHook(m_pageSize * (static_cast<size_t>(m_blocks) + 1));
    if (m_raw == nullptr) {
        // Without a pool every allocation fails and packets stay invalid.
        Infra::logLibName(2, "libInfra", "CPacketManager: cannot allocate the pool of %zu bytes\n", m_total);
        // With no orders poolMalloc refuses each request before it touches the empty tables.
        m_blocks = 0;
        m_orders = 0;
        return;
    }
    m_base = reinterpret_cast<unsigned char*>((reinterpret_cast<uintptr_t>(m_raw) + m_pageMask) &
                                              ~static_cast<uintptr_t>(m_pageMask));

    m_table.resize(static_cast<size_t>(m_blocks));
    m_prev.resize(static_cast<size_t>(m_blocks + m_orders));
    m_next.resize(static_cast<size_t>(m_blocks + m_orders));
    for (int32_t i = 0; i < m_blocks; ++i) {
        m_table[i] = Block{i, 0, m_base + static_cast<size_t>(i) * m_pageSize};
        m_prev[i] = m_next[i] = i;
    }
    for (int k = 0; k < m_orders; ++k) {
        const int32_t head = m_blocks + k;
        m_prev[head] = m_next[head] = head;
    }
    // Cuts the pages into the largest runs first. With 10 pages, order 3 takes block 0 and order 1
    // takes block 8. Going downwards makes each run start at a multiple of its own length, which
    // poolFree relies on to find a buddy.
    int32_t next = 0;
    int32_t remaining = m_blocks;
    for (int k = m_orders - 1; k >= 0; --k) {
        const int32_t runs = remaining >> k;
        for (int32_t r = 0; r < runs; ++r) {
            m_table[next].tag = k + 1;
            listInsertTail(k, next);
            next += int32_t{1} << k;
        }
        remaining -= runs << k;
    }

    Infra::logInfo("CPacketManager: malloc total(%zu) pagesize(%zu)blockCount (%d) ManagermentSize(%zu)\n", m_total,
                   m_pageSize, m_blocks, static_cast<size_t>(32) * static_cast<size_t>(m_orders + m_blocks));
    Infra::logInfo("                AddrRange(%p-%p)\n", static_cast<void*>(m_base),
                   static_cast<void*>(m_base + m_total));
}

PacketManagerInternal::~PacketManagerInternal() {
    if (m_raw != nullptr) m_freeHook(m_raw);
}

void PacketManagerInternal::listInsertTail(int order, int32_t node) {
    const int32_t head = m_blocks + order;
    const int32_t tail = m_prev[head];
    // In an empty list the tail is the head itself, so the same four assignments cover that case.
    m_prev[node] = tail;
    m_next[node] = head;
    m_next[tail] = node;
    m_prev[head] = node;
}

void PacketManagerInternal::listRemove(int32_t node) {
    m_next[m_prev[node]] = m_next[node];
    m_prev[m_next[node]] = m_prev[node];
    // Links the node to itself again, the state of a node in no list.
    m_prev[node] = m_next[node] = node;
}

bool PacketManagerInternal::listEmpty(int order) const {
    const int32_t head = m_blocks + order;
    return m_next[head] == head;
}

// Returns the head's own number for an empty list, which is no block; callers check listEmpty
// first.
int32_t PacketManagerInternal::listTail(int order) const { return m_prev[m_blocks + order]; }

void* PacketManagerInternal::malloc(size_t size, size_t& realSize) {
    switch (m_policy) {
        case kPolicySystem: {
            void* p = m_mallocHook(size);
            realSize = p != nullptr ? size : 0;
            return p;
        }
        case kPolicyPool:
        case kPolicySplit: {
            void* p = poolMalloc(size, realSize);
            // The fallback also runs when there is no pool at all, so reserved room can still
            // serve the request.
            return p != nullptr ? p : beyondMalloc(size, realSize);
        }
        default:
            realSize = 0;
            return nullptr;
    }
}

void PacketManagerInternal::free(void* p) {
    if (p == nullptr) return;
    if (m_policy == kPolicySystem) {
        // Under this policy blocks have no prefix and go straight back to the hook.
        m_freeHook(p);
    } else if (inPool(p, 1)) {
        poolFree(p);
    } else {
        beyondFree(p);
    }
}

// The pool alone is 2 MiB, less than the buffers of one P2P stream hold: with
// no room beyond it a stream's segments were refused and the stream stood
// still. Users that keep many packets reserve room beyond the pool.
void* PacketManagerInternal::beyondMalloc(size_t size, size_t& realSize) {
    realSize = 0;
    // The packet header sits at the block's end: the block's size keeps the
    // prefix's alignment so that the header is aligned too.
    if (m_alignment > kBeyondPrefix || !alignUp(size, kBeyondPrefix, size) ||
        size > std::numeric_limits<size_t>::max() - kBeyondPrefix)
        return nullptr;
    // Claims the bytes before allocating, so threads allocating together cannot overrun the
    // allowance. A failed exchange reloads held and the limit is tested again. With 4096 allowed
    // and 3200 held, a request for 1000 is rounded to 1008 and refused, as only 896 are left.
    size_t held = g_beyondHeld.load(std::memory_order_relaxed);
    do {
        if (held > g_beyondAllowed.load(std::memory_order_relaxed) ||
            size > g_beyondAllowed.load(std::memory_order_relaxed) - held) {
            Infra::logLibName(2, "libInfra", "CPacket: pool full and %zu bytes beyond it reserved, refused %zu\n",
                              g_beyondAllowed.load(std::memory_order_relaxed), size);
            return nullptr;
        }
    } while (!g_beyondHeld.compare_exchange_weak(held, held + size, std::memory_order_relaxed));
    auto* block = static_cast<unsigned char*>(m_mallocHook(size + kBeyondPrefix));
    if (block == nullptr) {
        // Gives the claim back, or the failed allocation would use up the allowance for good.
        g_beyondHeld.fetch_sub(size, std::memory_order_relaxed);
        Infra::logLibName(2, "libInfra", "CPacket: no memory for %zu bytes beyond the pool\n", size);
        return nullptr;
    }
    // Stores the rounded size, the very number added to g_beyondHeld, so that beyondFree subtracts
    // the same amount.
    std::memcpy(block, &size, sizeof size);
    realSize = size;
    return block + kBeyondPrefix;
}

// Accepts only addresses from beyondMalloc, as it reads the size from the 16 bytes before p. The
// size must be read before the block is freed.
void PacketManagerInternal::beyondFree(void* p) {
    unsigned char* block = static_cast<unsigned char*>(p) - kBeyondPrefix;
    size_t size = 0;
    std::memcpy(&size, block, sizeof size);
    g_beyondHeld.fetch_sub(size, std::memory_order_relaxed);
    m_freeHook(block);
}

bool PacketManagerInternal::inPool(const void* p, size_t n) const {
    if (m_base == nullptr) return false;
    const auto a = reinterpret_cast<uintptr_t>(p);
    const auto b = reinterpret_cast<uintptr_t>(m_base);
    // Written as differences so that a large n cannot wrap an end address. In a pool of 4096
    // bytes, offset 4000 fits 96 bytes but not 97.
    return a >= b && a - b <= m_total && n <= m_total - (a - b);
}

// With a pool, the copy hook gets only copies that lie wholly inside it on both sides; anything
// else is a plain memcpy.
void* PacketManagerInternal::copy(void* dst, const void* src, size_t n) {
    if (m_policy == kPolicySystem) return m_copyHook(dst, src, n);
    if (inPool(dst, n) && inPool(src, n)) return m_copyHook(dst, src, n);
    return std::memcpy(dst, src, n);
}

void* PacketManagerInternal::poolMalloc(size_t size, size_t& realSize) {
    realSize = 0;
    // Finds the smallest run that holds the size: with pages of 1024 bytes, 3000 bytes need order
    // 2, a run of 4096. Size 0 still takes one page.
    int order = 0;
    if (size > m_pageSize) {
        while (order < m_orders && (m_pageSize << order) < size) ++order;
    }
    if (order >= m_orders) {
        // Larger than the pool (or there is no pool at all).
        Infra::logInfo("CPacket No Free Space\n");
        return nullptr;
    }

    m_lock.enter();
    // Takes the shortest free run that is long enough, so that longer runs are split only when
    // needed.
    int j = order;
    while (j < m_orders && listEmpty(j)) ++j;
    if (j >= m_orders) {
        m_lock.leave();
        Infra::logInfo("CPacket No Free Space\n");
        return nullptr;
    }
    int32_t run = listTail(j);
    listRemove(run);
    m_table[run].tag = 0;
    // Halves the run until it has the wanted order, leaving each lower half free and going on with
    // the upper one. Splitting block 0 of order 3 for order 2 leaves blocks 0 to 3 free and hands
    // out the run at block 4.
    while (j > order) {
        --j;
        m_table[run].tag = j + 1;
        listInsertTail(j, run);
        run += int32_t{1} << j;
    }
    // Only the first block of a run carries its tag. The order recorded here is how poolFree knows
    // the length, since callers pass just the address.
    m_table[run].tag = ~order;
    void* result = m_table[run].address;
    m_lock.leave();

    // The whole run belongs to the caller, so the real size may well exceed the request.
    realSize = m_pageSize << order;
    return result;
}

void PacketManagerInternal::poolFree(void* p) {
    const intptr_t offset = reinterpret_cast<intptr_t>(p) - reinterpret_cast<intptr_t>(m_base);
    const intptr_t id = offset >> m_pageShift;
    INFRA_ASSERT(id >= 0);
    INFRA_ASSERT_MSG(id < m_blocks && (static_cast<size_t>(offset) & m_pageMask) == 0,
                     "address is not the start of a pool run");
    int32_t run = static_cast<int32_t>(id);

    Infra::CGuard guard(m_lock);
    INFRA_ASSERT_MSG(m_table[run].tag < 0, "pool run freed twice");
    // Undoes the ~order set by poolMalloc.
    int k = ~m_table[run].tag;
    while (k + 1 < m_orders) {
        // Runs start at multiples of their length, so flipping bit k gives the other half of the
        // pair: the run at block 4 of order 2 has its buddy at 0, and the other way round.
        const int32_t buddy = run ^ (int32_t{1} << k);
        // The buddy must lie in the pool and be free as one run of the same order. With 10 pages,
        // block 8 of order 1 would pair with block 10, which does not exist. A buddy that is split
        // or in use has another tag.
        if (buddy >= m_blocks || m_table[buddy].tag != k + 1) break;
        listRemove(buddy);
        m_table[buddy].tag = 0;
        m_table[run].tag = 0;
        // The joined run starts at the lower half, and the next round looks for its buddy one
        // order up.
        run &= ~(int32_t{1} << k);
        ++k;
    }
    m_table[run].tag = k + 1;
    listInsertTail(k, run);
}

// Entry k is the number of free runs of 2^k pages, counted under the lock by walking each list.
// Without a pool the result is empty.
std::vector<size_t> PacketManagerInternal::freeRuns() {
    std::vector<size_t> counts;
    if (m_base == nullptr) return counts;
    Infra::CGuard guard(m_lock);
    counts.assign(static_cast<size_t>(m_orders), 0);
    for (int k = 0; k < m_orders; ++k) {
        const int32_t head = m_blocks + k;
        for (int32_t n = m_next[head]; n != head; n = m_next[n]) ++counts[k];
    }
    return counts;
}

// The body: a 96-byte header at the end of its allocation, the payload at the
// start and the caller's extra area between them.
class OldPacketInternal final : public PacketInternal {
public:
    static OldPacketInternal* create(size_t size, size_t extraSize);

    void destroy() override;
    // Relaxed is enough: whoever adds a reference already holds one, so the body cannot go away
    // meanwhile.
    void addRef() override { m_refCount.fetch_add(1, std::memory_order_relaxed); }
    void release() override {
        // Acquire and release make the writes of the other holders visible to the thread that
        // destroys the body.
        if (m_refCount.fetch_sub(1, std::memory_order_acq_rel) == 1) destroy();
    }
    size_t putBuffer(const void* data, size_t len) override;
    unsigned char* getBuffer() override { return m_buffer; }
    size_t size() override { return m_size; }
    // Changes only the size, within the capacity; the body never moves, so pointers from getBuffer
    // stay valid.
    bool resize(size_t n) override {
        if (n > m_capacity) return false;
        m_size = static_cast<uint32_t>(n);
        return true;
    }
    size_t capacity() override { return m_capacity; }
    void* getExtraData() override { return m_extraSize != 0 ? m_extra : nullptr; }
    size_t getExtraSize() override { return m_extraSize; }

private:
    OldPacketInternal(PacketManagerInternal* manager, unsigned char* buffer, uint32_t size, uint32_t capacity,
                      unsigned char* extra, uint32_t extraSize, void* headerBlock)
        : m_buffer(buffer),
          m_size(size),
          m_capacity(capacity),
          m_extra(extra),
          m_extraSize(extraSize),
          m_manager(manager),
          m_headerBlock(headerBlock) {}
    ~OldPacketInternal() = default;

    // Starts at 1 for the CPacket that creates the body, which therefore adds no reference.
    std::atomic<int64_t> m_refCount{1};
    unsigned char* m_buffer;
    uint32_t m_size;
    uint32_t m_capacity;
    unsigned char* m_extra;
    // The extra size is kept whole (a single byte would lose sizes of 256 and more).
    uint32_t m_extraSize;
    uint8_t m_kind = 0;
    uint8_t m_reserved0[3] = {};
    PacketManagerInternal* m_manager;
    void* m_headerBlock;  // the separate header allocation of the split policy
    // Counts towards the 96 bytes, so a new field has to take its room from the reserved ones.
    uint8_t m_reserved1[32] = {};
};

// A larger object would reach past the end of the block, because its place is computed from
// kHeaderSize.
static_assert(sizeof(OldPacketInternal) == kHeaderSize, "the packet header is 96 bytes");

// Builds the header in place at the end of its block and returns null on any failure, with
// whatever was allocated freed again. For the payload in one block with header and extra area,
// spare bytes of the block become capacity.
OldPacketInternal* OldPacketInternal::create(size_t size, size_t extraSize) {
    PacketManagerInternal* manager = PacketManagerInternal::instance();
    const int policy = manager->policy();
    if (policy != kPolicySystem && policy != kPolicyPool && policy != kPolicySplit) {
        Infra::logLibName(6, "libInfra", "tracepoint: %s, %d.\n", __FILE__, 113);
        return nullptr;
    }
    // Outside the pool the header's own alignment is needed as well.
    size_t align = manager->alignment();
    // In the pool, runs start on a page boundary and span whole pages of at least 128 bytes, so 96
    // bytes before the end is aligned to 32 whatever the configured alignment.
    if (policy != kPolicyPool && align < alignof(OldPacketInternal)) align = alignof(OldPacketInternal);

    constexpr size_t kMax32 = std::numeric_limits<uint32_t>::max();
    size_t h = 0;
    size_t payload = 0;
    // The range tests come first, so the sums cannot wrap. Sizes are limited to 32 bits because
    // the header stores them that way.
    const bool fits = size <= kMax32 && extraSize <= kMax32 - kHeaderSize &&
                      alignUp(kHeaderSize + extraSize, align, h) && alignUp(size, align, payload);

    if (policy == kPolicySystem || policy == kPolicyPool) {
        size_t f = 0;
        void* block = nullptr;
        if (fits && payload <= kMax32) block = manager->malloc(h + payload, f);
        // The block can be larger than requested, so the capacity is tested again before it is
        // narrowed to 32 bits.
        if (block != nullptr && f - h > kMax32) {
            manager->free(block);
            block = nullptr;
        }
        if (block == nullptr) {
            Infra::logInfo("PacketInternal::create(): NO enough, need size(%zu) ext(%zu)\n", size, extraSize);
            return nullptr;
        }
        auto* base = static_cast<unsigned char*>(block);
        // With alignment 16, size 100 and 10 extra bytes, h is 112 and 224 bytes are requested. A
        // run of 256 then gives a capacity of 144, the extra area at 144 and the header at 160.
        const auto capacity = static_cast<uint32_t>(f - h);
        return new (base + f - kHeaderSize) OldPacketInternal(manager, base, static_cast<uint32_t>(size), capacity,
                                                               base + capacity, static_cast<uint32_t>(extraSize),
                                                               nullptr);
    }

    // Split policy: payload from the pool, header and extra area apart.
    if (!fits) {
        Infra::logInfo("PacketInternal::create(): 2 NO enough, need size(%zu) ext(%zu)\n", size, extraSize);
        return nullptr;
    }
    size_t f = 0;
    unsigned char* payloadBlock = nullptr;
    // Size 0 takes no payload block: the buffer stays null and the capacity 0, so nothing can be
    // appended later.
    if (size != 0) {
        payloadBlock = static_cast<unsigned char*>(manager->malloc(size, f));
        if (payloadBlock == nullptr || f > kMax32) {
            // Also reached with null, which free() ignores.
            manager->free(payloadBlock);
            Infra::logInfo("PacketInternal::create(): 2 NO enough, need size(%zu) ext(%zu)\n", size, extraSize);
            return nullptr;
        }
    }
    auto* headerBlock = static_cast<unsigned char*>(manager->systemMalloc(h));
    if (headerBlock == nullptr) {
        manager->free(payloadBlock);
        Infra::logLibName(2, "libInfra", "PacketInternal::create(): malloc failured! size(%zu)\n", h);
        return nullptr;
    }
    // The extra area opens this block and the header closes it. Passing headerBlock on is what
    // tells destroy() that there are two blocks to free.
    return new (headerBlock + h - kHeaderSize)
        OldPacketInternal(manager, payloadBlock, static_cast<uint32_t>(size), static_cast<uint32_t>(f), headerBlock,
                          static_cast<uint32_t>(extraSize), headerBlock);
}

// Appends what fits and returns that number, so callers must compare it with len: with 100 of 144
// bytes used, appending 60 copies 44.
size_t OldPacketInternal::putBuffer(const void* data, size_t len) {
    if (data == nullptr || m_size >= m_capacity) return 0;
    const size_t n = len < m_capacity - m_size ? len : m_capacity - m_size;
    if (n == 0) return 0;
    m_manager->copy(m_buffer + m_size, data, n);
    m_size += static_cast<uint32_t>(n);
    return n;
}

void OldPacketInternal::destroy() {
    // The object lies inside memory that is about to be freed, so the pointers are copied to
    // locals before its destructor runs.
    PacketManagerInternal* manager = m_manager;
    if (m_headerBlock == nullptr) {
        void* block = m_buffer;
        this->~OldPacketInternal();
        manager->free(block);
    } else {
        void* payload = m_buffer;
        void* header = m_headerBlock;
        this->~OldPacketInternal();
        // The payload may be null when the packet was made with size 0.
        manager->free(payload);
        manager->systemFree(header);
    }
}

}  // namespace

// When create() fails the pointer stays null, and the accessors below then answer with 0, null or
// false.
CPacket::CPacket(size_t size, size_t extraSize) : m_internal(OldPacketInternal::create(size, extraSize)) {}

// Shares the body instead of copying bytes, so an append or resize through one packet shows in the
// other.
CPacket::CPacket(const CPacket& other) noexcept : m_internal(other.m_internal) {
    if (m_internal != nullptr) m_internal->addRef();
}

CPacket::CPacket(CPacket&& other) noexcept : m_internal(other.m_internal) { other.m_internal = nullptr; }

CPacket& CPacket::operator=(const CPacket& other) noexcept {
    if (m_internal != other.m_internal) {
        // Takes the new reference before dropping the old one. Comparing bodies instead of packets
        // also covers self-assignment and two packets that already share a body.
        if (other.m_internal != nullptr) other.m_internal->addRef();
        PacketInternal* old = m_internal;
        m_internal = other.m_internal;
        if (old != nullptr) old->release();
    }
    return *this;
}

CPacket& CPacket::operator=(CPacket&& other) noexcept {
    if (this != &other) {
        PacketInternal* old = m_internal;
        m_internal = other.m_internal;
        other.m_internal = nullptr;
        // When both packets shared one body this drops one of its two references, and the body
        // lives on. The release comes last, when this packet already refers to its new body.
        if (old != nullptr) old->release();
    }
    return *this;
}

CPacket::~CPacket() {
    if (m_internal != nullptr) m_internal->release();
}

size_t CPacket::size() const { return m_internal != nullptr ? m_internal->size() : 0; }
unsigned char* CPacket::getBuffer() const { return m_internal != nullptr ? m_internal->getBuffer() : nullptr; }
size_t CPacket::putBuffer(const void* data, size_t len) {
    return m_internal != nullptr ? m_internal->putBuffer(data, len) : 0;
}
bool CPacket::resize(size_t n) { return m_internal != nullptr && m_internal->resize(n); }
size_t CPacket::capacity() const { return m_internal != nullptr ? m_internal->capacity() : 0; }
void* CPacket::getExtraData() const { return m_internal != nullptr ? m_internal->getExtraData() : nullptr; }
size_t CPacket::getExtraSize() const { return m_internal != nullptr ? m_internal->getExtraSize() : 0; }

// Reservations add up, so each user gives back the same amount through releasePacketMemory.
void reservePacketMemory(size_t bytes) { g_beyondAllowed.fetch_add(bytes, std::memory_order_relaxed); }

void releasePacketMemory(size_t bytes) {
    size_t allowed = g_beyondAllowed.load(std::memory_order_relaxed);
    // Stops at 0 instead of wrapping: releasing 1500 of 1000 leaves 0. A failed exchange reloads
    // allowed, and the new value is computed afresh. Blocks already held are not touched; only
    // later requests are refused.
    while (!g_beyondAllowed.compare_exchange_weak(allowed, allowed - std::min(allowed, bytes),
                                                  std::memory_order_relaxed)) {
    }
}

size_t packetMemoryBeyondPool() { return g_beyondHeld.load(std::memory_order_relaxed); }

namespace Detail {

bool configPacketManager(const PacketManagerConfig& config) {
    const bool pooled = config.policy == kPolicyPool || config.policy == kPolicySplit;
    // The page must be a power of two for mask and shift and must hold the 96-byte header, and
    // there must be at least one page. The limit on the number of pages keeps block and list
    // numbers within int32_t. Without a pool these values are not checked.
    if (pooled && (!isPowerOfTwo(config.pageSize) || config.pageSize < 128 || config.total < config.pageSize ||
                   config.total / config.pageSize > static_cast<size_t>(std::numeric_limits<int32_t>::max() / 2))) {
        return false;
    }
    Infra::CGuard guard(instanceMutex());
    Settings& s = settings();
    // Too late once a manager exists, as it has already taken its own copy of the settings.
    if (!s.canConfig) return false;
    s.config = config;
    return true;
}

PacketManagerConfig getPacketManagerConfig() {
    Infra::CGuard guard(instanceMutex());
    return settings().config;
}

bool setPacketMemoryHooks(const PacketMallocHook& allocate, const PacketFreeHook& release,
                          const PacketCopyHook& copy) {
    // The three hooks are replaced together or not at all, so allocation and release always match.
    if (allocate.empty() || release.empty() || copy.empty()) return false;
    Infra::CGuard guard(instanceMutex());
    Settings& s = settings();
    if (!s.canConfig) return false;
    s.mallocHook = allocate;
    s.freeHook = release;
    s.copyHook = copy;
    return true;
}

// Refused like any other change of hooks once the manager exists.
bool resetPacketMemoryHooks() {
    return setPacketMemoryHooks(PacketMallocHook(&defaultMalloc), PacketFreeHook(&defaultFree),
                                PacketCopyHook(&defaultCopy));
}

// Creates the manager when there is none, which also closes the configuration.
std::vector<size_t> packetPoolFreeRuns() { return PacketManagerInternal::instance()->freeRuns(); }

void resetPacketManagerForTest() {
    // Called before the guard is taken, because destroyInstance locks the same mutex. The
    // settings, the hooks and the counters beyond the pool keep their values.
    PacketManagerInternal::destroyInstance();
    Infra::CGuard guard(instanceMutex());
    settings().canConfig = true;
}

}  // namespace Detail
}  // namespace Memory
}  // namespace Talvo
