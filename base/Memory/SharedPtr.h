// TSharedPtr: shared ownership with an atomic reference count. The object (or
// the deleter given for it) is released with the last reference. TSharedPtr<T[]>
// owns an array and frees it with array delete.
//
// Access through an empty pointer (operator->, operator*, operator[]) is a
// fatal assertion "px != 0"; callers test the pointer first.
#pragma once

#include <atomic>
#include <cstddef>
#include <type_traits>
#include <utility>

#include "base/Infra3/Error.h"

namespace Talvo {
namespace Memory {

namespace Detail {

class SharedCount {
public:
    SharedCount() = default;
    SharedCount(const SharedCount&) = delete;
    SharedCount& operator=(const SharedCount&) = delete;

    void addRef() { m_count.fetch_add(1, std::memory_order_relaxed); }
    // Drops one reference; the last one disposes of the object and the count.
    void release() {
        if (m_count.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            dispose();
            delete this;
        }
    }
    long useCount() const { return m_count.load(std::memory_order_acquire); }

protected:
    virtual ~SharedCount() = default;
    virtual void dispose() = 0;

private:
    std::atomic<long> m_count{1};
};

template <typename P>
class SharedCountDelete : public SharedCount {
public:
    explicit SharedCountDelete(std::remove_extent_t<P>* p) : m_p(p) {}

private:
    void dispose() override {
        if constexpr (std::is_array_v<P>) {
            delete[] m_p;
        } else {
            delete m_p;
        }
    }
    std::remove_extent_t<P>* m_p;
};

template <typename E, typename D>
class SharedCountDeleter : public SharedCount {
public:
    SharedCountDeleter(E* p, D d) : m_p(p), m_d(std::move(d)) {}

private:
    void dispose() override { m_d(m_p); }
    E* m_p;
    D m_d;
};

}  // namespace Detail

template <typename T>
class TSharedPtr {
public:
    using element_type = std::remove_extent_t<T>;

    TSharedPtr() noexcept = default;
    TSharedPtr(std::nullptr_t) noexcept {}  // NOLINT: like a null pointer

    // Takes ownership of p (delete, or delete[] for TSharedPtr<U[]>).
    template <typename Y>
    explicit TSharedPtr(Y* p) : px(p) {
        static_assert(std::is_array_v<T> == false || std::is_same_v<Y, element_type>,
                      "an array pointer must have the element type");
        if (p != nullptr) {
            // Y[] is formed only for arrays: it is no type at all for an
            // abstract Y.
            if constexpr (std::is_array_v<T>) {
                pn = makeCount<Y[]>(p);
            } else {
                pn = makeCount<Y>(p);
            }
        }
    }
    // Takes ownership of p, released with d(p) (also when p is null).
    template <typename Y, typename D>
    TSharedPtr(Y* p, D d) : px(p) {
        try {
            pn = new Detail::SharedCountDeleter<Y, D>(p, d);
        } catch (...) {
            d(p);
            throw;
        }
    }

    TSharedPtr(const TSharedPtr& r) noexcept : px(r.px), pn(r.pn) {
        if (pn != nullptr) pn->addRef();
    }
    TSharedPtr(TSharedPtr&& r) noexcept : px(r.px), pn(r.pn) {
        r.px = nullptr;
        r.pn = nullptr;
    }
    template <typename Y, typename = std::enable_if_t<std::is_convertible_v<Y*, element_type*>>>
    TSharedPtr(const TSharedPtr<Y>& r) noexcept : px(r.px), pn(r.pn) {  // NOLINT: upcast
        if (pn != nullptr) pn->addRef();
    }
    template <typename Y, typename = std::enable_if_t<std::is_convertible_v<Y*, element_type*>>>
    TSharedPtr(TSharedPtr<Y>&& r) noexcept : px(r.px), pn(r.pn) {  // NOLINT: upcast
        r.px = nullptr;
        r.pn = nullptr;
    }
    // Shares the ownership of r but points at p (for casts).
    template <typename Y>
    TSharedPtr(const TSharedPtr<Y>& r, element_type* p) noexcept : px(p), pn(r.pn) {
        if (pn != nullptr) pn->addRef();
    }

