// TSignal0..TSignal5: a signal with a fixed number of subscriber slots. Each
// slot holds one TFunction delegate returning void; raising the signal calls
// every occupied slot in slot order, each call made outside the signal's lock,
// so a subscriber may attach or detach (itself included) while it runs.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "base/Infra3/Function.h"

namespace Talvo {
namespace Infra {
namespace Detail {

template <typename... A>
class TSignalImpl {
public:
    using Proc = TFunctionImpl<void, A...>;

    enum {
        errorBadPosition = -1,  // position outside the slots
        errorAttached = -2,     // the function is already attached
        errorNoSlot = -3,       // no free slot (or the requested slot is taken)
        errorEmpty = -4,        // the function is empty
        errorInvalid = -5,      // the function holds an invalid kind
        errorNotAttached = -1,  // detach: the function is not attached
    };

    explicit TSignalImpl(int maxSlots) : m_slots(maxSlots > 0 ? static_cast<size_t>(maxSlots) : 0) {}
    TSignalImpl(const TSignalImpl&) = delete;
    TSignalImpl& operator=(const TSignalImpl&) = delete;

    // Attaches fn. position 0 takes the first free slot, a negative position
    // the last free one, n > 0 exactly the slot numbered n (1-based).
    // Returns the number of subscribers after attaching, or a negative code.
    int attach(const Proc& fn, int position = 0) {
        if (fn.empty()) return errorEmpty;
        if (fn.getType() != Proc::typeMember && fn.getType() != Proc::typePointer) return errorInvalid;
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const Slot& s : m_slots) {
            if (s.used && s.proc == fn) return errorAttached;
        }
        Slot* target = nullptr;
        if (position == 0) {
            for (Slot& s : m_slots) {
                if (!s.used) {
                    target = &s;
                    break;
                }
            }
        } else if (position < 0) {
            for (auto it = m_slots.rbegin(); it != m_slots.rend(); ++it) {
                if (!it->used) {
                    target = &*it;
                    break;
                }
            }
        } else {
            if (static_cast<size_t>(position) > m_slots.size()) return errorBadPosition;
            Slot& s = m_slots[static_cast<size_t>(position) - 1];
            if (!s.used) target = &s;
        }
        if (target == nullptr) return errorNoSlot;
        target->used = true;
        target->proc = fn;
        return ++m_count;
    }

    // Detaches fn. With wait true a call of that slot running on another
    // thread is waited for (a call on the calling thread is not, so a
    // subscriber may detach itself). Returns the number of subscribers left,
    // or -1 when fn is not attached.
    int detach(const Proc& fn, bool wait = false) {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (Slot& s : m_slots) {
            if (!s.used || !(s.proc == fn)) continue;
            s.used = false;
            s.proc = Proc();
            const int left = --m_count;
            if (wait) {
                const std::thread::id self = std::this_thread::get_id();
                m_cond.wait(lock, [&s, self] {
                    for (const std::thread::id& id : s.callers) {
                        if (id != self) return false;
                    }
                    return true;
                });
            }
            return left;
        }
        return errorNotAttached;
    }

    // Calls every occupied slot in slot order with the given values.
    void operator()(A... args) {
        const std::thread::id self = std::this_thread::get_id();
        for (size_t i = 0;; ++i) {
            Proc proc;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (i >= m_slots.size()) break;
                Slot& s = m_slots[i];
                if (!s.used) continue;
                proc = s.proc;
                s.callers.push_back(self);
            }
            proc(args...);
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                std::vector<std::thread::id>& callers = m_slots[i].callers;
                for (auto it = callers.begin(); it != callers.end(); ++it) {
                    if (*it == self) {
                        callers.erase(it);
                        break;
                    }
                }
            }
            m_cond.notify_all();
        }
    }

    // Number of attached subscribers.
    int size() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_count;
    }
    int capacity() const { return static_cast<int>(m_slots.size()); }
    bool isAttached(const Proc& fn) const {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const Slot& s : m_slots) {
            if (s.used && s.proc == fn) return true;
        }
        return false;
    }

private:
    struct Slot {
        bool used = false;
        Proc proc;
        std::vector<std::thread::id> callers;  // threads inside a call of this slot
    };

    mutable std::mutex m_mutex;
    std::condition_variable m_cond;
    std::vector<Slot> m_slots;
    int m_count = 0;
};

}  // namespace Detail

template <typename... A>
using TSignal = Detail::TSignalImpl<A...>;
using TSignal0 = Detail::TSignalImpl<>;
template <typename A1>
using TSignal1 = Detail::TSignalImpl<A1>;
template <typename A1, typename A2>
using TSignal2 = Detail::TSignalImpl<A1, A2>;
template <typename A1, typename A2, typename A3>
using TSignal3 = Detail::TSignalImpl<A1, A2, A3>;
template <typename A1, typename A2, typename A3, typename A4>
using TSignal4 = Detail::TSignalImpl<A1, A2, A3, A4>;
template <typename A1, typename A2, typename A3, typename A4, typename A5>
using TSignal5 = Detail::TSignalImpl<A1, A2, A3, A4, A5>;

}  // namespace Infra
}  // namespace Talvo
