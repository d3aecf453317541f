/*
 * Decides what a message {id, word} does to an enemy. ENEMY_DeliverMessage swallows blocked
 * messages and offers the rest to the state machine; what no state takes goes to the record's
 * callback, by default ENEMY_HandleMessage, which looks the id up in a sorted table and runs its
 * action. Actions change the record, request a state row, call an enemy service or pass the
 * message to the behaviour tree. Rows bound to a payload type get it read and aligned first, while
 * other actions receive the raw word. The dialogue comes last, whether or not a state took the
 * message.
 */
#include "ai/enemy/enemy_messages.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <type_traits>

#include "ai/behaviour/behaviour_tree.h"
#include "ai/enemy/boss_types.h"
#include "ai/enemy/carried_objects.h"
#include "ai/enemy/collision_proxy.h"
#include "ai/enemy/death_ragdoll.h"
#include "ai/enemy/enemy_alerts.h"
#include "ai/enemy/enemy_hits.h"
#include "ai/enemy/enemy_record.h"
#include "ai/enemy/enemy_services.h"
#include "ai/enemy/enemy_vocals.h"
#include "ai/enemy/stations.h"
#include "ai/enemy/tuning_chain.h"
#include "ai/enemy/type_variants.h"
#include "ai/enemy/enemy_data_format.h"
#include "ai/jobs/ai_scheduler.h"
#include "ai/states/services/voice_death.h"
#include "ai/states/follow_module.h"
#include "audio/dialogue/dialogue_manager.h"
#include "physics/collision_geometry.h"
#include "physics/collision_items.h"
#include "physics/contact.h"
#include "ui/hud/hud.h"
#include "world/eventcode/event_module.h"
#include "world/eventcode/event_services.h"
#include "world/eventcode/service_arguments.h"
#include "world/game_tracker.h"
#include "world/instance/instance_anim.h"
#include "world/instance/instance_messages.h"
#include "world/instance/instance_motion.h"
#include "world/messages/message_guard.h"
#include "world/messages/message_payloads.h"

InstanceRef BossReference{nullptr, 0};

