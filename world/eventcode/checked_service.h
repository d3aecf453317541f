#pragma once
// A native service bound to level code through checks of its arguments:
// each argument has a check type, and the service runs only when every check
// accepts; otherwise it answers its zero (or does nothing). The checks warn
// through service_arguments.h, naming the row's service.
#include <algorithm>
#include <cstddef>
#include <type_traits>

#include "camera/camera.h"
#include "world/eventcode/service_arguments.h"

struct AttackWave;
struct MarkupLink;
struct ObjectData;
struct StreamUnitData;

// A service's name as a template argument.
template <size_t N>
struct EVENT_ServiceName {
    char text[N];
    constexpr EVENT_ServiceName(const char (&name)[N]) { std::copy_n(name, N, text); }
};

// The checks. `nullPasses` keeps null's meaning for a service that gives null
// one; otherwise null is refused without a warning.
namespace eventarg {

// A word, taken as it is.
struct Word {
    template <class T>
    static bool Accept(T, const char*) {
        return true;
    }
};

// A record of the full-instance pool, at its start.
template <bool nullPasses = false>
struct FullRecord {
    static bool Accept(const Instance* p, const char* service) {
        return p ? EVENT_Instance(const_cast<Instance*>(p), service) != nullptr : nullPasses;
    }
};

// A record of either instance pool, at its start.
template <bool nullPasses = false>
struct AnyRecord {
    static bool Accept(const Instance* p, const char* service) {
        return p ? EVENT_AnyInstance(const_cast<Instance*>(p), service) != nullptr : nullPasses;
    }
};

// Plain data (read, or written as an out-parameter) of the pointee's size,
// or of `size` bytes for untyped pointers.
// A pointer to const is read; any other may be written by the service, so
// it must be memory level code may write (or a loaded unit's record).
template <bool nullPasses = false, size_t size = 0>
struct Data {
    template <class T>
    static bool Accept(T* p, const char* service) {
        static_assert(size != 0 || !std::is_void_v<T>, "an untyped pointer needs a size");
        if (!p) return nullPasses;
        return Check(p, size ? size : SizeOf<T>(), service);
    }
    // A reference parameter: the word is its address, and null is no object.
    template <class T>
    static bool Accept(T& r, const char* service) {
        return Check(&r, sizeof(T), service);
    }

private:
    template <class T>
    static constexpr size_t SizeOf() {
        if constexpr (std::is_void_v<T>) return 0;
        else return sizeof(T);
    }
    template <class T>
    static bool Check(T* p, size_t bytes, const char* service) {
        if constexpr (std::is_const_v<T>) return EVENT_IsReadable(p, bytes, service);
        else return EVENT_IsWritable(const_cast<std::remove_cv_t<T>*>(p), bytes, service);
    }
};

// The game camera: the camera services write the record, so they take no
// other address.
struct GameCamera {
    static bool Accept(const Camera* p, const char* service) {
        if (p == &g_camera) return true;
        EVENT_Warn("%s was handed %p, which is not the game camera; refused", service, static_cast<const void*>(p));
        return false;
    }
};

// A terminated text wholly in level code's memory.
template <bool nullPasses = false>
struct Text {
    static bool Accept(const char* p, const char* service) {
        return p ? EVENT_Text(p, service) != nullptr : nullPasses;
    }
};

// One of the markup manager's links, at its start.
struct Link {
    static bool Accept(const MarkupLink* p, const char* service);
};

// One of the attack waves of a loaded unit, at its start: the services
// follow its members and definition.
struct Wave {
    static bool Accept(const AttackWave* p, const char* service);
};

// The data of a loaded object, at its start.
struct LoadedObject {
    static bool Accept(const ObjectData* p, const char* service);
};

// The data of a loaded unit, at its start: services write through its
// records' pointers.
struct LoadedUnit {
    static bool Accept(const StreamUnitData* p, const char* service);
};

}  // namespace eventarg

template <EVENT_ServiceName name, auto function, class... Checks>
struct EVENT_Checked;

template <EVENT_ServiceName name, class R, class... A, R (*function)(A...), class... Checks>
struct EVENT_Checked<name, function, Checks...> {
    static_assert(sizeof...(A) == sizeof...(Checks), "one check for every argument");
    static R Call(A... arguments) {
        if (!(Checks::Accept(arguments, name.text) && ...)) return R();
        return function(arguments...);
    }
};
