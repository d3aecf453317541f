#pragma once
#include <cstdint>
#include <vector>

#include "ai/nav/nav_mesh.h"

// Turning a corridor of polygons into the straight segments an enemy walks:
// portals narrowed by the radius, extra portals at sharp corners, string
// pulling in angle space, links as segments of their own. All local.

// A step of a corridor (stored goal first): code bits 0-3 how the way towards
// the start leaves the polygon (0 edge, 1 link, 2 this is the start), bits
// 4-11 the edge or link index.
struct NavCorridorEntry {
    NavPolygon* polygon;
    uint32_t code;
};
constexpr uint32_t kNavStepEdge = 0;
constexpr uint32_t kNavStepLink = 1;
constexpr uint32_t kNavStepStart = 2;

enum NavPortalKind : int32_t { kPortalEdge = 0, kPortalStart = 1, kPortalGoal = 2, kPortalDeparture = 3, kPortalArrival = 4 };

struct NavPortal {
    Vector first, second;  // seen from the start side, second lies counter-clockwise of first
    Vector adjustedFirst, adjustedSecond;
    int32_t kind;
    int32_t linkKind;
};

struct NavPathPoint {
    Vector point;
    int32_t portal;
    int32_t kind;
    uint16_t linkKind;
};

std::vector<NavPortal> NAV_BuildPortals(const Vector& start, const Vector& goal,
                                        const std::vector<NavCorridorEntry>& corridor, float radius,
                                        const uint8_t* base);
void NAV_AddCornerPortals(std::vector<NavPortal>* portals, float radius);
std::vector<NavPathPoint> NAV_PullString(const std::vector<NavPortal>& portals);
// Empty when the corridor gives no points.
std::vector<NavPathSegment> NAV_BuildPathSegments(const Vector& start, const Vector& goal,
                                                  const std::vector<NavCorridorEntry>& corridor, float radius,
                                                  const uint8_t* base);
