#pragma once
// Services called the two ways they are reached: directly, as the engine
// calls them, or through their slot of the services table from a clang-built
// level-code module running in the interpreter. A test made with a
// SlotCaller runs once per way (as a parameter, or through BothWays) and
// expects the same results, which proves the slot rows: each row's function,
// argument kinds and result kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "core/trace/call_record.h"

#include "tests/world/eventcode/module_test_kit.h"
#include "world/eventcode/event_services.h"
#include "world/eventcode/service_call.h"
#include "world/instance/instance.h"

namespace slotcall {

enum class Path { Native, Module };

inline std::string PathName(const testing::TestParamInfo<Path>& info) {
    return info.param == Path::Native ? "Native" : "LevelCode";
}

struct FreeCopy {
    void operator()(void* p) const { MEM_GetLevelCodeHeap()->Free(p); }
};
inline void* LevelCodeBlock(size_t size) {
    return MEM_GetLevelCodeHeap()->Allocate(uint32_t(size), 0);
}
inline std::vector<std::unique_ptr<void, FreeCopy>>& KeptCopies() {
    static std::vector<std::unique_ptr<void, FreeCopy>> copies;
    return copies;
}

template <class T>
uint32_t Word(T value) {
    if constexpr (std::is_pointer_v<T>)
        return PTR32_Address(value);
    else if constexpr (std::is_same_v<T, float>)
        return moduletest::FloatBits(value);
    else if constexpr (std::is_same_v<T, bool>)
        return value ? 1u : 0u;
    else
        return uint32_t(int32_t(value));
}

class SlotCaller {
public:
    explicit SlotCaller(Path path) : m_path(path) {
        if (path != Path::Module) return;
        m_probes = moduletest::ModuleImage::Relocated("probes");
        m_word = m_probes->Export("CallWord");
        m_wide = m_probes->Export("CallWide");
        m_float = m_probes->Export("CallFloat");
    }

    // Calls the service: directly, or by level code through the slot, whose
    // row must hold it.
    template <class R, class... P, class... A>
    R operator()(int32_t slot, R (*function)(P...), A... arguments) {
        static_assert(sizeof...(P) == sizeof...(A) && sizeof...(P) <= 6);
        if (m_path == Path::Native) return function(P(arguments)...);
        const EventServiceRow& row = EVENT_GetServiceRows()[slot];
        EXPECT_EQ(row.function, reinterpret_cast<void*>(function)) << "slot " << slot;
        uint32_t words[6] = {};
        int i = 0;
        ((words[i++] = Word<P>(P(arguments))), ...);
        const uint32_t through = row.result == 'f' ? m_float : row.result == 'l' ? m_wide : m_word;
        const GuestResult r = moduletest::Call(through, {PTR32_Address(&g_eventServicesTable), uint32_t(slot), words[0],
                                                         words[1], words[2], words[3], words[4], words[5]});
        return Result<R>(r);
    }

    // Calls a service its row binds through argument checks: natively the
    // row's own function (the checking form of `function`, of the same
    // signature), so both ways meet the checks.
    template <class R, class... P, class... A>
    R Checked(int32_t slot, R (*function)(P...), A... arguments) {
        auto bound = reinterpret_cast<R (*)(P...)>(EVENT_GetServiceRows()[slot].function);
        EXPECT_NE(reinterpret_cast<void*>(bound), reinterpret_cast<void*>(function))
            << "slot " << slot << " binds its service without checks";
        return (*this)(slot, bound, arguments...);
    }

    Path path() const { return m_path; }

private:
    // As compiled C reads the result: AL for a bool, EDX:EAX for 64 bits,
    // the x87 top for a float (which the probe doubled).
    template <class R>
    static R Result(const GuestResult& r) {
        if constexpr (std::is_void_v<R>)
            return;
        else if constexpr (std::is_pointer_v<R>)
            return reinterpret_cast<R>(uintptr_t(r.eax));
        else if constexpr (std::is_same_v<R, bool>)
            return (r.eax & 0xFF) != 0;
        else if constexpr (std::is_same_v<R, float>)
            return float(r.st0 / 2.0);
        else if constexpr (sizeof(R) == 8)
            return R(uint64_t(r.edx) << 32 | r.eax);
        else
            return R(r.eax);
    }

    Path m_path;
    std::unique_ptr<moduletest::ModuleImage> m_probes;
    uint32_t m_word = 0, m_wide = 0, m_float = 0;
};

// Runs a test body natively and then from level code, each with a fresh
// caller; the body sets up its own state first.
template <class Body>
void BothWays(Body&& body) {
    for (Path path : {Path::Native, Path::Module}) {
        SCOPED_TRACE(path == Path::Native ? "called natively" : "called from level code");
        SlotCaller caller(path);
        body(caller);
    }
}

// Level code's records and texts lie in the memory the game gave it: a
// test copies what it hands a service into level code's heap. The copies
// live until the program ends.
template <class T>
T* InGameMemory(const T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    T* copy = static_cast<T*>(LevelCodeBlock(sizeof(T)));
    memcpy(static_cast<void*>(copy), &value, sizeof(T));
    KeptCopies().emplace_back(copy);
    return copy;
}
inline char* InGameMemory(const char* text) {
    if (!text) return nullptr;
    const size_t size = strlen(text) + 1;
    char* copy = static_cast<char*>(LevelCodeBlock(size));
    memcpy(copy, text, size);
    KeptCopies().emplace_back(copy);
    return copy;
}

inline const int32_t* InGameMemory(const std::vector<int32_t>& words) {
    int32_t* copy = static_cast<int32_t*>(LevelCodeBlock(words.size() * sizeof(int32_t)));
    memcpy(copy, words.data(), words.size() * sizeof(int32_t));
    KeptCopies().emplace_back(copy);
    return copy;
}

// A copy of an instance record outside every pool: its pointers look right,
// but services must refuse it. One copy is kept; the next call replaces it.
inline Instance* CopyOf(const Instance* instance) {
    static Instance s_copy;
    memcpy(static_cast<void*>(&s_copy), instance, sizeof s_copy);
    return &s_copy;
}

// The calls the neighbours note while it lives, with their arguments.
class NotedCalls {
public:
    NotedCalls() {
        s_noted = &m_calls;
        g_callRecorder = [](const char* line) { s_noted->push_back(line); };
    }
    ~NotedCalls() {
        g_callRecorder = nullptr;
        s_noted = nullptr;
    }
    NotedCalls(const NotedCalls&) = delete;
    NotedCalls& operator=(const NotedCalls&) = delete;

    // The noted lines that begin with one of the prefixes, in order.
    std::vector<std::string> Of(std::initializer_list<std::string> prefixes) const {
        std::vector<std::string> out;
        for (const std::string& call : m_calls)
            if (std::any_of(prefixes.begin(), prefixes.end(),
                            [&](const std::string& p) { return call.compare(0, p.size(), p) == 0; }))
                out.push_back(call);
        return out;
    }
    void Clear() { m_calls.clear(); }

private:
    static inline std::vector<std::string>* s_noted;
    std::vector<std::string> m_calls;
};

}  // namespace slotcall
