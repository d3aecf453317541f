#pragma once
#include <cstdint>

// Shared trivial functions that stand as default entries in tables of
// functions and as compiled-out hooks. Each is a template over its
// parameters so that one name fills a slot of any signature:
//     void (*hook)(int, const Vector&) = UTIL_DoNothing;

template <class... Args>
void UTIL_DoNothing(Args...) {
}

template <class... Args>
bool UTIL_ReturnFalse(Args...) {
    return false;
}

// Concrete forms for tables that hold addresses (the level services):
// distinct functions, never folded together.
void UTIL_DoNothing();
bool UTIL_ReturnFalse();
int32_t UTIL_ReturnZero();

template <class... Args>
bool UTIL_ReturnTrue(Args...) {
    return true;
}

template <class... Args>
int32_t PC_ReturnOne(Args...) {
    return 1;
}

template <class T, class... Args>
T* PC_ReturnSelf(T* self, Args...) {
    return self;
}

template <class M>
struct UtilMemberTraits;
template <class C, class V>
struct UtilMemberTraits<V C::*> {
    using Class = C;
    using Value = V;
};

// One-member accessors: read or write one 32-bit member, named by the class
// that uses them, e.g. UTIL_GetMember<&Light::flags>.
template <auto Member>
typename UtilMemberTraits<decltype(Member)>::Value UTIL_GetMember(
    const typename UtilMemberTraits<decltype(Member)>::Class* object) {
    static_assert(sizeof(typename UtilMemberTraits<decltype(Member)>::Value) == 4);
    return object->*Member;
}

template <auto Member>
void UTIL_SetMember(typename UtilMemberTraits<decltype(Member)>::Class* object,
                    typename UtilMemberTraits<decltype(Member)>::Value value) {
    static_assert(sizeof(typename UtilMemberTraits<decltype(Member)>::Value) == 4);
    object->*Member = value;
}

// Formats a message into 256 bytes (longer text is cut) and ends the program
// through the fatal-error path.
[[noreturn]] void DEBUG_FatalError(const char* format, ...) __attribute__((format(printf, 1, 2)));
