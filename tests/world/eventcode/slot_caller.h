#pragma once
// Services called the two ways they are reached: directly, as the engine
// calls them, or through their slot of the services table from a clang-built
// level-code module running in the interpreter. A table test made with a
// SlotCaller runs once per way and expects the same results, which proves
// the slot rows: each row's function, argument kinds and result kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "core/trace/call_record.h"

#include "tests/world/eventcode/module_test_kit.h"
#include "world/eventcode/event_services.h"
#include "world/eventcode/service_call.h"

namespace slotcall {

enum class Path { Native, Module };

inline std::string PathName(const testing::TestParamInfo<Path>& info) {
    return info.param == Path::Native ? "Native" : "LevelCode";
}

template <class T>
uint32_t Word(T value) {
    if constexpr (std::is_pointer_v<T>) return PTR32_Address(value);
    else if constexpr (std::is_same_v<T, float>) return moduletest::FloatBits(value);
    else if constexpr (std::is_same_v<T, bool>) return value ? 1u : 0u;
    else return uint32_t(int32_t(value));
}

class SlotCaller {
public:
    explicit SlotCaller(Path path) : m_path(path) {
        if (path == Path::Module) m_probes = moduletest::ModuleImage::Relocated("probes");
    }

    // Calls the service, checking first that the slot holds it.
    template <class R, class... P, class... A>
    R operator()(int32_t slot, R (*function)(P...), A... arguments) {
        static_assert(sizeof...(P) == sizeof...(A) && sizeof...(P) <= 6);
        if (m_path == Path::Native) return function(P(arguments)...);
        EXPECT_EQ(EVENT_GetServiceRows()[slot].function, reinterpret_cast<void*>(function)) << "slot " << slot;
        uint32_t words[6] = {};
        int i = 0;
        ((words[i++] = Word<P>(P(arguments))), ...);
        const bool isFloat = std::is_same_v<R, float>;
        const uint32_t through = m_probes->Export(isFloat ? "CallFloat" : "CallWord");
        const GuestResult r =
            moduletest::Call(through, {PTR32_Address(&g_eventServicesTable), uint32_t(slot), words[0], words[1],
                                       words[2], words[3], words[4], words[5]});
        if constexpr (std::is_void_v<R>) return;
        else if constexpr (std::is_same_v<R, float>) return float(r.st0 / 2.0);
        else if constexpr (std::is_same_v<R, bool>) return r.eax != 0;
        else if constexpr (std::is_pointer_v<R>) return reinterpret_cast<R>(uintptr_t(r.eax));
        else return R(r.eax);
    }

    Path path() const { return m_path; }

private:
    Path m_path;
    std::unique_ptr<moduletest::ModuleImage> m_probes;
};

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
