#pragma once
// Heads-up fade group records in a general game data record in static
// memory (below 4 GB, as the record's address slots need). Install puts the
// groups in the record, makes it the game's and runs HUD_InitFadeGroups.
#include <cstdint>
#include <initializer_list>

#include "core/memory/ptr32.h"
#include "core/util/little_endian.h"
#include "tests/world/progress/general_data_fixture.h"
#include "ui/hud/fade_groups.h"

struct FadeGroupFixture {
    static constexpr int32_t kMaxGroups = 32;

    GeneralDataFixture general;
    HudFadeGroup groups[kMaxGroups];
    Ptr32<HudFadeGroup> pointers[kMaxGroups];
    int32_t count;

    // A group record: id, fade-in end, hold end and total in seconds, and its
    // two sounds.
    static HudFadeGroup Group(uint8_t id, float fadeIn, float hold, float total, int32_t triggerSound = 0,
                              int32_t fadeOutSound = 0) {
        HudFadeGroup g{};
        g.id = id;
        g.fadeInEnd = fadeIn;
        g.holdEnd = hold;
        g.total = total;
        g.triggerSound = triggerSound;
        g.fadeOutSound = fadeOutSound;
        return g;
    }

    void Install(std::initializer_list<HudFadeGroup> list) {
        general.Install();
        GENERAL_SetSourceFile(nullptr);
        count = 0;
        for (const HudFadeGroup& g : list) {
            groups[count] = g;
            pointers[count] = &groups[count];
            ++count;
        }
        LE_Put32(general.record, kGeneralFadeGroupCountOffset, uint32_t(count));
        general.PutPointer(kGeneralFadeGroupsOffset, pointers);
        HUD_InitFadeGroups();
    }

    // The first record of the id, or null.
    HudFadeGroup* Find(int32_t id) {
        for (int32_t n = 0; n < count; ++n)
            if (groups[n].id == id) return &groups[n];
        return nullptr;
    }
    // Whether the group's fade-in has just been (re)started: its timer is 0.
    bool Started(int32_t id) {
        const HudFadeGroup* g = Find(id);
        return g && g->timer == 0.0f;
    }
};
