#pragma once
// The controlled slide down a steep slope: the speed grows toward a limit,
// she faces downhill or uphill through four facing variants of the blend,
// may aim while sliding and jumps off with action 131. Lost contact ends in
// the fall, flat ground in ground movement.
#include <cstdint>

#include "core/math/vector.h"
#include "player/states/player_state.h"

struct Instance;
struct PlayerProxyShape;

// The facing variant by the angle (degrees) from downhill to her heading,
// and the heading handed to the blend's turn.
struct PlayerSlideFacing {
    int32_t variant;
    float heading;
};
PlayerSlideFacing PLAYER_SlideFacing(float downhill, float angleDegrees);

// The downhill direction on a surface of normal n: along the surface for a
// steep one; her back turned flat for a nearly level one.
Vector PLAYER_SlideDownhill(const Vector& n, const Instance* player);

// On every new ground contact: the speed she keeps from her velocity or her
// own displacement, then the speed that grows toward the limit.
void PLAYER_UpdateSlideContact(Instance* player);
void PLAYER_UpdateSlideSpeed(Instance* player);
// Tilts her collision proxy onto the surface.
void PLAYER_TiltProxyToSurface(const PlayerProxyShape* shape, float normalZ);

class PlayerStateSlide : public PlayerLocalState {  // local 3
public:
    using PlayerLocalState::PlayerLocalState;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Process(StateContext* context, uintptr_t word) override;
    void Enter(StateContext* context, const StateMessage& message) override;
    void Exit(StateContext* context, const StateMessage& message) override;
};
