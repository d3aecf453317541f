#pragma once
#include <cstdint>

#include "anim/anim_format.h"
#include "anim/anim_layer.h"
#include "anim/anim_request.h"
#include "core/math/matrix.h"

struct AnimComponent;
struct AnimController;
class AnimExpressionVM;
struct BlendCurve;
struct Instance;
struct ObjectData;
struct ObjectModel;

// Section flags (16 bits). The low byte is what instance code calls the
// section's activity: 0x01 and 0x02 say it is animating, 0x80 that the root
// turned.
constexpr uint16_t kSectionPoseChanged = 0x01;      // this frame
constexpr uint16_t kSectionPoseChangedLast = 0x02;  // in the last frame
constexpr uint16_t kSectionPoseEvaluated = 0x04;    // cached, see the pose cache
constexpr uint16_t kSectionControllersApplied = 0x08;
constexpr uint16_t kSectionMirrored = 0x10;
constexpr uint16_t kSectionMirrorRequested = 0x20;
constexpr uint16_t kSectionRootMoved = 0x40;
constexpr uint16_t kSectionRootTurned = 0x80;

// Controller flags.
constexpr uint16_t kControllerRelease = 0x8000;  // to the inactive list when its blend ends
constexpr uint16_t kControllerRunning = 0x4000;  // a blend or move runs; its time advances
constexpr uint16_t kControllerFinished = 0x2000;
constexpr uint16_t kControllerKeepX = 0x1000;
constexpr uint16_t kControllerKeepY = 0x0800;
constexpr uint16_t kControllerKeepZ = 0x0400;
constexpr uint16_t kControllerOrderMask = 0x00FF;  // target angles' order: 1 x-y-z, 21 z-y-x

// Play flags: the play stops the section's request queue first.
constexpr uint32_t kPlayStopsQueue = 0x1;

// The motion record a request with a motion vector fills.
struct AnimMotionRecord {
    Matrix matrices[3];
    Quaternion rotation;
    Vector vector;
    int32_t value;
    uint8_t filled;
};

// An animated part of an instance: a range of its model's segments posed
// from one to nine layers, with segment controllers, a queue of animation
// requests and the current anim-graph state (a program of the object's, or
// a built-in state).
struct AnimSection {
    Vector rootMotionTranslation;  // the root's delta of this frame
    Quaternion rootMotionRotation;
    AnimBlendRecord blend;
    AnimMotionRecord motion;
    AnimLayer* layers;
    float* layerWeights;
    const ObjectModel* model;
    Matrix* matrices;  // the instance's segment matrices
    float weightParams[2];
    float lastWeightParams[2];
    float weight;  // 0 skips the pose
    const BoneMask* boneMask;
    uint8_t stateResult;  // 1 once the request queue started an entry
    uint16_t activeControllers;
    uint16_t inactiveControllers;
    uint16_t flags;
    uint8_t layerCount;
    uint8_t layerCapacity;
    uint8_t currentLayer;
    uint8_t entryKind;
    uint8_t blendMode;  // 0 replace, 1 cross-fade by weight, 2 add
    uint8_t enabled;
    AnimRequest requests[kAnimRequestRing];
    Vector motionTargets[2];
    float motionValues[4];  // 0: the distance to travel
    int32_t requestRead;
    int32_t requestWrite;
    int32_t requestMark;
    uint8_t requestQueueActive;
    AnimEventCallback savedCallback;
    void* savedUserData;
    uint8_t requestRestart;
    AnimExpressionVM* vm;
    uint8_t rateRampActive;
    float rateRampFrom;
    float rateRampTo;
    AnimComponent* component;
    uint8_t builtInState;
    int32_t stateIndex;
    int32_t stateId;
    int32_t animId;
    uint8_t mirror;
    // Her lean in the air as the player sets it: its weight and value, and
    // its flags (0x20 the side, 0x10 a positive lean).
    float leanWeight;
    float leanValue;
    uint32_t leanFlags;

    AnimSection();
    ~AnimSection();
    AnimSection(const AnimSection&) = delete;
    AnimSection& operator=(const AnimSection&) = delete;

    // Lifecycle and layers.
    void SetModel(const ObjectModel* newModel);
    void SetLayerCount(int32_t n);
    AnimLayer* AddLayer(int32_t firstSegment, int32_t segmentCount);
    AnimLayer* FindLayerForSegment(int32_t segment);
    void EnsureLayers(int32_t n);
    void SetComponent(AnimComponent* owner) { component = owner; }
    Instance* GetInstance() const;
    const ObjectData* GetObjectData() const;

    // Queries.
    Vector GetMotionTarget(int32_t i) const { return motionTargets[i & 1]; }
    float GetMotionValue(int32_t i) const { return motionValues[i & 3]; }
    float GetEntryLength(const AnimRequest& request) const;
    int32_t GetCurrentState() const { return stateId; }
    int32_t GetAnimId() const { return animId; }
    void SetAnimId(int32_t id) { animId = id; }
    bool IsMirrored() const { return mirror != 0; }
    AnimLayer* CurrentLayer() const;
    float GetCurrentTime() const;
    const AnimData* GetCurrentAnim() const;
    int32_t GetCurrentAnimIndex() const;
    float GetCurrentFrame() const;
    float GetCurrentLength() const;
    bool TestLayerFlags(uint32_t mask) const;

