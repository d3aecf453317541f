#include "tools/demo/demo_strap.h"

#include "fx/softbody/soft_body.h"
#include "tools/anim/anim_writer.h"
#include "tools/units/model_kit.h"
#include "tools/units/soft_body_writer.h"
#include "world/units/object_format.h"

namespace {

// Joint frames of mode 5: the parent's z axis turned onto the link, from
// its lower particle to its upper one, so a link's z points up it as in the
// bind pose.
constexpr uint8_t kLinkFrameMode = 5;
constexpr int16_t kLampPoseAnimId = 1002;

}  // namespace

void DEMO_AddLampStrap(ObjectDesc* lamp) {
    constexpr int32_t n = kDemoStrapLinks + 1;  // particles
    constexpr float length = kDemoStrapLinkLength;
    // The physical flag starts the first soft part at birth; the lamp has no
    // collision, so it gets no body.
    lamp->flags |= kObjectPhysical;
    // Segment 0 is the lamp's own; segment 1 the knot; link k (segment
    // k + 1) starts at the knot or at the end of link k - 1 and runs
    // `length` down.
    lamp->segments = n + 1;
    lamp->segmentRecords.resize(size_t(n + 1));
    for (int32_t s = 1; s <= n; ++s) {
        ObjectDesc::Segment& record = lamp->segmentRecords[size_t(s)];
        record.parent = s - 1;
        if (s == 1)
            for (int i = 0; i < 3; ++i) record.offset[i] = kDemoStrapKnot[i];
        if (s > 2) record.offset[2] = -length;
    }
    const float knotAt[3] = {0, 0, -1.5f}, knotHalf[3] = {2.5f, 2.0f, 1.5f};
    const float linkAt[3] = {0, 0, -length / 2}, linkHalf[3] = {1.5f, 0.6f, length / 2};
    MODELKIT_AddBox(&lamp->drawing, 1, knotAt, knotHalf, 0, 0x80403020);
    for (int16_t s = 2; s <= n; ++s) MODELKIT_AddBox(&lamp->drawing, s, linkAt, linkHalf, 0, 0x80704828);
    // Segments are placed from their bind offsets only by an animation: one
    // still frame holds the pose.
    AnimBlockDesc still;
    still.segments.resize(size_t(n + 1));
    lamp->animations = {{kLampPoseAnimId, ANIMKIT_BuildBlock(still)}};
    AnimEntryDesc row;
    row.anims = {0};
    lamp->animEntries = {ANIMKIT_Entry(row)};

    // The chain: particle 0 pinned at the knot, particle k at the lower end
    // of link k (its anchor names the link's segment, which has the
    // write-back rebuild the link), each pair held at the link's length.
    KitSoftBody body = SOFTKIT_Chain(n, 1, length, kDemoStrapGravity);
    body.drag = kDemoStrapDrag;
    body.swayAmplitude = kDemoStrapSway;
    for (int32_t k = 1; k < n; ++k) {
        SoftAnchor& a = body.anchors[size_t(k)];
        a.segment = uint16_t(k + 1);
        a.offset[2] = -length;
        SoftJointLimit joint{};
        joint.segment = uint16_t(k + 1);
        joint.frameMode = kLinkFrameMode;
        joint.positionParticle = uint16_t(k - 1);
        joint.particles[0] = uint16_t(k);
        joint.particles[1] = uint16_t(k - 1);
        body.joints.push_back(joint);
    }
    lamp->softBodies = {body};
}