namespace {

// Record flags the table sets and clears.
constexpr uint32_t kEnemyPaused = 0x1;
constexpr uint32_t kEnemyStationsOff = 0x10;
constexpr uint32_t kEnemyMarked20 = 0x20;
constexpr uint32_t kEnemyScriptAnim = 0x100;
constexpr uint32_t kEnemyScripted = 0x200;
constexpr uint32_t kEnemyHitImmune = 0x800;
constexpr uint32_t kEnemyMarked1000 = 0x1000;
constexpr uint32_t kEnemyHidesHeldWhenScripted = 0x200000;
constexpr uint32_t kEnemyNoHitReactions = 0x400000;

// This bit belongs to the instance's flags, unlike the constants above, which are bits of the
// record's flags.
constexpr uint32_t kInstanceParked = 0x20000;
constexpr int32_t kRequestSignalKind = 18;

// The tree's node reached by 0x200000C and 0x200000D: the root's child of
// this node type.
constexpr int16_t kNodeTypeScripted = 44;

// Payload words carry addresses in 32 bits, so the word is widened to pointer size before the
// cast. Nothing is checked here.
const void* Pointer(uint32_t word) {
    return reinterpret_cast<const void*>(uintptr_t(word));
}

void ToTree(Instance* instance, EnemyRecord* r, uint32_t id, uint32_t word) {
    r->tree.DispatchMessage(instance, id, Pointer(word));
}

void ToActivePath(Instance* instance, EnemyRecord* r, uint32_t id, uint32_t word) {
    r->tree.DispatchToActivePath(instance, id, Pointer(word));
}

void SetFlag(EnemyRecord* r, uint32_t flag, bool on) {
    if (on)
        r->flags |= flag;
    else
        r->flags &= ~flag;
}

// With null data the state gets no parameters at all and kind is ignored.
void Request(Instance* instance, EnemyRecord* r, int32_t row, void* data, int32_t kind) {
    const StateParams params{data, kind};
    r->stateMachine.RequestPrimary(instance, row, data ? &params : nullptr);
}

// ---------------------------------------------------------------------------
// Actions of the table. Each takes the record it needs already checked.

void PlayAnimation(Instance* instance, EnemyRecord* r, uint32_t, const AnimRequestRecord& m) {
    Instance* owner = ENEMY_MessageInstance(m.other.Raw());
    // Under script control the animation is played directly on the instance, and only when the
    // owner is a live one. Otherwise it goes through the state machine, which is asked even when
    // the owner is null.
    if (r->flags & kEnemyScripted) {
        if (owner) INSTANCE_PlayAnimOfOther(instance, owner, m.row, m.startFrame, m.blendFrames, m.mode);
        return;
    }
    PlayAnimRequest request;
    ENEMY_BuildPlayAnimRequest(&request, owner, m.row, m.startFrame, m.blendFrames, m.mode);
    Request(instance, r, kStateRowPlayAnim, &request, kRequestPlayAnim);
    r->flags |= kEnemyScriptAnim;
}

// Only x, y and z are taken from the payload; the fourth component is forced to 0, whatever the
// sender left there.
void SetPosition(Instance* instance, EnemyRecord*, uint32_t, const Vector& v) {
    INSTANCE_SetPosition(instance, Vector(v.x, v.y, v.z, 0.0f));
}

void SetRotation(Instance* instance, EnemyRecord*, uint32_t, const Vector& v) {
    INSTANCE_SetRotation(instance, Vector(v.x, v.y, v.z, 0.0f));
}

// Takes away the movement jobs only and leaves perception's targets alone, unlike Wake with a word
// of 0, which removes the sensing jobs and forgets the targets.
void Pause(Instance* instance, EnemyRecord* r, uint32_t, uint32_t word) {
    SetFlag(r, kEnemyPaused, word != 0);
    if (word) {
        ENEMY_RemoveMovementJobs(instance);
        ENEMY_SetCollisionProxyPassive(instance);
    } else {
        ENEMY_RegisterJobs(instance);
        ENEMY_ResumeCollisionProxy(instance);
    }
}

void Hide(Instance* instance, EnemyRecord*, uint32_t, uint32_t word) {
    if (word)
        ENEMY_Hide(instance);
    else
        ENEMY_Unhide(instance);
}

void Kill(Instance* instance, EnemyRecord*, uint32_t, uint32_t) {
    ENEMY_RequestDeath(instance, nullptr, false);
}

void Wake(Instance* instance, EnemyRecord* r, uint32_t, uint32_t word) {
    if (word) {
        // The clocks are reset before the jobs are registered again, so no job starts on times
        // from before the sleep.
        ENEMY_ResetClocks(instance);
        ENEMY_RegisterJobs(instance);
        ENEMY_ResumeCollisionProxy(instance);
        ENEMY_RestoreGeometryCollision(instance);
    } else {
        ENEMY_RemoveSensingJobs(instance);
        r->perception.ClearTargets();
        ENEMY_SetCollisionProxyPassive(instance);
        ENEMY_DisableGeometryCollision(instance);
    }
}

// Level code lowers health by a whole amount; death waits for the next
// damage, which finds health at 0 or below.
void LowerHealth(Instance*, EnemyRecord* r, uint32_t, uint32_t word) {
    // The word is unsigned, so this can only lower health: 25 takes 100.0 to 75.0, while
    // 0xFFFFFFFF takes off about 4.29 billion rather than adding 1.
    r->health -= float(word);
}

// The releases work on members of the record, so they must come before the call that removes the
// enemy.
void RemoveWithCarried(Instance* instance, EnemyRecord* r, uint32_t, uint32_t) {
    ENEMY_ReleaseCarriedObject(&r->carry[0], true);
    ENEMY_ReleaseCarriedObject(&r->carry[1], true);
    ENEMY_ReleaseItem(&r->item, true);
    ENEMY_RemovePermanently(instance);
}

// Entering requests the play-anim row without parameters and clears the mark an earlier
// PlayAnimation left; from then on PlayAnimation bypasses the states. The held-objects flag is
// tested both on entering and on leaving, so it has to stay the same in between for hidden objects
// to be shown again.
void ScriptControl(Instance* instance, EnemyRecord* r, uint32_t, uint32_t word) {
    if (word) {
        r->flags |= kEnemyScripted;
        ENEMY_RemoveMovementJobs(instance);
        Request(instance, r, kStateRowPlayAnim, nullptr, 0);
        r->flags &= ~kEnemyScriptAnim;
        ENEMY_SetCollisionProxyPassive(instance);
        if (r->flags & kEnemyHidesHeldWhenScripted) ENEMY_HideHeldObjects(instance);
    } else {
        r->flags &= ~kEnemyScripted;
        ENEMY_RegisterJobs(instance);
        ENEMY_ResumeCollisionProxy(instance);
        if (r->flags & kEnemyHidesHeldWhenScripted) ENEMY_ShowHeldObjects(instance);
    }
}

// Only a word of exactly 1 hides; 0, 2 or anything else shows.
void HeldObjects(Instance* instance, EnemyRecord*, uint32_t, uint32_t word) {
    if (word == 1)
        ENEMY_HideHeldObjects(instance);
    else
        ENEMY_ShowHeldObjects(instance);
}

void Ignore(Instance*, EnemyRecord*, uint32_t, uint32_t) {}

// Only the record the game fills is read: level code may post this id with
// any word.
void StoreImpulse(Instance* instance, EnemyRecord* r, uint32_t, uint32_t word) {
    const MessageScratch* scratch = MSG_ScratchOf(word);
    if (!scratch) return;
    const MessageScratch& m = *scratch;
    constexpr float kBlastRadius = 400.0f;
    if (ENEMY_GetDeathRagdoll(instance)) {
        // Kind 10 is a directed push along vecA. Every other kind is a blast around the point,
        // where only the length of vecA counts: (3, 4, 0) gives a strength of 5 and its direction
        // is dropped. The branch below for a later ragdoll makes the same choice.
        if (m.kind == 10)
            ENEMY_PushRagdoll(instance, m.point, m.vecA);
        else
            ENEMY_BlastRagdoll(instance, m.point, m.vecA.Length(), kBlastRadius);
        return;
    }
    // Without a death ragdoll the push is kept for the one it may get this
    // frame.
    if (m.kind == 10)
        r->ragdoll.AddImpulse(m.point, m.vecA);
    else
        r->ragdoll.AddHitPoint(m.point, kBlastRadius, m.vecA.Length());
}

void Mark20(Instance*, EnemyRecord* r, uint32_t, uint32_t) {
    r->flags |= kEnemyMarked20;
}

void NoteHeard(Instance* instance, EnemyRecord* r, uint32_t, const InstanceWordMessage& m) {
    (void)instance;
    if (Instance* heard = ENEMY_MessageInstance(m.instance.Raw()))
        r->perception.NoteTarget(heard, heard->position, heard->position, true);
}

void BindWave(Instance* instance, EnemyRecord* r, uint32_t, const WaveBindingMessage& m) {
    r->waveBound = AI_Clock;
    r->markerList = m.waveId;
    r->waveBinding[0] = m.first;
    r->waveBinding[1] = m.second;
    // A wave without points leaves the current station as it was.
    if (ENEMY_GetWavePointCount(instance) >= 1) r->stations.SetCurrent(0);
}

// The word must name the live player instance; any other instance is ignored rather than noted.
void NotePlayer(Instance*, EnemyRecord* r, uint32_t, uint32_t word) {
    Instance* player = g_gameTracker.playerInstance.Get();
    if (player && ENEMY_MessageInstance(word) == player)
        r->perception.NoteTarget(player, player->position, player->position, true);
}

// Serves both circle rows of the table. The id is not looked at, so the two codes differ only in
// the values their payloads carry.
void ZoneCircle(Instance*, EnemyRecord* r, uint32_t, const ZoneCircleMessage& m) {
    r->tactical.AddZoneCircle(m.markerId, m.unitId, m.inner, m.second);
}

void ZoneClear(Instance*, EnemyRecord* r, uint32_t, uint32_t) {
    r->tactical.ClearZone();
}

void ForgetTargets(Instance*, EnemyRecord* r, uint32_t, uint32_t) {
    r->perception.ClearTargets();
}

void ZoneHalfPlane(Instance* instance, EnemyRecord* r, uint32_t, const ZoneMarkerMessage& m) {
    r->tactical.SetZoneHalfPlane(instance, m.markerId, m.unitId);
}

void ZoneBox(Instance*, EnemyRecord* r, uint32_t, const ZoneBoxMessage& m) {
    // The sizes are narrowed to 16 bits, so they must lie between -32768 and 32767.
    r->tactical.AddZoneBox(m.markerId, m.unitId, int16_t(m.sizes[0]), int16_t(m.sizes[1]), int16_t(m.sizes[2]),
                           int16_t(m.sizes[3]));
}

void NoStations(Instance*, EnemyRecord* r, uint32_t, uint32_t word) {
    SetFlag(r, kEnemyStationsOff, word != 0);
}

// Turning off works only for the enemy that holds the meter. If A had it and B took it over, a
// late 0 sent to A leaves B's meter in place. Words other than 0 and 1 do nothing.
void BossMeter(Instance* instance, uint32_t word) {
    if (word == 1) {
        INSTANCE_RefSet(&BossReference, instance);
        g_hud.SetBossMeterSource(ENEMY_BossMeterFor(instance));
    } else if (word == 0 && INSTANCE_RefGet(&BossReference) == instance) {
        BossReference = InstanceRef{nullptr, 0};
        g_hud.SetBossMeterSource(nullptr);
    }
}

void Boss(Instance* instance, EnemyRecord*, uint32_t, uint32_t word) {
    BossMeter(instance, word);
}

// Without the tracker's bit any word, even 1, takes the source away from the HUD, whichever enemy
// it came from; BossReference keeps its value.
void BossIfAllowed(Instance* instance, EnemyRecord*, uint32_t, uint32_t word) {
    if (g_gameTracker.debugFlags2 & kTrackerBossMeterAllowed)
        BossMeter(instance, word);
    else
        g_hud.SetBossMeterSource(nullptr);
}

// Only 1 sets the flag and every other word clears it, whereas NoStations sets its flag for any
// word but 0.
void HitImmune(Instance*, EnemyRecord* r, uint32_t, uint32_t word) {
    SetFlag(r, kEnemyHitImmune, word == 1);
}

void Mark1000(Instance*, EnemyRecord* r, uint32_t, uint32_t word) {
    SetFlag(r, kEnemyMarked1000, word == 1);
}

void ToScriptedNode(Instance* instance, EnemyRecord* r, uint32_t id, uint32_t word) {
    NodeTypePath path;
    path.Push(kNodeTypeScripted);
    r->tree.SendToNodeByTypePath(path, instance, id, Pointer(word));
}

void DieHeld(Instance* instance, EnemyRecord* r, uint32_t, uint32_t) {
    Request(instance, r, kStateRowDieHeld, nullptr, 0);
}

void SoundForced(Instance* instance, EnemyRecord*, uint32_t, uint32_t word) {
    ENEMY_PlayVoice(instance, int32_t(word), true);
}

void SoundIfQuiet(Instance* instance, EnemyRecord*, uint32_t, uint32_t word) {
    ENEMY_PlayVoice(instance, int32_t(word), false);
}

void AddStation(Instance*, EnemyRecord* r, uint32_t, const StationSpecMessage& m) {
    r->stations.AddFromMarkers(StationMarkerSpec{m.markerId, m.unitId, m.secondMarker, m.secondUnit, m.duration,
                                                 m.animation, m.animationMode});
}

// The list is emptied and the current station set to -1 before the tree is told, so nodes that
// look at the stations while handling the message already find them gone.
void ClearStations(Instance* instance, EnemyRecord* r, uint32_t id, uint32_t word) {
    r->stations.count = 0;
    r->stations.SetCurrent(-1);
    ToActivePath(instance, r, id, word);
}

void StationMode(Instance*, EnemyRecord* r, uint32_t, uint32_t word) {
    r->stations.mode = int32_t(word);
}

void CurrentStation(Instance* instance, EnemyRecord* r, uint32_t id, uint32_t word) {
    r->stations.SetCurrent(int32_t(word));
    ToActivePath(instance, r, id, word);
}

void AttributeSet(Instance* instance, EnemyRecord* r, uint32_t, uint32_t word) {
    ENEMY_SetAttributeSet(&r->chain, instance, int32_t(word), false);
}

// Health is written directly, without the damage path. The channel flag must be set before the
// request, so that it is already in force when the row is asked for.
void Removed(Instance* instance, EnemyRecord* r, uint32_t, uint32_t) {
    r->health = 0.0f;
    r->stateMachine.channels[0].flags |= kChannelAcceptAny;
    Request(instance, r, kStateRowRemoved, nullptr, 0);
}

void HoldFor(Instance*, EnemyRecord* r, uint32_t, uint32_t word) {
    r->tactical.SetHoldUntil(AI_Clock, int32_t(word));
}

// Membership changes before the tree hears of it, so a node handling the message reads the new
// value. LeaveWave keeps the same order.
void JoinWave(Instance* instance, EnemyRecord* r, uint32_t id, uint32_t word) {
    r->waveMember = 1;
    ToTree(instance, r, id, word);
}

void LeaveWave(Instance* instance, EnemyRecord* r, uint32_t id, uint32_t word) {
    r->waveMember = 0;
    ToTree(instance, r, id, word);
}

// Keeps the low 16 bits as a signed number: 0xFFFF becomes -1 and 0x10005 becomes 5.
void AssignObject(Instance*, EnemyRecord* r, uint32_t, uint32_t word) {
    r->assignedObject = int16_t(word & 0xFFFF);
}

void ProjectileNear(Instance* instance, EnemyRecord*, uint32_t, const ProjectileWarning& m) {
    ENEMY_OnProjectileNear(instance, ENEMY_MessageInstance(m.projectile.Raw()), ENEMY_MessageInstance(m.launcher.Raw()),
                           int32_t(m.bits));
}

void AllyAttacked(Instance* instance, EnemyRecord*, uint32_t, const InstancePairMessage& m) {
    ENEMY_OnAllyAttacked(instance, ENEMY_MessageInstance(m.first.Raw()), ENEMY_MessageInstance(m.second.Raw()));
}

void AttackAnnounced(Instance* instance, EnemyRecord*, uint32_t, const AttackAnnouncement& m) {
    ENEMY_ReactToAttack(instance, m.kind, ENEMY_MessageInstance(m.attacker.Raw()));
}

void Relocate(Instance*, EnemyRecord* r, uint32_t, const Vector& offset) {
    ENEMY_Relocate(r, Vector(offset.x, offset.y, offset.z, 0.0f));
}

// A null record still launches: the enemy drops where it stands.
void KnockBack(Instance* instance, EnemyRecord* r, uint32_t id, uint32_t word) {
    // Hit immunity and the follow module's hold are already tested in ENEMY_IsMessageBlocked, so
    // only the reaction flag is left to check.
    if (r->flags & kEnemyNoHitReactions) return;
    ENEMY_Launch(instance, MSG_Read<kMsgKnockBack>(id, word));
}

void Grabbed(Instance* instance, EnemyRecord* r, uint32_t id, const InstancePairMessage& m) {
    ENEMY_OnGrabbed(instance, ENEMY_MessageInstance(m.first.Raw()), ENEMY_MessageInstance(m.second.Raw()));
    const EnemyData* data = ENEMY_GetData(instance);
    // Object type 10 also lets its tree hear the grab. The tree gets the address of the record as
    // read here, which may be an aligned copy, not the original word.
    if (data && data->objectType == 10) r->tree.DispatchMessage(instance, id, &m);
}

void Noise(Instance* instance, EnemyRecord*, uint32_t, const NoiseMessage& m) {
    ENEMY_OnNoise(instance, reinterpret_cast<const uint8_t*>(&m));
}

// With a signal record that asks for it, a push is signalled rather than
// taken; otherwise it launches as a knock-back does.
void Pushed(Instance* instance, EnemyRecord* r, uint32_t id, uint32_t word) {
    const ReactionPayload* record = MSG_Read<kMsgPushed>(id, word);
    const uint8_t* signal = ENEMY_FindTuning(r->chain.current, 188);
    // Byte 16 of the signal record is the switch. When it is set, the push ends here: no launch
    // and no type-8 trigger. A source that is missing or dead still gives a signal, but with an
    // empty reference and nothing noted in perception.
    if (signal && signal[16]) {
        Instance* source = record ? ENEMY_MessageInstance(record->source.Raw()) : nullptr;
        if (source) r->perception.NoteTarget(source, source->position, source->position, true);
        SignalRequest request{signal, {nullptr, 0}, 4};
        if (source) INSTANCE_RefSet(&request.about, source);
        Request(instance, r, kStateRowSignal, &request, kRequestSignalKind);
        return;
    }
    // ENEMY_IsMessageBlocked does not cover pushes, so the two tests it makes for a knock-back are
    // made here. A null record is passed on as it is, as in KnockBack.
    if (!(r->flags & kEnemyHitImmune) && !(r->follow.flags & kFollowType8)) ENEMY_Launch(instance, record);
    const EnemyData* data = ENEMY_GetData(instance);
    // The trigger is called even when immunity or the follow module held back the launch. Its id
    // comes from the enemy's intro block; 0 or less means there is none.
    if (data && data->objectType == 8)
        if (const EnemyType8Data* d = ENEMY_GetType8Data(&r->variant); d && d->triggers[2] > 0)
            EVENT_CallUnitTrigger(instance->unitId, d->triggers[2]);
}

// Contact records come from the physics step alone: their points hold
// the step's own pointers, which level code has no means to give.
void Contact(Instance* instance, EnemyRecord*, uint32_t id, uint32_t word) {
    if (EVENT_InLevelCodeService()) return;
    const ContactMessage* m = MSG_Read<kMsgProxyContacts>(id, word);
    if (!m || m->count <= 0 || !m->points) return;
    const auto* points = static_cast<const ContactPoint*>(Pointer(m->points));
    // The owners are taken from the first point alone and stand for the whole contact, while the
    // handlers below receive all the points. A geometry without owner data gives a null instance.
    const auto* first = points[0].firstGeometry ? static_cast<const GeomOwner*>(PHYS_GetGeomData(points[0].firstGeometry))
                                                : nullptr;
    const auto* second = points[0].secondGeometry
                             ? static_cast<const GeomOwner*>(PHYS_GetGeomData(points[0].secondGeometry))
                             : nullptr;
    Instance* a = first ? first->instance.Get() : nullptr;
    Instance* b = second ? second->instance.Get() : nullptr;
    // A carried child touching its carrier is no contact of theirs.
    if (a && b && (a->parent == b || b->parent == a)) return;
    // The physics step has already handed the contact to a character
    // proxy's listener.
    for (const bool firstSide : {true, false}) {
        // The enemy may be on either side of the contact, and firstSide tells the handlers which
        // one it is. Damage and impact are both tried, and neither result stops the other.
        if ((firstSide ? a : b) != instance) continue;
        ENEMY_OnContactDamage(instance, points, m->count, firstSide);
        ENEMY_OnContactImpact(instance, points, m->count, firstSide);
    }
}

// The flag only switches off the reaction; the hit itself is still handed on in full.
void Hit(Instance* instance, EnemyRecord* r, uint32_t, const HitPayload& hit) {
    ENEMY_OnHit(instance, &hit, !(r->flags & kEnemyNoHitReactions));
}

// The amount is the payload's whole value; a damage of 0 still kills an
// enemy whose health is already gone.
void Damage(Instance* instance, EnemyRecord*, uint32_t, uint32_t word) {
    ENEMY_ApplyDamage(instance, nullptr, float(word), 0);
}

// ---------------------------------------------------------------------------
// The table: one row per code of the catalogue, and its action. A row's
// action with a record acts only when the record is there.

using Action = void (*)(Instance* instance, EnemyRecord* r, uint32_t id, uint32_t word);

struct MessageRow {
    uint32_t id;
    Action action;
};

// Adapts an action that takes a typed record to the plain Action signature. The record type is
// deduced from the catalogue's reader without calling it. A null record drops the message without
// running the action, so F can take its record by reference.
template <auto entry, auto F>
void WithRecord(Instance* instance, EnemyRecord* r, uint32_t id, uint32_t word) {
    using Record = std::remove_cvref_t<decltype(*MSG_Read<entry>(id, word))>;
    if (const Record* record = ENEMY_AlignedRecord<Record>(MSG_Read<entry>(id, word))) F(instance, r, id, *record);
}

// A row whose action takes the catalogue's record of the code.
template <auto entry, auto F>
constexpr MessageRow Row() {
    return MessageRow{entry.code, &WithRecord<entry, F>};
}
// A row whose action takes the word (a value, or a record it reads itself).
constexpr MessageRow Row(uint32_t id, Action action) {
    return MessageRow{id, action};
}

// To handle a new code, add a row at the place its id sorts to. An id without a row does nothing
// in ENEMY_HandleMessage. Where the tree should act, the row names ToTree, since nothing is
// forwarded by default.
constexpr MessageRow kMessageTable[] = {
    Row<kMsgAnimRequest, PlayAnimation>(),
    Row<kMsgSetPosition, SetPosition>(),
    Row<kMsgSetRotation, SetRotation>(),
    Row(kMsgScriptControl, Pause),
    Row(kMsgEnemyHide, Hide),
    Row(kMsgKill, Kill),
    Row(kMsgWoken, Wake),
    Row(kMsgEnemyLowerHealth, LowerHealth),
    Row(kMsgGoToMarkerWalk, ToTree),
    Row(kMsgGoToMarkerRun, ToTree),
    Row(kMsgRemoveWithCarried, RemoveWithCarried),
    Row(kMsgScriptControlB, ScriptControl),
    Row(kMsgRestoreState, Ignore),
    Row<kMsgWorldShift, Relocate>(),
    Row(kMsgKnockBack, KnockBack),
    Row(kMsgPhysicsImpulse, StoreImpulse),
    Row(kMsgType10Throw, ToTree),
    Row(kMsgLetGo, ToTree),
    Row(kMsgWeaponDry, Mark20),
    Row<kMsgProjWarning, ProjectileNear>(),
    Row<kMsgPairOffer, Grabbed>(),
    Row(kMsgProxyContacts, Contact),
    Row<kMsgHit, Hit>(),
    Row<kMsgNoise, Noise>(),
    Row<kMsgNoteHeard, NoteHeard>(),
    Row<kMsgWaveBinding, BindWave>(),
    Row(kMsgTargetPlayer, NotePlayer),
    Row<kMsgZoneCircle, ZoneCircle>(),
    Row(kMsgZoneClear, ZoneClear),
    Row(kMsgForgetTargets, ForgetTargets),
    Row(kMsgTreeOrderA, ToTree),
    Row(kMsgTreeOrderB, ToTree),
    Row<kMsgZoneHalfPlane, ZoneHalfPlane>(),
    Row<kMsgZoneCircleOuter, ZoneCircle>(),
    Row<kMsgZoneBox, ZoneBox>(),
    Row(kMsgChargeTrigger, ToTree),
    Row<kMsgAllyAttacked, AllyAttacked>(),
    Row(kMsgEnemyNoStations, NoStations),
    Row(kMsgPushed, Pushed),
    Row<kMsgPartnerAsks, AttackAnnounced>(),
    Row(kMsgEnemyTouch, ToTree),
    Row(kMsgBossMeter, Boss),
    Row(kMsgHitImmune, HitImmune),
    Row(kMsgMark1000, Mark1000),
    Row(kMsgRouteAdd, ToScriptedNode),
    Row(kMsgRouteClear, ToScriptedNode),
    Row(kMsgDieHeld, DieHeld),
    Row(kMsgVoiceForced, SoundForced),
    Row<kMsgAddStation, AddStation>(),
    Row(kMsgClearStations, ClearStations),
    Row(kMsgStationMode, StationMode),
    Row(kMsgCurrentStation, CurrentStation),
    Row(kMsgAttributeSet, AttributeSet),
    Row(kMsgEnemyRemoved, Removed),
    Row(kMsgWeaponTargetHit, ToTree),
    Row(kMsgVoiceIfQuiet, SoundIfQuiet),
    Row(kMsgHoldFor, HoldFor),
    Row(kMsgJoinWave, JoinWave),
    Row(kMsgLeaveWave, LeaveWave),
    Row(kMsgAssignObject, AssignObject),
    Row(kMsgReticle, BossIfAllowed),
    Row(kMsgHeldObjects, HeldObjects),
    Row(kMsgEnemyDamage, Damage),
    Row(kMsgAnimEnd, ToTree),
    Row(kMsgAnimLooped, ToTree),
};

constexpr bool TableIsOrdered() {
    // Comparing with >= rejects a repeated id as well as a wrong order; FindRow could reach just
    // one of two equal rows.
    for (size_t i = 1; i < sizeof kMessageTable / sizeof kMessageTable[0]; ++i)
        if (kMessageTable[i - 1].id >= kMessageTable[i].id) return false;
    for (const MessageRow& row : kMessageTable)
        if (!row.action || !row.id) return false;
    return true;
}
static_assert(TableIsOrdered(), "one row per id, in rising order, each with its action");

// Finds the first row whose id is not below the one sought. With ids 5, 8, 12 and 8 sought, mid 1
// gives hi = 1, then mid 0 gives lo = 1, which matches. With 9 sought, lo ends at 2, where 12
// differs, so the answer is null.
const MessageRow* FindRow(uint32_t id) {
    size_t lo = 0, hi = sizeof kMessageTable / sizeof kMessageTable[0];
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (kMessageTable[mid].id < id)
            lo = mid + 1;
        else
            hi = mid;
    }
    // An id above the last row leaves lo at the table's size, so the bound has to be tested before
    // the row is read.
    return lo < sizeof kMessageTable / sizeof kMessageTable[0] && kMessageTable[lo].id == id ? &kMessageTable[lo]
                                                                                               : nullptr;
}

}  // namespace