    // Every layer.
    void SetEventTarget(AnimEventCallback callback, void* userData);
    void FreezeLayers();
    void UnfreezeLayers();
    void StopLooping();
    void LoopLayersWhole();
    void SetPlaybackRate(float rate);
    void SetTimeAll(float time);
    void MarkFirstLayer();
    void UnmarkFirstLayer();
    void SetFlag20(bool on);
    void ApplyMirrorRequest();
    void ClearMotionFlags();
    void CancelBlend();
    void SetBlendCurve(const BlendCurve* curve);
    void GetOwnerPosition(Vector* out) const;
    void GetOwnerMatrix(Matrix* out) const;
    AnimExpressionVM* GetExpressionVM();

    // Anim-graph state.
    uint8_t ChangeState(int32_t id, uint8_t mirrorFlag);
    uint8_t EnterState(int32_t id);
    void ExitState();
    void UpdateState();

    // Playing.
    void PlayAnim(const ObjectData* objectData, const AnimEntry* entry, uint32_t playFlags);
    void PlayAnimEntry(const AnimEntry* entry, uint32_t playFlags);
    void PlayAnimEx(const ObjectData* objectData, const int16_t* animList, int32_t startFrame, int32_t blendFrames,
                    int32_t playMode, int32_t kind, const BlendCurve* curve, const BoneMask* mask, bool stopQueue);
    void PlayAnimEx(const ObjectData* objectData, const int16_t* animList, int32_t startFrame, int32_t blendFrames,
                    int32_t playMode, int32_t kind, const BoneMask* mask, bool stopQueue);
    void RestartLayers(const AnimData* anim, int32_t index, const ObjectData* objectData, const uint8_t* events);
    void RestartLayersAt(const AnimData* anim, int32_t index, int32_t startFrame, const ObjectData* objectData,
                         const uint8_t* events);
    void RestartLayersScaled(const AnimData* anim, int32_t index, int32_t startFrame, float blendTime,
                             const ObjectData* objectData, const uint8_t* events);
    void Advance();
    void AdvanceBy(float step);

    // Pose (anim_pose.cpp).
    void BuildPose();
    void EvaluatePose(bool initialise, bool skipMasked);

    // Segment controllers (anim_controller.cpp).
    AnimController* AddController(int32_t segment, int32_t type);
    uint16_t RemoveController(int32_t segment, int32_t type);
    bool HasController(int32_t segment, int32_t type) const;
    bool IsControllerActive(int32_t segment, int32_t type) const;
    bool IsControllerBlending(int32_t segment, int32_t type) const;
    void ActivateController(int32_t segment, int32_t type);
    void DeactivateController(int32_t segment, int32_t type);
    void SetControllerVector(int32_t segment, int32_t type, const Vector& vector);
    void SetControllerCurve(int32_t segment, int32_t type, const BlendCurve* curve);
    void SetControllerUserValue(int32_t segment, int32_t type, uint32_t value);
    void SetControllerCallback(int32_t segment, int32_t type, void* callback, void* data);
    // The controller's mode word; its flags (a running blend, the angle
    // order) stay as they are.
    void SetControllerMode(int32_t segment, int32_t type, uint16_t mode);
    void BlendControllerTo(int32_t segment, int32_t type, const Vector& target, float time);
    void BlendControllerRotation(int32_t segment, int32_t type, const Quaternion& target, float time);
    int32_t BlendController(int32_t segment, int32_t type, float time);
    void GetControllerValue(int32_t segment, int32_t type, Vector* out);
    void GetControllerRotation(AnimController* controller, Quaternion* out);
    void UpdateControllerBlends();
    void ApplyControllersToPose();
    AnimController* FindController(int32_t segment, int32_t type, bool* active) const;

    // Request queue (anim_request.cpp).
    // False when the ring is full and the request was refused.
    bool SubmitRequest(const AnimRequest& request);
    // Every request of the list in order; answers how many were queued.
    int32_t QueueRequestList(const AnimRequestList& list);
    // Ticks the request plays: its row's first animation from the start
    // frame (the request's, else the row's) to its end; 0 for a row the
    // object lacks.
    float GetRequestLength(const AnimRequest& request) const;
    void SubmitPauseRequest();
    void SubmitResumeRequest();
    void StartRequestQueue();
    void StopRequestQueue();
    void StartNextRequest();
    void RewindRequests();
    void SaveRequestMark() { requestMark = requestWrite; }
    void SkipEmptyRequests();
    bool RequestsEmpty() const { return requestRead == requestWrite; }
    int32_t UnreadRequests() const { return (requestWrite - requestRead + kAnimRequestRing) % kAnimRequestRing; }

private:
    void GrowLayers(int32_t n, bool keepContents);
    void ReleaseLayerSnapshots();
};
