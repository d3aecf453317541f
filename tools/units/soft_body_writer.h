#pragma once
#include <cstdint>
#include <vector>

#include "fx/softbody/soft_body.h"

class SectionBuilder;

// A soft-body definition as the kit writes it: the counts come from the
// tables, except the particle count, so a kit can also write one whose
// anchor table does not match it.
struct KitSoftBody {
    float gravity = 0.0f;
    float drag = 0.0f;
    float swayAmplitude = 0.0f;
    int16_t flags = 0;
    uint16_t rootParticle = 0;
    uint16_t particleCount = 0;
    std::vector<SoftAnchor> anchors;
    std::vector<SoftJointLimit> joints;
    std::vector<SoftDistance> distances;
    std::vector<SoftCapsule> capsules;
    std::vector<SoftPlanePair> planePairs;
    std::vector<SoftVolumePlane> volumePlanes;
    std::vector<SoftSphere> spheres[2];
    std::vector<SoftProbe> probes;
    std::vector<SoftFreeParticle> freeParticles;
};

// Writes the definition and its tables; answers the definition's offset.
uint32_t SOFTKIT_Put(SectionBuilder& b, const KitSoftBody& body);
// A chain of n particles hanging from segment `segment`: particle 0 pinned
// there, each link `length` long (its distance constraint exact), every
// other particle free and integrated.
KitSoftBody SOFTKIT_Chain(int32_t n, uint16_t segment, float length, float gravity);
