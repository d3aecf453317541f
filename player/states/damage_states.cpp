#include "player/states/damage_states.h"

#include <algorithm>

#include "anim/anim_component.h"
#include "anim/anim_section.h"
#include "audio/sound_groups.h"
#include "core/fade_channels.h"
#include "core/loop/game_frame.h"
#include "platform/host/host.h"
#include "core/memory/ptr32.h"
#include "player/motion/motion.h"
#include "player/player.h"
#include "player/player_anim.h"
#include "player/player_damage.h"
#include "player/player_machine.h"
#include "player/player_object.h"
#include "player/player_probes.h"
#include "player/player_tuning.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"

namespace {

constexpr uint32_t kDeathMoveFlags = 0x10408;
constexpr uint32_t kDeathDone = 0x80000;
constexpr float kDeathCountdown = 1800.0f;
constexpr int32_t kDefaultFade = 90;
constexpr float kDrownedCountdown = 210.0f;
constexpr float kRagdollCountdown = 90.0f;
constexpr float kDrownedGravity = -0.0572443f;
constexpr int32_t kDrownedAnim = 193;
constexpr int32_t kOverlaySection = 2;
constexpr uint32_t kOverlayBit = 0x40000000u;

constexpr TuningField<Ptr32<PlayerProxyShape>> kDeathShape{2552};
constexpr TuningField<int16_t> kDeathAnimState{2556};

float FrameTime() {
    return g_gameTracker.timeMult;
}

// Frames n of an encoded kind.
int32_t EncodedFrames(int32_t kind) {
    return (uint32_t(kind) >> 16) & 0xfff;
}

}  // namespace

PlayerDeathTiming PLAYER_DeathTiming(int32_t kind) {
    if (kind < 0) {
        const int32_t n = EncodedFrames(kind);
        if (uint32_t(kind) & kOverlayBit) return {float(n), n};
        return {kDeathCountdown, kDefaultFade};
    }
    if (kind == kDeathKindDrowned) return {kDrownedCountdown, int32_t(kDrownedCountdown)};
    if (kind == kDeathKindRagdoll) return {kRagdollCountdown, kDefaultFade};
    return {kDeathCountdown, kDefaultFade};
}

void PLAYER_DeathFinished() {
    PLAYER_Kill();
}

bool PLAYER_EndPlayOnDeath() {
    GameTracker& t = g_gameTracker;
    if (!(g_playerGlobalFlags & kDeathDone) || t.exitRequest != EXIT_NONE) return false;
    g_playerGlobalFlags &= ~kDeathDone;
    HOST_DebugOutput("Player death finished: restart at checkpoint\n");
    GAMELOOP_EndPlay(EXIT_RESTART_FROM_SAVE);
    return true;
}

void PlayerStateDeath::Enter(StateContext*, const StateMessage& message) {
    PlayerData& d = owner->data;
    Instance* player = owner->instance;
    const int32_t kind = int32_t(intptr_t(message.data));
    gPlayerMoveFlags |= kDeathMoveFlags;
    if (const PlayerProxyShape* shape = g_playerTuningBlock.Get(kDeathShape).Get())
        PLAYER_SetCollisionProxyShape(shape);
    SOUND_MuteListedGroups(1);
    const PlayerDeathTiming timing = PLAYER_DeathTiming(kind);
    d.stateScalar = timing.countdown;
    d.stateFlag = 0;
    AnimComponent* anim = player ? player->anim : nullptr;
    if (kind < 0) {
        // An encoded animation, on the overlay section or blended in on the
        // body's.
        const bool overlay = (uint32_t(kind) & kOverlayBit) != 0;
        const int32_t sectionIndex = overlay ? kOverlaySection : 0;
        const int32_t n = EncodedFrames(kind);
        if (anim && sectionIndex < anim->count && player->object) {
            AnimSection& section = anim->sections[sectionIndex];
            const int16_t list[2] = {int16_t(kind & 0xffff), -1};
            section.PlayAnimEx(player->object, list, 0, overlay ? 0 : std::max(n, 1), 0, 0, nullptr, false);
            section.SetPlaybackRate(1.0f);
            if (overlay) {
                d.stateFlag = 1;
                section.weight = 1.0f;
            }
        }
    } else if (kind == kDeathKindDrowned) {
        gPlayerMotionMode = 3;
        if (player) {
            player->velocity.z = 0.0f;
            player->acceleration.z = 0.0f;
            PLAYER_SetGravity(player, kDrownedGravity);
            PLAYER_PlayAnim(player, kDrownedAnim, -1, -1, -1, 0, 0);
        }
    } else if (kind == kDeathKindRagdoll) {
        // Her body goes limp where she stands.
        if (AnimSection* section = player ? PLAYER_BaseSection(player) : nullptr) section->FreezeLayers();
    } else if (kind != kDeathKindQuiet) {
        if (AnimSection* section = player ? PLAYER_BaseSection(player) : nullptr)
            section->ChangeState(g_playerTuningBlock.Get(kDeathAnimState), 0);
    }
    if (GAMELOOP_IsFadeChannelDone(FADE_BLACK)) GAMELOOP_SetFadeChannel(FADE_BLACK, 100, timing.fadeFrames);
}

void PlayerStateDeath::Process(StateContext*, uintptr_t) {
    PlayerData& d = owner->data;
    if (GAMELOOP_IsFadeChannelDone(FADE_BLACK)) d.stateScalar = 0.0f;
    if (d.stateScalar <= 0.0f) {
        if (!GAMELOOP_IsFadeChannelDone(FADE_BLACK)) return;
        PLAYER_DeathFinished();
    }
    d.stateScalar -= FrameTime();
}

StateMessage* PlayerStateDeath::HandleMessage(StateContext*, StateMessage* message) {
    Instance* player = owner->instance;
    switch (message->code) {
    // No further damage, death or knock-back.
    case 0x1000000:
    case 0x40043:
    case 0x40017:
    case 0x80000053:
    case 0x80000054:
    case 0x80000055:
    case 0x200007:
    case 0x100009:
    case 0x400000:
    case 0x400001:
    case 0x4020000:
    case 0x40041:
        return nullptr;
    case 0x4010403:
    case 0x4010200:
        if (player)
            PLAYER_LaunchWithVelocity(player, kPlayerGravity, player->velocity.x, player->velocity.y,
                                      player->velocity.z);
        gPlayerMotionMode = 10;
        return nullptr;
    case 0x4000001:
        gPlayerMotionMode = 10;
        return nullptr;
    case 0x4010008:
        gPlayerMotionMode = 3;
        if (player) PLAYER_SetGravity(player, 0.0f);
        return nullptr;
    case 0x8000000:
    case 0x8000005:
        PLAYER_DeathFinished();
        return nullptr;
    default:
        return message;
    }
}

void PlayerStateDeath::Exit(StateContext*, const StateMessage&) {
    PlayerData& d = owner->data;
    Instance* player = owner->instance;
    if (d.stateFlag && player && player->anim && kOverlaySection < player->anim->count)
        player->anim->sections[kOverlaySection].weight = 0.0f;
    SOUND_MuteListedGroups(0);
}
