// TFunction0..TFunction3: copyable delegates bound to a free function or to an
// object and one of its member functions. An empty delegate reports itself
// empty; calling it prints a diagnostic and returns a value-initialised result.
#pragma once

#include <cstdio>
#include <cstring>
#include <typeinfo>
#include <type_traits>

#include "base/Infra3/Error.h"

namespace Talvo {
namespace Infra {
namespace Detail {

// Called by operator() in place of a target, with the type tag and the implementation's name for
// the signature.
void reportInvalidFunction(unsigned int type, const char* typeName);

// Has no definition here; pointers to its members serve only to give m_mem a size and alignment.
class FunctionDummyClass;
using FunctionDummyMember = void (FunctionDummyClass::*)();

// Erases the target's type: the constructors store the target as raw data and pick a matching
// static invoker, and operator() goes through that one pointer. Copies are memberwise, so they
// share the bound object.
template <typename R, typename... A>
class TFunctionImpl {
public:
    enum Type : unsigned int { typeEmpty = 0, typeMember = 1, typePointer = 2 };
    using Ptr = R (*)(A...);

    TFunctionImpl() = default;
    // A free function (null stays empty).
    TFunctionImpl(Ptr fn) {  // NOLINT: implicit like a plain function pointer
        if (fn != nullptr) {
            m_type = typePointer;
            m_fn = fn;
            m_invoke = &invokePointer;
        }
    }
    // A member function and the object it is called on.
    template <typename C, typename O>
    TFunctionImpl(R (C::*mem)(A...), O* obj) {
        // Converts to C* before the address becomes void*, because invokeMember casts back to
        // exactly C*. With multiple inheritance the C part may lie at an offset inside O.
        bindMember<C>(mem, static_cast<C*>(obj));
    }
    template <typename C, typename O>
    TFunctionImpl(R (C::*mem)(A...) const, O* obj) {
        bindMember<const C>(mem, static_cast<const C*>(obj));
    }

    bool empty() const { return m_type == typeEmpty; }
    explicit operator bool() const { return !empty(); }
    unsigned int getType() const { return m_type; }
    // Marks the delegate for reuse detection; stored per thread at each call.
    void setReuse(unsigned int mark) { m_reuse = mark; }
    void reset() { *this = TFunctionImpl(); }

    R operator()(A... args) const {
        if ((m_type != typeMember && m_type != typePointer) || m_invoke == nullptr) {
            reportInvalidFunction(m_type, typeid(R(A...)).name());
            if constexpr (std::is_void_v<R>) {
                return;
            } else {
                // R must be value-initialisable, so a reference result does not compile.
                return R{};
            }
        }
        // Set before the invocation so that the mark is already in place while the target runs.
        setCurrentFunctionReuse(m_reuse);
        // The arguments are passed on as lvalues, so by-value parameters are copied again and
        // move-only ones do not compile.
        return m_invoke(*this, args...);
    }

    // The reuse mark takes no part in equality, and two empty delegates are equal.
    bool operator==(const TFunctionImpl& o) const {
        if (m_type != o.m_type) return false;
        switch (m_type) {
            case typePointer:
                return m_fn == o.m_fn;
            case typeMember:
                // m_invoke differs between class and signature types, so the bytes are compared
                // only for the same kind of member pointer.
                return m_obj == o.m_obj && m_invoke == o.m_invoke &&
                       std::memcmp(m_mem, o.m_mem, sizeof m_mem) == 0;
            default:
                return true;
        }
    }
    bool operator!=(const TFunctionImpl& o) const { return !(*this == o); }

private:
    template <typename C, typename M>
    void bindMember(M mem, C* obj) {
        static_assert(sizeof(M) <= sizeof(FunctionDummyMember) * 2, "member pointer too large");
        // A null member or object leaves the delegate empty, as the field defaults set it.
        if (mem == nullptr || obj == nullptr) return;
        m_type = typeMember;
        // Constness is dropped only for storage; for const members C is a const type, so
        // invokeMember restores it.
        m_obj = const_cast<void*>(static_cast<const void*>(obj));
        // operator== compares the whole buffer, so bytes beyond the member pointer must be zero.
        std::memset(m_mem, 0, sizeof m_mem);
        std::memcpy(m_mem, &mem, sizeof mem);
        m_invoke = &invokeMember<C, M>;
    }
    static R invokePointer(const TFunctionImpl& f, A... args) { return f.m_fn(args...); }
    template <typename C, typename M>
    static R invokeMember(const TFunctionImpl& f, A... args) {
        M mem;
        std::memcpy(&mem, f.m_mem, sizeof mem);
        return (static_cast<C*>(f.m_obj)->*mem)(args...);
    }

    unsigned int m_type = typeEmpty;
    unsigned int m_reuse = 0;
    // Not owned: the object must outlive every call through this delegate and its copies.
    void* m_obj = nullptr;
    Ptr m_fn = nullptr;
    alignas(FunctionDummyMember) unsigned char m_mem[sizeof(FunctionDummyMember) * 2] = {};
    R (*m_invoke)(const TFunctionImpl&, A...) = nullptr;
};

}  // namespace Detail

template <typename R>
using TFunction0 = Detail::TFunctionImpl<R>;
template <typename R, typename A1>
using TFunction1 = Detail::TFunctionImpl<R, A1>;
template <typename R, typename A1, typename A2>
using TFunction2 = Detail::TFunctionImpl<R, A1, A2>;
template <typename R, typename A1, typename A2, typename A3>
using TFunction3 = Detail::TFunctionImpl<R, A1, A2, A3>;
template <typename R, typename A1, typename A2, typename A3, typename A4>
using TFunction4 = Detail::TFunctionImpl<R, A1, A2, A3, A4>;
template <typename R, typename A1, typename A2, typename A3, typename A4, typename A5>
using TFunction5 = Detail::TFunctionImpl<R, A1, A2, A3, A4, A5>;

}  // namespace Infra
}  // namespace Talvo
