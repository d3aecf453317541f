#pragma once
// Calls from level code into native services: each slot row names its
// service's argument and result kinds, and an invoker made from the
// service's own signature reads the cdecl arguments from the guest stack,
// calls the service and hands the result back the way the caller expects it
// (EAX, EDX:EAX, or the x87 stack for floats).
#include <bit>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "core/memory/ptr32.h"
#include "platform/guest/guest.h"

struct EventServiceRow {
    int32_t slot;
    const char* name;
    const char* arguments;  // kinds: i 32-bit, h 16-bit, c 8-bit, b bool, f float, p pointer
    char result;            // the same, or v none, l 64 bits
    void (*invoke)(const EventServiceRow& row, GuestCpu& cpu);
    void* function;  // the native service, null when not built
};

template <class T>
constexpr char SERVICE_KindOf() {
    using U = std::remove_cv_t<std::remove_reference_t<T>>;
    if constexpr (std::is_reference_v<T> || std::is_pointer_v<U>) return 'p';
    else if constexpr (std::is_void_v<U>) return 'v';
    else if constexpr (std::is_same_v<U, bool>) return 'b';
    else if constexpr (std::is_same_v<U, float>) return 'f';
    else if constexpr (std::is_integral_v<U> || std::is_enum_v<U>) {
        static_assert(sizeof(U) <= 8);
        return sizeof(U) == 8 ? 'l' : sizeof(U) == 4 ? 'i' : sizeof(U) == 2 ? 'h' : 'c';
    } else {
        static_assert(sizeof(U) == 0, "a service takes and answers only words, floats and pointers");
        return '?';
    }
}

template <class F>
struct ServiceSignature;
template <class R, class... A>
struct ServiceSignature<R (*)(A...)> {
    static constexpr char result = SERVICE_KindOf<R>();
    static constexpr char arguments[sizeof...(A) + 1] = {SERVICE_KindOf<A>()..., '\0'};
};

// True when a row's kinds are those of its function (checked at compile time).
template <class F>
constexpr bool SERVICE_KindsMatch(const char* arguments, char result) {
    using S = ServiceSignature<F>;
    if (S::result != result && !(S::result == 'l' && result == 'l')) return false;
    for (int i = 0;; ++i) {
        if (S::arguments[i] != arguments[i]) return false;
        if (!arguments[i]) return true;
    }
}

// A 32-bit word of the guest stack as a parameter of the native service.
template <class T>
T SERVICE_FromGuest(uint32_t word) {
    if constexpr (std::is_reference_v<T>)
        return *reinterpret_cast<std::remove_reference_t<T>*>(uintptr_t(word));
    else if constexpr (std::is_pointer_v<T>)
        return reinterpret_cast<T>(uintptr_t(word));
    else if constexpr (std::is_same_v<T, bool>)
        return word != 0;
    else if constexpr (std::is_same_v<T, float>)
        return std::bit_cast<float>(word);
    else
        return static_cast<T>(word);
}

// Level code's records as the native service may take them. 32-bit code
// aligns records to 4 bytes; a vector or a matrix handed at an address its
// host type cannot take is copied to an aligned place on the guest stack
// (memory level code may use, so the service's checks pass it as they
// would the original) and copied back after the call. A null reference and
// a misaligned record outside level code's memory become an address that
// lies in no memory level code may use, which the service's checks refuse.
class ServiceArguments {
public:
    explicit ServiceArguments(GuestCpu& cpu) : m_cpu(cpu), m_mark(GUEST_StackMark(cpu)) {}
    ~ServiceArguments();
    ServiceArguments(const ServiceArguments&) = delete;
    ServiceArguments& operator=(const ServiceArguments&) = delete;

    template <class A>
    uint32_t Place(uint32_t word) {
        if constexpr (std::is_pointer_v<A> || std::is_reference_v<A>) {
            using Pointee = std::remove_pointer_t<std::remove_reference_t<A>>;
            if constexpr (std::is_reference_v<A>)
                if (word == 0) return kNoRecord;
            if constexpr (!std::is_void_v<Pointee>) {
                if constexpr (alignof(Pointee) > 4)
                    if (word % alignof(Pointee) != 0)
                        return Realign(word, sizeof(Pointee), alignof(Pointee), !std::is_const_v<Pointee>);
            }
        }
        return word;
    }

private:
    static constexpr uint32_t kNoRecord = 0x10;  // below 64 KB: never level code's
    static constexpr int kMaxCopies = 8;
    struct Copy {
        uint32_t from, to, size;
        bool back;
    };
    uint32_t Realign(uint32_t word, uint32_t size, uint32_t alignment, bool writable);

    GuestCpu& m_cpu;
    uint32_t m_mark;
    Copy m_copies[kMaxCopies];
    int m_count = 0;
};

template <class R>
void SERVICE_ToGuest(GuestCpu& cpu, R value) {
    if constexpr (std::is_pointer_v<R>)
        GUEST_SetResult(cpu, PTR32_Address(value));
    else if constexpr (std::is_same_v<R, bool>)
        GUEST_SetResult(cpu, value ? 1u : 0u);
    else if constexpr (std::is_same_v<R, float>)
        GUEST_SetFloatResult(cpu, value);
    else if constexpr (sizeof(R) == 8)
        GUEST_SetResult64(cpu, uint64_t(value));
    else if constexpr (std::is_enum_v<R>)
        GUEST_SetResult(cpu, uint32_t(std::underlying_type_t<R>(value)));
    else if constexpr (std::is_signed_v<R>)
        GUEST_SetResult(cpu, uint32_t(int32_t(value)));
    else
        GUEST_SetResult(cpu, uint32_t(value));
}

template <class F>
struct ServiceInvoker;
template <class R, class... A>
struct ServiceInvoker<R (*)(A...)> {
    static void Invoke(const EventServiceRow& row, GuestCpu& cpu) {
        Call(reinterpret_cast<R (*)(A...)>(row.function), cpu, std::index_sequence_for<A...>{});
    }
    template <size_t... I>
    static void Call(R (*f)(A...), GuestCpu& cpu, std::index_sequence<I...>) {
        const uint32_t words[sizeof...(A) + 1] = {GUEST_Argument(cpu, int(I))...};
        if constexpr (std::is_void_v<R>) {
            ServiceArguments placed(cpu);
            f(SERVICE_FromGuest<A>(placed.Place<A>(words[I]))...);
        } else {
            R result;
            {
                ServiceArguments placed(cpu);
                result = f(SERVICE_FromGuest<A>(placed.Place<A>(words[I]))...);
            }
            SERVICE_ToGuest<R>(cpu, result);
        }
    }
};

// A member function as a service: its object comes first.
template <auto M>
struct MemberService;
template <class C, class R, class... A, R (C::*M)(A...)>
struct MemberService<M> {
    static R Call(C* self, A... a) { return (self->*M)(a...); }
};

// Every row of the table, slot 0 to 451.
const EventServiceRow* EVENT_GetServiceRows();
// For tests: the row of a slot may be pointed at another function of the same
// signature; answers the previous function.
void* EVENT_SetServiceFunction(int32_t slot, void* function);