const void* ENEMY_MessageRecord(uint32_t word, size_t size, size_t alignment, uint32_t id) {
    if (!word) return nullptr;
    // Outside level code the word is used as it stands, so engine senders must pass a valid
    // address.
    if (!MSG_FromLevelCode()) return Pointer(word);
    uint32_t back;
    // The guard takes the word by address and may point it at an aligned copy, so the pointer is
    // made from word only after the call. Size and alignment travel as 16 bits, which limits a
    // record to 65535 bytes.
    if (!MSG_CheckOutsideData("an enemy's record", id, MSGDATA_RECORD, uint16_t(size), uint16_t(alignment), &word, &back,
                              "Enemy message"))
        return nullptr;
    return Pointer(word);
}

Instance* ENEMY_MessageInstance(uint32_t word) {
    Instance* instance = INSTANCE_Validate(Pointer(word));
    // Validation comes first because object and flags are read through its result. Callers must
    // expect null, also for an instance that exists but is flagged dead.
    return instance && instance->object && !(instance->flags & INSTANCE_FLAG_DEAD) ? instance : nullptr;
}

bool ENEMY_IsMessageBlocked(Instance* instance, const uint32_t message[2]) {
    if (instance->flags & (INSTANCE_FLAG_DEAD | kInstanceParked)) return true;
    const EnemyRecord* r = ENEMY_GetRecord(instance);
    // Without a record there is nothing to be immune, so only a dead or parked instance counts as
    // blocked.
    if (!r) return false;
    if (message[0] == kMsgKnockBack) return (r->flags & kEnemyHitImmune) || (r->follow.flags & kFollowType8);
    // A running countdown stops hits only; a knock-back still passes while it lasts.
    if (message[0] == kMsgHit) return (r->flags & kEnemyHitImmune) || r->tactical.countdown > 0.0f;
    return false;
}

