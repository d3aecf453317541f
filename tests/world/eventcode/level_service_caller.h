#pragma once
// Service calls made natively or from a compiled level-code module through
// the services table. A test written once against a caller and run both ways
// (LevelServiceTest::BothWays) shows that level code gets the same results
// as the engine, which proves each slot row it reaches: its binding, its
// argument kinds and its result kind.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <type_traits>

#include "tests/world/eventcode/module_test_kit.h"
#include "world/eventcode/event_services.h"
#include "world/eventcode/service_call.h"

namespace moduletest {

class ServiceCaller {
public:
    explicit ServiceCaller(bool fromLevelCode) {
        if (!fromLevelCode) return;
        m_module = ModuleImage::Relocated("probes");
        m_word = m_module->Export("CallWord");
        m_wide = m_module->Export("CallWide");
        m_float = m_module->Export("CallFloat");
    }

    bool FromLevelCode() const { return m_module != nullptr; }

    // The service of the slot with these arguments: called directly, or by
    // level code through the slot (whose row must be bound to the service).
    template <class R, class... P, class... A>
    R Call(int32_t slot, R (*service)(P...), A... arguments) {
        static_assert(sizeof...(P) == sizeof...(A) && sizeof...(P) <= 6);
        if (!m_module) return service(static_cast<P>(arguments)...);
        const EventServiceRow& row = EVENT_GetServiceRows()[slot];
        EXPECT_EQ(row.function, reinterpret_cast<void*>(service)) << "slot " << slot << " is bound elsewhere";
        uint32_t words[6] = {};
        int i = 0;
        ((words[i++] = Word<P>(static_cast<P>(arguments))), ...);
        const uint32_t through = row.result == 'f' ? m_float : row.result == 'l' ? m_wide : m_word;
        const GuestResult r = moduletest::Call(through, {PTR32_Address(&g_eventServicesTable), uint32_t(slot), words[0],
                                                         words[1], words[2], words[3], words[4], words[5]});
        return Result<R>(r);
    }

private:
    template <class T>
    static uint32_t Word(T value) {
        if constexpr (std::is_pointer_v<T>)
            return PTR32_Address(value);
        else if constexpr (std::is_same_v<T, bool>)
            return value ? 1u : 0u;
        else if constexpr (std::is_same_v<T, float>)
            return FloatBits(value);
        else if constexpr (std::is_signed_v<T>)
            return uint32_t(int32_t(value));
        else
            return uint32_t(value);
    }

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

    std::unique_ptr<ModuleImage> m_module;
    uint32_t m_word = 0, m_wide = 0, m_float = 0;
};

// Runs a test body natively and then from level code, each with a fresh
// caller; the body sets up its own state first.
template <class Body>
void BothWays(Body&& body) {
    for (bool fromLevelCode : {false, true}) {
        SCOPED_TRACE(fromLevelCode ? "called from level code" : "called natively");
        ServiceCaller caller(fromLevelCode);
        body(caller);
    }
}

}  // namespace moduletest
