#pragma once
// Services called the way level code calls them: through their slots of the
// services table, from a module compiled for 32-bit Windows and run in the
// interpreter.
#include <initializer_list>
#include <memory>

#include "tests/world/eventcode/module_test_kit.h"
#include "world/eventcode/event_services.h"

namespace moduletest {

class SlotCaller {
public:
    SlotCaller() : m_probes(ModuleImage::Relocated("probes")), m_callWord(m_probes->Export("CallWord")) {}

    // Calls slot with up to six 32-bit words; answers EAX.
    uint32_t operator()(int32_t slot, std::initializer_list<uint32_t> words) const {
        uint32_t a[8] = {PTR32_Address(&g_eventServicesTable), uint32_t(slot)};
        int n = 2;
        for (uint32_t w : words) a[n++] = w;
        while (n < 8) a[n++] = 0;
        return GUEST_Call(m_callWord, a, 8).eax;
    }

private:
    std::unique_ptr<ModuleImage> m_probes;
    uint32_t m_callWord;
};

inline uint32_t Word(const void* address) {
    return PTR32_Address(address);
}

}  // namespace moduletest