bool ENEMY_DeliverMessage(Instance* instance, const uint32_t message[2]) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return false;
    // A swallowed message answers true and reaches neither the states nor the callback nor the
    // dialogue.
    if (ENEMY_IsMessageBlocked(instance, message)) return true;
    if (!r->stateMachine.DispatchMessage(instance, message)) {
        // The callback's requests release the tree's leaf rather than
        // continue it; the hold the states may have set comes back after.
        const bool held = (r->tree.flags & kBTStateHold) != 0;
        // The hold is remembered and lifted just around the callback. Leaving it lifted would lose
        // a hold that a state set while it was offered this same message.
        r->tree.SetMessageHold(false);
        if (r->messageCallback) r->messageCallback(instance, message);
        r->tree.SetMessageHold(held);
    }
    const EnemyData* data = ENEMY_GetData(instance);
    // The dialogue's answer is the result even when a state or the callback has acted, so false
    // does not mean that the message was ignored.
    if (data && data->speakerData) return g_dialogueManager.HandleMessage(instance, message[0], int32_t(message[1]));
    return false;
}

// Makes no blocking test of its own: a caller that comes here without ENEMY_DeliverMessage reaches
// immune and dead enemies too. The answer is 1 in every case, even for a null message or an
// instance without a record.
uint64_t ENEMY_HandleMessage(Instance* instance, const void* message) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    const auto* m = static_cast<const uint32_t*>(message);
    if (!r || !m) return 1;
    if (const MessageRow* row = FindRow(m[0])) row->action(instance, r, m[0], m[1]);
    return 1;
}

// Replaces whatever callback the record had, so an object type with its own must install it after
// this call.
void ENEMY_SetDefaultMessageHandler(EnemyRecord* record) {
    record->messageCallback = ENEMY_HandleMessage;
}
