#pragma once
#include <cstdint>

#include "core/math/matrix.h"
#include "core/math/vector.h"

struct HandleSlot;
class HandleOwner;
struct Instance;

// Small routines of the player code that others call too.

// Spawns `count` electric arcs at a segment of an instance (mode 0 or 1; any
// other mode spawns nothing). Answers the last spawn's result: `count` when
// nothing was spawned, 0 without segment matrices.
int32_t PLAYER_SpawnArcs(Instance* instance, int32_t segment, int32_t count, int32_t mode);

// A probe in a frame (the caller's matrix: rows 1 and 2 its axes, row 3 its
// origin) at the tuning's height A − B, from 60 units along +y back along −y
// to the tuning's distance; true when it hits.
bool PLAYER_ProbeForwardAtHeight(const Matrix& frame);

// The launch curve a dismount builds: three points, four values and a
// frame; it owns the elements of its list.
class LaunchCurve {
public:
    LaunchCurve(const Vector& start, const Vector& middle, const Vector& end, int32_t a, int32_t b, int32_t c,
                int32_t d, const Matrix& matrix);
    virtual ~LaunchCurve();
    LaunchCurve(const LaunchCurve&) = delete;
    LaunchCurve& operator=(const LaunchCurve&) = delete;

    // The owned elements (global allocator blocks).
    int32_t count = 0;
    bool owned = true;
    void** elements = nullptr;
    Vector start;
    int64_t clearedWords[2] = {0, 0};
    Vector middle, end;
    int32_t values[4];
    Matrix matrix;
};

// A reference counted in the shared handle table.
struct HandleRef {
    HandleSlot* slot = nullptr;
    // Drops the old slot's count (the slot goes free at 0) and takes one on
    // the object's (made when it has none); null leaves the reference null.
    // The object already held changes nothing.
    void Assign(HandleOwner* object);
};

// Clears the checkpoint word the player's init copies from her data.
void PLAYER_ClearCheckpointWord();

// The hand her held item is in: 0 none, 1 and 2 the hand segments her
// tuning names first and second. 0 without her record. It is also the lead
// side of her blend records.
int32_t PLAYER_GetHeldItemHand();
void PLAYER_SetHeldItemHand(int32_t hand);
// Starts the keyed event a blend record names: keyed events do not exist
// yet, so nothing starts.
void PLAYER_StartKeyedEvent(int32_t number);
