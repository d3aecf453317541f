#pragma once
#include <cstdint>

// The heads-up display object: its ramps, the two meter sources that
// publish an enemy's meters into game variables for HUD screen 5000, the
// last weapon selection, its overlays and the 32-bit flag word level code
// sets.

// Fills value, maximum, second value and second maximum (preset to 0, 1, 0,
// 1 before the call).
using HudMeterSource = void (*)(float* value, float* maximum, float* second, float* secondMaximum);

constexpr int32_t kHudRampCount = 16;

struct Hud {
    uint16_t rampRequests;  // bit n raises ramp n, a clear bit lowers it
    float ramps[kHudRampCount];
    uint32_t weaponFrame;  // the frame of the last weapon selection
    int8_t weaponSlot;     // its slot
    HudMeterSource bossMeter;
    HudMeterSource secondMeter;
    uint32_t flags;

    // Per frame from the game update: ramps, meters, the fade groups and
    // overlay 5002.
    void Update();
    // A null source sets game variable 138 to 0, which hides the boss meter.
    void SetBossMeterSource(HudMeterSource source);
    HudMeterSource GetBossMeterSource() const { return bossMeter; }
    void SetSecondMeterSource(HudMeterSource source) { secondMeter = source; }
    // A slot with bit 7 set is only recorded.
    void OnWeaponSelected(int8_t slot);
    void ShowAll();
    void ShowWeapon();
    void EnterViewOverlay();
    void LeaveViewOverlay();
    // The overlay arena and the in-game overlay 5000; closing closes every
    // overlay and frees the arena.
    void Open();
    void Close();
    // Draws the overlays unless a menu is open.
    void DrawOverlays();
};
extern Hud g_hud;

