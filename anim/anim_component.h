#pragma once
#include <cstdint>

#include "anim/anim_section.h"

struct AnimEntry;
struct Instance;
struct ObjectData;

// An instance's animation object: its sections, allocated as one array.
struct AnimComponent {
    AnimComponent* self;
    AnimSection* sections;
    int32_t count;
    Instance* instance;
    void* spare;

    // Builds count sections for the instance; false when they cannot be
    // allocated (the component then has none).
    bool Init(Instance* owner, int32_t sectionCount);
    // Destroys the sections in reverse order.
    void Destroy();
    void PlayEntryOnSection(const AnimEntry* entry, int32_t section, uint32_t flags);
    void PlayEntryOnSection(const ObjectData* objectData, const AnimEntry* entry, int32_t section, uint32_t flags);
    // Every section's layers drop their animation.
    void ResetLayers();
    // Advances every section by the frame's ticks (or a given step), each
    // with a scratch pose block of 180 records as the pose buffer.
    void AdvanceAll();
    void AdvanceAllBy(float step);
    bool IsPlayingEntry(int32_t row, int32_t section) const;

    // Pose (anim_pose.cpp): every section's pose, then the segment matrices
    // from the root matrix (the matrix before segment matrix 0).
    void EvaluatePoses();
    void BuildMatrices();
    void ApplyRagdollPose();
};