    ~TSharedPtr() {
        if (pn != nullptr) pn->release();
    }

    TSharedPtr& operator=(const TSharedPtr& r) noexcept {
        TSharedPtr(r).swap(*this);
        return *this;
    }
    TSharedPtr& operator=(TSharedPtr&& r) noexcept {
        TSharedPtr(std::move(r)).swap(*this);
        return *this;
    }
    template <typename Y>
    TSharedPtr& operator=(const TSharedPtr<Y>& r) noexcept {
        TSharedPtr(r).swap(*this);
        return *this;
    }

    // Empties the pointer.
    void reset() noexcept { TSharedPtr().swap(*this); }
    // Takes a new object and releases the old. Passing the object already held
    // is refused by an assertion (it would be released twice).
    template <typename Y>
    void reset(Y* p) {
        if (p != nullptr && p == px) {
            ::Talvo::Infra::Detail::assertionFailed("p == 0 || p != px", __PRETTY_FUNCTION__, __FILE__, __LINE__);
        }
        TSharedPtr(p).swap(*this);
    }
    template <typename Y, typename D>
    void reset(Y* p, D d) {
        if (p != nullptr && p == px) {
            ::Talvo::Infra::Detail::assertionFailed("p == 0 || p != px", __PRETTY_FUNCTION__, __FILE__, __LINE__);
        }
        TSharedPtr(p, d).swap(*this);
    }

    template <typename U = T, typename = std::enable_if_t<!std::is_array_v<U>>>
    U& operator*() const {
        checkNotEmpty();
        return *px;
    }
    template <typename U = T, typename = std::enable_if_t<!std::is_array_v<U>>>
    U* operator->() const {
        checkNotEmpty();
        return px;
    }
    template <typename U = T, typename = std::enable_if_t<std::is_array_v<U>>>
    element_type& operator[](std::ptrdiff_t i) const {
        checkNotEmpty();
        return px[i];
    }

    element_type* get() const noexcept { return px; }
    explicit operator bool() const noexcept { return px != nullptr; }
    bool operator!() const noexcept { return px == nullptr; }
    long use_count() const noexcept { return pn != nullptr ? pn->useCount() : 0; }
    bool unique() const noexcept { return use_count() == 1; }

    void swap(TSharedPtr& other) noexcept {
        std::swap(px, other.px);
        std::swap(pn, other.pn);
    }

private:
    template <typename>
    friend class TSharedPtr;

    template <typename P, typename Y>
    static Detail::SharedCount* makeCount(Y* p) {
        try {
            return new Detail::SharedCountDelete<P>(p);
        } catch (...) {
            if constexpr (std::is_array_v<P>) {
                delete[] p;
            } else {
                delete p;
            }
            throw;
        }
    }

    void checkNotEmpty() const {
        if (px == nullptr) {
            ::Talvo::Infra::Detail::assertionFailed("px != 0", __PRETTY_FUNCTION__, __FILE__, __LINE__);
        }
    }

    element_type* px = nullptr;
    Detail::SharedCount* pn = nullptr;
};

template <typename T, typename U>
bool operator==(const TSharedPtr<T>& a, const TSharedPtr<U>& b) noexcept {
    return a.get() == b.get();
}
template <typename T, typename U>
bool operator!=(const TSharedPtr<T>& a, const TSharedPtr<U>& b) noexcept {
    return a.get() != b.get();
}
template <typename T>
bool operator==(const TSharedPtr<T>& a, std::nullptr_t) noexcept {
    return a.get() == nullptr;
}
template <typename T>
bool operator!=(const TSharedPtr<T>& a, std::nullptr_t) noexcept {
    return a.get() != nullptr;
}

template <typename T, typename U>
TSharedPtr<T> staticPointerCast(const TSharedPtr<U>& r) noexcept {
    return TSharedPtr<T>(r, static_cast<T*>(r.get()));
}
// Empty when the object is not a T.
template <typename T, typename U>
TSharedPtr<T> dynamicPointerCast(const TSharedPtr<U>& r) noexcept {
    T* p = dynamic_cast<T*>(r.get());
    return p != nullptr ? TSharedPtr<T>(r, p) : TSharedPtr<T>();
}

}  // namespace Memory
}  // namespace Talvo
