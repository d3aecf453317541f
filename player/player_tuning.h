#pragma once
#include <cstdint>
#include <cstring>

#include "core/memory/ptr32.h"
#include "player/targets/target_config.h"

struct ObjectData;
class SectionBounds;

// The player object's data block: her tuning, read by byte offset. Every
// field the player code reads is named once in the table below with its
// type; the load check covers the highest byte the table names, so a field
// added here is covered without touching the check. Address slots are 32-bit
// (Ptr32) and lie inside the object's file.

// A stick preset, 96 bytes (player/player_stick.h reads it).
struct PlayerStickPreset;
// An idle variation, 36 bytes (player/player_anim.h).
struct IdleVariation;
// A jump kind's launch velocity and its alternate (player/states).
// A markup search rule (player/markup).
struct MarkupRule;
// A collision proxy shape, 32 bytes (player/player_probes.h).
struct PlayerProxyShape;
struct InteractionActionRecord;

// The type of a field and its offset in the block.
template <class T>
struct TuningField {
    uint32_t offset;
};

// X(type, name, offset). Offsets without a fixed home elsewhere lie from
// 3700 on.
#define PLAYER_TUNING_FIELDS(X)                                                                                  \
    X(float, PlayerHeight, 8)              /* her height: the proxy's length, the headroom reach, query 101 */ \
    X(Ptr32<PlayerStickPreset>, StickPresets, 48) /* the array of 96-byte stick presets */                       \
    X(float, RootDriveA, 56)               /* root drive speeds of tuning animations 135 and 73 */               \
    X(float, RootDriveB, 60)                                                                                     \
    X(Ptr32<IdleVariation>, IdleTable, 100) /* idle variations and their count */                               \
    X(int32_t, IdleCount, 104)                                                                                   \
    X(Ptr32<Ptr32<int16_t>>, CostumeTable, 120) /* one animation array per costume */                           \
    X(uint32_t, BlendGraphCell, 124)       /* the blend graph: a cell of the record array's address */           \
    X(int32_t, BlendGraphCount, 128)                                                                             \
    X(uint32_t, ExcludedSegments, 136)     /* the nearest-segment exclusion list and its count byte */           \
    X(uint8_t, ExcludedSegmentCount, 140)                                                                        \
    X(int16_t, SwimSideRate, 360)          /* swim blend rates, percent per frame */                             \
    X(int16_t, SwimForwardRate, 362)                                                                             \
    X(int16_t, SwimTiltRange, 382)         /* degrees */                                                          \
    X(int32_t, BodySegment, 456)           /* segments of her bone controllers and attachment keys */            \
    X(int32_t, UpperSegment, 460)                                                                                \
    X(int32_t, ArcSegmentC, 476)                                                                                 \
    X(int32_t, ArcSegmentD, 492)                                                                                 \
    X(int32_t, Segment500, 500)                                                                                  \
    X(int32_t, Segment504, 504)                                                                                  \
    X(int32_t, Segment512, 512)                                                                                  \
    X(int32_t, Segment516, 516)                                                                                  \
    X(int32_t, Segment520, 520)                                                                                  \
    X(int32_t, Segment524, 524)                                                                                  \
    X(int32_t, Segment528, 528)                                                                                  \
    X(int32_t, ArcSegmentA, 540)                                                                                 \
    X(int32_t, Segment544, 544)                                                                                  \
    X(int32_t, Segment548, 548)                                                                                  \
    X(int32_t, ArcSegmentB, 560)                                                                                 \
    X(int16_t, DefaultTurnRate, 612)       /* 1/4096 turn a frame; also the blend's heading tolerance */        \
    X(int16_t, Costume, 688)               /* also the variant number blend transitions name */                  \
    X(float, SectorWidening, 1420)         /* degrees */                                                          \
    X(float, LeanRate, 1424)               /* smoothing rates per frame: lean, slope, facing offset */           \
    X(float, SlopeRate, 1428)                                                                                    \
    X(float, FacingRate, 1432)                                                                                   \
    X(float, ObstacleAngle1, 1508)         /* degrees: obstacle stances 1 and 3 */                               \
    X(float, ObstacleAngle3, 1512)                                                                               \
    X(float, ReachOutTime, 1520)           /* frames */                                                           \
    X(float, ReachOutDistance, 1536)                                                                             \
    X(int32_t, ObstacleCount, 1568)        /* obstacle records and their address array */                       \
    X(uint32_t, ObstacleTable, 1572)                                                                             \
    X(uint32_t, FrameWindowsA, 1944)       /* four null-terminated frame-window tables */                        \
    X(uint32_t, FrameWindowsB, 1948)                                                                             \
    X(uint32_t, FrameWindowsC, 1952)                                                                             \
    X(uint32_t, FrameWindowsD, 1956)                                                                             \
    X(Ptr32<IdleVariation>, IdleDefault, 3404)                                                                   \
    X(float, IdleRadius, 3408)             /* within it of the camera she takes the default idle */              \
    X(float, MaxHealth, 164)               /* health at full difficulty factor 1 */                              \
    X(float, FallHeightStart, 176)         /* fall damage starts above it */                                     \
    X(float, FallHeightHalf, 180)          /* half the maximum health at it */                                   \
    X(float, FallHeightDeadly, 184)        /* the whole maximum above it */                                      \
    X(int16_t, FullAir, 364)               /* frames */                                                          \
    X(int32_t, HandSegmentA, 480)          /* segments the arcs of a plunge spring from */                       \
    X(int32_t, HandSegmentB, 496)                                                                                \
    X(int32_t, FootSegmentA, 536)                                                                                \
    X(int32_t, FootSegmentB, 556)                                                                                \
    X(float, LedgeDropDepth, 604)                                                                                \
    X(int16_t, ProbeHeightB, 658)          /* a ledge hang: her body this far under her hands; the forward */    \
                                           /* probe runs at A - B */                                             \
    X(int16_t, SlideAngle, 676)            /* degrees */                                                          \
    X(float, BandCentre2, 1352)            /* stick deflection bands 2 to 4: centres and widths */               \
    X(float, BandCentre3, 1356)                                                                                  \
    X(float, BandCentre4, 1360)                                                                                  \
    X(float, BandWidth2, 1368)                                                                                   \
    X(float, BandWidth3, 1372)                                                                                   \
    X(float, BandWidth4, 1376)                                                                                   \
    X(float, WalkSpeed2Low, 1380)          /* walk speeds at the bottom and top of bands 2 to 4 */               \
    X(float, WalkSpeed2High, 1384)                                                                               \
    X(float, WalkSpeed3Low, 1388)                                                                                \
    X(float, WalkSpeed3High, 1392)                                                                               \
    X(float, WalkSpeed4Low, 1396)          /* also the speed of band 1 */                                        \
    X(float, WalkSpeed4High, 1400)                                                                               \
    X(float, BandDelay, 1416)              /* frames before a new stick band holds */                            \
    X(Ptr32<PlayerProxyShape>, GroundShape, 1272) /* proxy shapes: walking, the stances, getting up */           \
    X(Ptr32<PlayerProxyShape>, StanceShape, 1276)                                                                \
    X(Ptr32<PlayerProxyShape>, RiseShape, 1280)                                                                  \
    X(Ptr32<PlayerProxyShape>, TurnShape, 2148) /* the turn-around, the targeted leap, the slide */              \
    X(Ptr32<PlayerProxyShape>, LeapShape, 2632)                                                                  \
    X(Ptr32<PlayerProxyShape>, SlideShape, 672)                                                                  \
    X(Ptr32<PlayerProxyShape>, SwimStrokeShape, 224) /* swimming: stroking (tilted), at rest or plunging, */    \
    X(Ptr32<PlayerProxyShape>, SwimRestShape, 228)   /* climbing out */                                         \
    X(Ptr32<PlayerProxyShape>, SwimExitShape, 232)                                                               \
    X(Ptr32<uint8_t>, MoveProfileAim, 20)  /* movement profiles: the close-aim stance's, the usual one */        \
    X(Ptr32<uint8_t>, MoveProfileUsual, 24)                                                                      \
    X(float, DropDistance, 1524)           /* a drop into a hang behind: farthest edge, cone half-angle (degrees) */ \
    X(float, DropHalfAngle, 1528)                                                                                \
    X(int16_t, DropBeyond, 1904)           /* how far past the edge the drop looks for ground */                 \
    X(float, HangCrouchRoom, 12)           /* the ledge hang: headroom to climb up crouched (standing: +8) */     \
    X(int16_t, HangEndReach, 1884)         /* a path end this near stops the shimmy */                           \
    X(int16_t, HangClimbDelay, 1886)       /* frames a held climb-up key waits */                                \
    X(int16_t, HangLookAhead, 1900)                                                                              \
    X(int16_t, HangSideHeight, 1902)       /* the side probe: height over her body, distance out of the wall */ \
    X(int16_t, HangSideDistance, 1904)                                                                           \
    X(int16_t, HangTurnReachLeft, 1906)    /* corners turning left, right; their angle in degrees */             \
    X(int16_t, HangTurnReachRight, 1908)                                                                         \
    X(int16_t, HangCornerAngle, 1910)                                                                            \
    X(int16_t, HangHeadroom, 1912)         /* the probe above her body */                                        \
    X(int16_t, HangAnimDirectGrab, 1916)   /* hang animations (graph states) */                                  \
    X(int16_t, HangAnimGrab, 1918)                                                                               \
    X(int16_t, HangAnimJumpGrab, 1922)                                                                           \
    X(int16_t, HangAnimLookUp, 1924)                                                                             \
    X(int16_t, HangAnimClimbUp, 1926)                                                                            \
    X(int16_t, HangAnimLookDown, 1928)                                                                           \
    X(int16_t, HangAnimIdle, 1930)                                                                               \
    X(int16_t, HangAnimEdgeEnd, 1932)                                                                            \
    X(int16_t, HangAnimShimmy, 1934)                                                                             \
    X(int16_t, HangAnimCornerA, 1936)                                                                            \
    X(int16_t, HangAnimCornerB, 1938)                                                                            \
    X(int16_t, HangAnimDrop, 2834)                                                                               \
    X(Ptr32<PlayerProxyShape>, HangBracedShape, 1872)                                                            \
    X(Ptr32<PlayerProxyShape>, HangFreeShape, 1876)                                                              \
    X(Ptr32<PlayerProxyShape>, TargetShape, 2624) /* her shape in a flight to a grab */                         \
    X(uint32_t, StanceFlags, 2544)         /* 0x2000000: the stance feeds the stick to its blend */              \
    X(float, RunEffortWindow, 3492)        /* the run's effort tracking, and the armed walk's */                 \
    X(float, RunEffortAmount, 3488)                                                                              \
    X(float, AimEffortWindow, 3500)                                                                              \
    X(float, AimEffortAmount, 3496)                                                                              \
    X(float, EdgeJumpLow, 3596)            /* the stick window of the jump at an edge */                         \
    X(float, EdgeJumpHigh, 3600)                                                                                 \
    X(int16_t, RiseAnimState, 1314)        /* the graph state of getting up without the blend */                 \
    X(int16_t, TurnHoldValue, 2152)        /* the turn-around: held value, turn rate, quarter-turn angle (degrees) */ \
    X(int16_t, TurnAroundRate, 2154)                                                                             \
    X(int16_t, TurnAroundAngle, 2156)                                                                            \
    X(float, LeapDrop, 1072)               /* the targeted leap: aim below the target point, strike frames, speed kept */ \
    X(uint8_t, LeapStrikeAfter, 1076)                                                                            \
    X(uint8_t, LeapStrikeBefore, 1077)                                                                           \
    X(float, LeapSpeedKept, 1080)                                                                                \
    X(float, AimRaiseTargeted, 1136)       /* the aim value gained entering the targeted walk and idle */        \
    X(float, AimRaiseIdle, 1140)                                                                                 \
    X(int16_t, SlideGain, 680)             /* the slide: speed floor and gain a frame, limit, frames of its rate */ \
    X(int16_t, SlideLimit, 682)                                                                                  \
    X(int16_t, SlideRateFrames, 684)                                                                             \
    X(Ptr32<TargetCategoryConfig>, SlideAimConfig, 1220)                                                         \
    X(float, SlideEffort, 3480)                                                                                  \
    X(uint16_t, HitManualTime, 806)        /* frames of the manual target after a confirmed hit */               \
    X(int32_t, ImpactSound, 1104)                                                                                \
    X(float, ToolReach, 2348)              /* the grab tool pulls within it, after the delay */                  \
    X(float, ToolMarkerFirst, 2376)        /* the grab tool's target marker: first delay, then between markers */  \
    X(float, ToolMarkerRepeat, 2380)                                                                             \
    X(float, ToolDelay, 2440)                                                                                    \
    X(int8_t, StickPresetInit, 1600)       /* preset index of the init; 1601 to 1603 those of the states */      \
    X(int8_t, StickPresetStateA, 1601)                                                                           \
    X(int8_t, StickPresetStateB, 1602)                                                                           \
    X(int8_t, StickPresetStateC, 1603)                                                                           \
    X(uint16_t, HitReactionA, 2600)        /* anim-graph states of the hit reactions */                          \
    X(uint16_t, HitReactionB, 2602)                                                                              \
    X(int16_t, ProbeHeightA, 1888)         /* the forward probe's height over her body as she hangs */           \
    X(int16_t, ProbeDistance, 1890)        /* how far back it reaches */                                         \
    X(float, HangDistance, 3076)                                                                                 \
    X(int16_t, ImpactSpeed, 3448)          /* of the reaction her slide deals */                                 \
    X(int16_t, ImpactSpin, 3450)           /* degrees */                                                          \
    X(float, StepReachX, 3564)             /* the step-up probe */                                               \
    X(float, StepReachY, 3568)                                                                                   \
    X(float, StepReachZ, 3572)                                                                                   \
    X(float, StepFirstLength, 3576)                                                                              \
    X(float, StepFirstHeight, 3580)                                                                              \
    X(float, StepSecondHeight, 3584)                                                                             \
    X(float, StepSteepest, 3588)           /* degrees */                                                          \
    X(uint16_t, StepSurfaceMask, 3604)                                                                           \
    X(int16_t, StepValueA, 3606)                                                                                 \
    X(int16_t, StepValueB, 3608)                                                                                 \
    X(int16_t, PickUpAnim, 3552)           /* picking up: from standing, crouched, high above, under water */   \
    X(int16_t, PickUpAnimCrouched, 3554)                                                                         \
    X(int16_t, PickUpAnimHigh, 3556)                                                                             \
    X(int16_t, PickUpAnimWater, 3558)                                                                            \
    X(int16_t, SwimPitchAccel, 330)        /* swim steering: pitch acceleration, pitch speed limit, yaw rate */  \
    X(int16_t, SwimPitchLimit, 332)                                                                              \
    X(int16_t, SwimYawRate, 334)                                                                                 \
    X(int16_t, SwimPitchAccelCalm, 336)    /* the same with water flag 0x10 or the stick at rest */             \
    X(int16_t, SwimPitchLimitCalm, 338)                                                                          \
    X(int16_t, SwimYawRateCalm, 340)                                                                             \
    X(int16_t, SwimPitchAccelFast, 342)    /* the same with water flag 0x40 */                                  \
    X(int16_t, SwimPitchLimitFast, 344)                                                                          \
    X(int16_t, SwimYawRateFast, 346)                                                                             \
    X(int16_t, SurfaceYawRate, 354)        /* control mode 8: default, water flag 0x10, water flag 0x40 */      \
    X(int16_t, SurfaceYawRateCalm, 356)                                                                          \
    X(int16_t, SurfaceYawRateFast, 358)                                                                          \
    X(int16_t, SwimPitchLowest, 380)       /* degrees; the highest is SwimTiltRange */                          \
    X(int16_t, SwimDivePitchRest, 384)     /* target pitch, degrees: action 135 at rest and at full stick */    \
    X(int16_t, SwimDivePitchFull, 386)                                                                           \
    X(int16_t, SwimRisePitchRest, 388)     /* action 136 */                                                     \
    X(int16_t, SwimRisePitchFull, 390)                                                                           \
    X(float, DataGravityZ, 616)            /* request 0 of the gravity from data: (0, +620, +616) */            \
    X(float, DataGravityY, 620)                                                                                  \
    X(float, GrappleCalmStick, 1712)       /* stick magnitude below which a grapple swing is calm */            \
    X(int16_t, GrabRoomDepth, 1892)        /* the room test at a grab point: depth and height */               \
    X(int16_t, GrabRoomHeight, 1898)                                                                             \
    X(int16_t, TurnRateLowest, 2216)       /* control mode 14 */                                                \
    X(int16_t, TurnRateHighest, 2268)      /* control mode 15 */                                                \
    X(int32_t, CurveCount, 3516)           /* the tuning curve: its count, its floats from +3520 */             \
    X(float, CurveFirst, 3520)                                                                                   \
    X(Ptr32<Ptr32<MarkupRule>>, MarkupRules, 3632) /* the markup search rules, kPlayerMarkupRuleSlots of them */\
    X(int32_t, HurtTime, 3700)             /* frames */                                                          \
    X(uint8_t, CannotDie, 3704)                                                                                  \
    X(float, HeavyHitLow, 3708)            /* type-8 hits: light from here, heavy from the next */               \
    X(float, HeavyHitHigh, 3712)                                                                                 \
    X(float, PushSpeed, 3716)              /* the knock-back of a type-9 hit */                                  \
    X(float, PushPitch, 3720)              /* degrees */                                                          \
    X(float, PushFactor, 3724)             /* type-2 hits from a moving body: speed per damage */                \
    X(float, PushDefaultSpeed, 3728)                                                                             \
    X(float, FallThreshold, 3732)          /* vertical velocity below which lost ground is a fall */             \
    X(int16_t, AirDrag, 2840)              /* her pull down in the air, hundredths of a unit a frame squared */ \
    X(float, SpeedA, 3736)                 /* the speed ratio A / B */                                           \
    X(float, SpeedB, 3740)                                                                                       \
    X(int16_t, ScaleValue, 3744)           /* kept as a float at init */                                          \
    X(int16_t, SlideAngleA, 3746)          /* degrees: the two cosine limits published each frame */             \
    X(int16_t, SlideAngleB, 3748)                                                                                \
    X(float, CarrierFrequency, 3752)       /* the drawn body's spring on carriers: cycles per second */          \
    X(float, CarrierDamping, 3756)         /* damping ratio */                                                    \
    X(int16_t, VocalMinimum, 3760)         /* vocal parameter sets: minimum counter, cooldown, chance */         \
    X(int16_t, VocalCooldown, 3762)                                                                              \
    X(float, VocalChance, 3764)                                                                                  \
    X(int16_t, VocalMinimumAlt, 3768)                                                                            \
    X(int16_t, VocalCooldownAlt, 3770)                                                                           \
    X(float, VocalChanceAlt, 3772)                                                                               \
    X(int32_t, VocalCount, 3776)           /* sounds, then their ids */                                          \
    X(Ptr32<int32_t>, VocalSounds, 3780)                                                                         \
    X(uint16_t, ArcStyle0, 3784)           /* nine values: mode 0 colour, width, length; mode 1 the same */      \
    X(uint16_t, ArcSpread, 3802)                                                                                 \
    X(uint16_t, ArcMinHeight, 3804)                                                                              \
    X(uint16_t, ArcLift, 3806)                                                                                   \
    X(uint16_t, ArcBranches, 3808)                                                                               \
    X(int32_t, HandPartA, 3824)            /* face groups of hands and held items, cleared at init */            \
    X(int32_t, HandPartB, 3828)                                                                                  \
    X(int32_t, HeldPartA, 3832)                                                                                  \
    X(int32_t, HeldPartB, 3836)                                                                                  \
    X(int32_t, ReferenceSegment, 3840)     /* query 11; query 14 raises the next by 150 */                                     \
    X(int32_t, RaisedSegment, 3844)                                                                              \
    X(int16_t, SoftLandingSound, 3852)                                                                           \
    X(int16_t, HardLandingSound, 3854)                                                                           \
    X(Ptr32<uint8_t>, ReachLimitBlock, 0)  /* floats in degrees: +32/+36 and +40/+44 the reach limits */         \
    X(float, GroundPressWeight, 28)        /* a third of her weight on what she stands on */                     \
    X(int16_t, WaterBand1, 316)            /* depths below the surface bounding the water bands */               \
    X(int16_t, WaterBand2, 318)                                                                                  \
    X(int16_t, WaterBand3, 320)                                                                                  \
    X(int16_t, WaterBand4, 322)                                                                                  \
    X(int16_t, SwimSurfaceOffset, 312)     /* her reference point's height above the surface while swimming */  \
    X(int16_t, WaterLedgeReach, 420)       /* the highest ledge she reaches from the water, above that point */   \
    X(int16_t, ClimbOutAcross, 422)        /* the climb-out point's offset from the ledge: across, up */          \
    X(int16_t, ClimbOutUp, 424)                                                                                  \
    X(int32_t, ReachRoot, 464)             /* the reach limbs: root, then upper, middle of each; their end */     \
    X(int32_t, ReachUpperA, 468)           /* is the arc segment at 476 or 492, their tip the hand segment */     \
    X(int32_t, ReachMiddleA, 472)          /* at 480 or 496 */                                                    \
    X(int32_t, ReachUpperB, 484)                                                                                 \
    X(int32_t, ReachMiddleB, 488)                                                                                \
    X(int32_t, LimbMiddleA, 532)           /* the limb targets: follower 524/544, upper 528/548, end 536/556 */  \
    X(int32_t, LimbMiddleB, 552)                                                                                 \
    X(int32_t, LimbSpareB, 568)                                                                                  \
    X(int32_t, LimbSpareA, 576)                                                                                  \
    X(int16_t, SlideBandAngle, 678)        /* degrees: steep slide surfaces press from here */                  \
    X(uint16_t, LookRange, 714)            /* the head follows targets this near */                             \
    X(int16_t, LookMargin, 716)                                                                                  \
    X(int16_t, LookConeAcross, 718)        /* degrees */                                                          \
    X(int16_t, LookConeUp, 720)            /* degrees */                                                          \
    X(float, LeanSideRate, 1436)                                                                                 \
    X(float, LeanSideThreshold, 1440)                                                                            \
    X(float, LeanSideGain, 1444)                                                                                 \
    X(float, WallPushSpeed, 1516)          /* the wall probe: push-out per frame */                              \
    X(float, FootprintRingRadius, 1532)    /* where the second ring probes the ground */                         \
    X(float, StepHeight, 1540)                                                                                   \
    X(int16_t, SecondRingCount, 1544)                                                                            \
    X(int16_t, FirstRingCount, 1546)                                                                             \
    X(float, FirstRingLength, 1548)                                                                              \
    X(float, WallRadius, 1552)                                                                                   \
    X(float, LowestRingLevel, 1556)        /* above the root segment */                                          \
    X(float, HighestRingLevel, 1560)       /* above her position */                                              \
    X(int16_t, RingLevelCount, 1564)                                                                             \
    X(uint8_t, RingSnapBits, 1567)         /* 0x80 the first ring, 0x40 the second snaps a ray to the stick */   \
    X(int16_t, ClimbStep, 2128)            /* the spacing of rungs */                                             \
    X(uint8_t, FirstStickAxes, 2468)       /* half the first axis of each stick's pair */                        \
    X(uint8_t, SecondStickAxes, 2469)                                                                            \
    X(float, TrailDecayA, 3456)            /* seconds */                                                          \
    X(float, TrailSpan, 3460)                                                                                    \
    X(float, TrailStep, 3464)                                                                                    \
    X(float, TrailDecayB, 3512)            /* seconds */                                                         \
    X(Ptr32<PlayerIconTable>, IconTable, 152)  /* the heads-up markers' icons */                              \
    X(int16_t, CarryWord, 208)             /* not 0: items are kept off her body */                              \
    X(int16_t, TurretProjectileId, 792)    /* the object id of her mounted gun's rounds */                       \
    X(int16_t, MeleeStrength, 810)         /* a melee reaction's strength and angle when its move names none */  \
    X(int16_t, MeleeAngle, 812)                                                                                  \
    X(float, AimYawLeft, 820)              /* the aiming pose's limits, degrees, where the item names none */    \
    X(float, AimYawRight, 824)                                                                                   \
    X(float, AimPitchLimit, 828)                                                                                 \
    X(float, SlowScale, 840)               /* the slow-motion phase: its time scale, its ramp and its length */  \
    X(float, FocusEndScale, 844)           /* the time scale the timed focus eases toward */                      \
    X(uint16_t, SlowRampFrames, 848)                                                                             \
    X(uint16_t, SlowPhaseFrames, 850)                                                                            \
    X(uint16_t, FocusMarkEndFrames, 852)   /* how long the scale takes back: after the mark, after the focus */ \
    X(uint16_t, FocusEndFrames, 854)                                                                             \
    X(int32_t, FocusStartSound, 860)                                                                             \
    X(int32_t, HeldHitSound, 864)                                                                                \
    X(int32_t, FocusEndSound, 868)                                                                               \
    X(int32_t, ShotDelaySound, 872)                                                                              \
    X(float, HeldTargetTime, 876)          /* the held-target countdown after a blow */                          \
    X(float, PhaseProjection, 880)         /* the camera's projection and follow distances in the phase */      \
    X(uint16_t, PhaseDistance, 884)                                                                              \
    X(int32_t, FramingCamera, 888)         /* not negative: the focus frames her with its own camera */          \
    X(float, FocusCountdown, 892)          /* the aim record's first countdown after a focus */                  \
    X(PlayerAimBlock, AimBlockDefault, 900) /* slot 0 and any other */                                          \
    X(PlayerAimBlock, AimBlockSlot3, 940)                                                                        \
    X(PlayerAimBlock, AimBlockSlot1, 980)                                                                        \
    X(PlayerAimBlock, AimBlockSlot2, 1020)                                                                       \
    X(float, ActionLaunchFactor, 1080)     /* an undelivered action's launch: horizontal speed factor */          \
    X(float, MinSpread, 1112)                                                                                    \
    X(float, ActionAimCap, 1120)           /* a delivered action's aim gain is capped here; the hold it sets */   \
    X(float, ActionAimHold, 1124)                                                                                \
    X(float, SpreadRate, 1116)             /* the spread's shrink per frame while aiming at a target */          \
    X(float, SightTime, 1132)              /* frames a target out of sight keeps the spread */                   \
    X(uint8_t, CountdownA, 1144)           /* frames: the aim record's counts A and B */                          \
    X(uint8_t, CountdownB, 1145)                                                                                 \
    X(uint16_t, ReticleCorner, 1146)       /* the corners' spread at a fraction of 0 */                           \
    X(float, ReticleOuter, 1148)           /* the outer corners' scale at a fade of 0 */                          \
    X(TargetConfigTable, CategoryConfigs, 1176)                                                                  \
    X(Ptr32<TargetCategoryConfig>, AimSelector, 1216) /* category 0's switch by direction */                    \
    X(Ptr32<TargetCategoryConfig>, AimConfigA, 1232)  /* category 0's alternatives */                           \
    X(Ptr32<TargetCategoryConfig>, AimConfigB, 1236)                                                             \
    X(Ptr32<TargetCategoryConfig>, SpecialAimConfig, 1240)                                                       \
    X(float, EyeHeight, 1252)              /* the targets' eye above her position */                             \
    X(float, CameraRuleAngle, 1268)        /* radians: two targets inside it are chosen by distance */          \
    X(PlayerAmmoTable, ReserveMaxima, 2298)                                                                      \
    X(float, AimRampTime, 2316)            /* the aim point by distance: ramp, near, far, values at both */     \
    X(float, AimNear, 2320)                                                                                      \
    X(float, AimFar, 2324)                                                                                       \
    X(float, AimValueNear, 2328)                                                                                 \
    X(float, AimValueFar, 2332)                                                                                  \
    X(uint32_t, HookedLineWord, 2336)      /* the line drawn to an object the grab tool hooked */                \
    X(float, Slot3FadeDivisor, 2416)       /* the slot-3 item's fade against the camera's aim blend */           \
    X(float, CrosshairNear, 2432)          /* the crosshair probe: nearest point, length */                      \
    X(float, CrosshairRange, 2436)                                                                               \
    X(int16_t, SnapDegrees, 3452)          /* she snaps to an aim target within it */                            \
    X(PlayerAmmoTable, ReserveStarts, 3900) /* the reserve the equipment restore gives */                       \
    X(float, KickRateMax, 3920)            /* the aim record's kick: highest rate, its time and decay */         \
    X(float, KickTime, 3924)                                                                                     \
    X(float, KickDecay, 3928)                                                                                    \
    X(float, FixedAimValue, 3932)          /* the aim value while the first countdown runs */                    \
    X(float, AutoFireOff, 3936)            /* automatic fire's phases, then those while control flag 29 is set */ \
    X(float, AutoFireOn, 3940)                                                                                   \
    X(float, AutoFireOffLow, 3944)                                                                               \
    X(float, AutoFireOnLow, 3948)                                                                                \
    X(uint8_t, AimHoldTime, 3952)          /* frames the aim is held after a fire press, then the second timer */ \
    X(uint8_t, AimSecondTime, 3953)                                                                              \
    X(float, Kind3UseTime, 3956)           /* frames a kind-3 item stays in use before it goes off */ \
    X(float, HangReach, 1964)              /* hands below a hang, bar or path link */                            \
    X(float, LedgeClimbHeight, 4096)       /* the highest ledge above the ground she climbs onto */              \
    X(float, HandHeight, 4100)             /* her hands above her feet as she reaches up */ \
    X(float, FlickTime, 4160)              /* the stick flick: frames it stays pending */                        \
    X(float, FlickLength, 4164)            /* the deflection that stores its direction */                        \
    X(float, HardFlickLength, 4168)        /* the deflection that switches a pending flick */                    \
    X(int32_t, FlickSound, 4172)           /* played when a flick switched the target; 0 none */                 \
    X(uint8_t, FlickWhileArmed, 4176)      /* non-zero: the flick also works while the aim is only armed */      \
    X(float, StickTowardAngle, 1460)       /* degrees: her stick toward a link she walks into */                 \
    X(uint32_t, MarkupReachSlots, 1464)    /* nine reach records by kind, to 1500 (player/markup_reach.h) */     \
    X(float, LedgeWaterMargin, 1504)       /* ledges this far above the water surface are near ones */           \
    X(int16_t, LedgeBandLow, 2896)         /* a near ledge's height gap, from this */                            \
    X(int16_t, LedgeBandHigh, 2898)        /* to below this */                                                   \
    X(int16_t, LedgeNearDistance, 2900)    /* horizontal */                                                      \
    X(float, FrontOnlyAngle, 3592)         /* degrees, for links she may take only from the front */            \
    X(float, ContactBoxMinX, 3316)         /* the box about her the contact scan searches: lowest corner */      \
    X(float, ContactBoxMinY, 3320)                                                                               \
    X(float, ContactBoxMinZ, 3324)                                                                               \
    X(float, ContactBoxMaxX, 3328)         /* highest corner */                                                  \
    X(float, ContactBoxMaxY, 3332)                                                                               \
    X(float, ContactBoxMaxZ, 3336)                                                                               \
    X(float, ContactRaise, 3340)           /* the contact query point above her feet */                          \
    X(float, ContactStepHeight, 3344)      /* a slot-12 contact higher than this lies above her */               \
    X(float, GrabMarkerReach, 3624)        /* a grab marker of a contact lies nearer than this */                \
    X(uint16_t, NoticeViewDistanceA, 4240) /* a view-cone notice: nearer than this (first case), and its cone */ \
    X(float, NoticeViewHeadingA, 4244)     /* degrees across */                                                  \
    X(float, NoticeViewPitchA, 4248)       /* degrees up and down */                                             \
    X(uint16_t, NoticeViewDistanceB, 4252) /* the same for objects she can use */                                \
    X(float, NoticeViewHeadingB, 4256)                                                                           \
    X(float, NoticeViewPitchB, 4260)                                                                             \
    X(int16_t, PickupReach, 4264)          /* a pickup: horizontally nearer than this */                         \
    X(int16_t, PickupLow, 4266)            /* and its height above her strictly between these */                 \
    X(int16_t, PickupHigh, 4268)                                                                                 \
    X(float, ProximityAcross, 4320)        /* the markup proximity box's half extents: across, along, up */      \
    X(float, ProximityAlong, 4324)                                                                               \
    X(float, ProximityUp, 4328)                                                                                  \
    X(Ptr32<const InteractionActionRecord>, InteractionRecords, 4332) /* what an action button can start */  \
    X(int32_t, InteractionRecordCount, 4336)                                                                     \
    X(int16_t, HandForwardLedge, 656)      /* a ledge hang: her body from her hands along her facing (toward */  \
                                           /* the wall; less than 0 puts her out of it), down by ProbeHeightB */ \
    X(int16_t, HandForwardHang, 2254)                                                                            \
    X(int16_t, HandDownHang, 2256)                                                                               \
    X(int16_t, HandForwardRope, 1726)                                                                            \
    X(int16_t, HandDownRope, 1728)                                                                               \
    X(int8_t, StickPresetRope, 1604)       /* stick presets on a rope and on a grapple line */                   \
    X(int8_t, StickPresetGrapple, 1608)                                                                          \
    X(Ptr32<PlayerProxyShape>, RopeShape, 1612)/* the collision shape while she hangs from a line */             \
    X(uint8_t, RopeAnimStyle, 1616)        /* 0 or 1 */                                                          \
    X(uint8_t, RopeSwingAnimMode, 1617)    /* 0 by the swing's side, 1 by the climber's speed */                 \
    X(uint8_t, RopePushRestart, 1618)      /* 1: a swing push may restart while one runs */                      \
    X(uint8_t, RopeTurnReversed, 1619)                                                                           \
    X(float, RopeClimberMassScale, 1620)   /* per unit from the climber body to her grip */                      \
    X(float, RopeClimberRadius, 1624)                                                                            \
    X(float, RopeClimbUpSpeed, 1628)                                                                             \
    X(float, RopeClimbDownSpeed, 1632)                                                                           \
    X(float, RopeTurnSpeed, 1636)          /* degrees per unit of stick x */                                     \
    X(float, RopePushLimitForward, 1640)   /* degrees: the climber's push limits and gains */                    \
    X(float, RopePushGainForward, 1644)                                                                          \
    X(float, RopePushLimitBackward, 1648)                                                                        \
    X(float, RopePushGainBackward, 1652)                                                                         \
    X(float, RopeEntryCarry, 1656)         /* of her horizontal velocity into the grab */                        \
    X(float, RopeJumpSpeedFactor, 1660)    /* jump-off from the swing: horizontal, vertical */                   \
    X(float, RopeJumpRiseFactor, 1664)                                                                           \
    X(float, RopeJumpAngleForward, 1668)   /* and on the swing angle */                                          \
    X(float, RopeJumpAngleUp, 1672)                                                                              \
    X(float, RopeJumpReaction, 1676)       /* the kick she gives the rope */                                     \
    X(float, RopeStickTime, 1700)                                                                                \
    X(int32_t, RopeObstacleTime, 1708)     /* contact time after which she drops */                              \
    X(int16_t, RopeTurnBandHigh, 1716)     /* degrees: the stick angles that turn */                             \
    X(int16_t, RopeTurnBandLow, 1718)                                                                            \
    X(float, RopeTwistGain, 1720)                                                                                \
    X(int16_t, RopeTwistDeadAngle, 1724)   /* degrees */                                                         \
    X(int16_t, RopeJumpMode, 1734)         /* 0 from the swing, else fixed */                                    \
    X(float, RopeJumpFixedA, 1736)         /* the fixed jump-off: forward and up bases, scales, gains */         \
    X(float, RopeJumpFixedB, 1740)                                                                               \
    X(float, RopeJumpFixedC, 1744)                                                                               \
    X(float, RopeJumpFixedD, 1748)                                                                               \
    X(float, RopeJumpFixedE, 1752)                                                                               \
    X(float, RopeJumpFixedF, 1756)                                                                               \
    X(float, RopeSwingAssist, 1760)        /* until the first backward swing */                                  \
    X(float, GrappleSideOffset, 1768)                                                                            \
    X(float, GrappleJumpBack, 1772)        /* grapple jump-off: backward, up, sideways speeds */                 \
    X(float, GrappleJumpUp, 1776)                                                                                \
    X(float, GrappleJumpSide, 1780)                                                                              \
    X(float, GrappleLedgeReach, 1784)                                                                            \
    X(float, GrappleAlongAngle, 1788)      /* degrees */                                                         \
    X(int32_t, GrappleAttachWord, 1792)                                                                          \
    X(float, GrappleSwingDamping, 1796)                                                                          \
    X(float, GrapplePushBase, 1800)                                                                              \
    X(float, GrappleHangPush, 1804)                                                                              \
    X(float, GrappleBoostA, 1808)          /* run-up boosts up to their angles (degrees), then the last */       \
    X(float, GrappleBoostAngleA, 1812)                                                                           \
    X(float, GrappleBoostB, 1816)                                                                                \
    X(float, GrappleBoostAngleB, 1820)                                                                           \
    X(float, GrappleBoostC, 1824)                                                                                \
    X(float, GrappleBoostAngleC, 1828)                                                                           \
    X(float, GrappleBoostLast, 1832)                                                                             \
    X(float, GrappleAttachRadius, 1840)                                                                          \
    X(float, GrappleRateDivisor, 1844)                                                                           \
    X(int32_t, GrappleRateOn, 1848)                                                                              \
    X(float, GrappleReturnStickTime, 1852)                                                                       \
    X(float, GrappleIdleTime, 1856)                                                                              \
    X(float, GrappleCalmDamping, 1860)                                                                           \
    X(float, GrappleTurnRate, 1864)                                                                              \
    X(float, GrappleTurnLead, 1868)                                                                              \
    X(float, GrappleLineLength, 2344)      /* a line the grapple strings */                                      \
    X(float, GrappleReelSpeed, 2352)                                                                             \
    X(uint32_t, GrappleNoJumpTime, 2368)                                                                         \
    X(float, GrappleShortestClimb, 2372)                                                                         \
    X(float, RopePullWindow, 2676)         /* the flight pulls a rope toward her grab point */                   \
    X(float, LateReachAhead, 2680)         /* the late ledge search: from her hands this far ahead and up */     \
    X(float, LateReachUp, 2684)                                                                                  \
    X(float, LateLedgeDistance, 2688)      /* the farthest an edge it finds may lie */                           \
    X(float, GrabClassDistance, 2696)      /* a grab farther than this from the take-off may be class 1 */       \
    X(int32_t, RopeNoLedges, 2708)                                                                               \
    X(float, RopePushEffort, 3484)                                                                               \
    X(int16_t, HandBarOut, 2130)           /* a bar: hands out along its normal and down, the root likewise */  \
    X(int16_t, HandBarDown, 2132)                                                                                \
    X(int16_t, RootBarOut, 2134)                                                                                 \
    X(int16_t, RootBarDown, 2136)                                                                                \
    X(int16_t, HandForwardPole, 2202)                                                                            \
    X(int16_t, HandDownPole, 2204)                                                                               \
    X(int16_t, HandOutWall, 2170)                                                                                \
    X(int16_t, HandDownWall, 2172)                                                                               \
    X(int16_t, RootDownPole, 2208)         /* a jump's grab: her root from the hands by kind, forward and down */ \
    X(int16_t, RootForwardHang, 2258)                                                                            \
    X(int16_t, RootDownHang, 2260)                                                                               \
    X(int16_t, RootDownWall, 2176)                                                                               \
    X(int16_t, RootDownRope, 1732)                                                                               \
    X(Ptr32<PlayerProxyShape>, LadderShape, 2112) /* the climbs' collision shapes */                            \
    X(Ptr32<PlayerProxyShape>, WallClimbShape, 2160)                                                            \
    X(Ptr32<PlayerProxyShape>, VerticalClimbShape, 2188)                                                        \
    X(Ptr32<PlayerProxyShape>, GripHangShape, 2224)                                                             \
    X(int8_t, StickPresetVertical, 1606)   /* stick presets of the vertical climb and the grip hang */          \
    X(int8_t, StickPresetGrip, 1607)                                                                             \
    X(int16_t, LadderAnimEntry, 2116)      /* the climbs' entry animations */                                    \
    X(int16_t, WallAnimEntry, 2164)                                                                              \
    X(int16_t, VerticalAnimEntry, 2196)                                                                          \
    X(int16_t, LadderAnimLetGo, 2124)      /* and their let-go animations */                                     \
    X(int16_t, WallAnimLetGo, 2168)                                                                              \
    X(int16_t, VerticalAnimLetGo, 2200)                                                                          \
    X(int16_t, LadderExitDepth, 2138)      /* how far the probe over the ladder's top reaches */               \
    X(int16_t, LadderFloorProbe, 2140)     /* the ladder's floor probe starts this high over her */            \
    X(int16_t, WallFloorProbe, 2180)                                                                             \
    X(int16_t, WallTopMargin, 2182)                                                                              \
    X(float, VerticalStepOffReach, 2192)   /* no step-off nearer the vertical climb's top than this */          \
    X(int16_t, VerticalFloorHeight, 2212)  /* the vertical climb's floor probe: its length, how far forward */  \
    X(int16_t, VerticalFloorForward, 2214)                                                                       \
    X(int32_t, HoldReleaseCooldown, 2220)  /* the grab cooldown after the hold key let go */                    \
    X(int16_t, GripAnimEntry, 2228)        /* the grip hang: the entry from the air, after record 601 */        \
    X(int16_t, GripAnimEntryOn, 2232)                                                                            \
    X(int16_t, GripAnimPrompt, 2234)       /* the entry that needs a key: start, after 604, losing, regained */ \
    X(int16_t, GripAnimPromptOn, 2236)                                                                           \
    X(int16_t, GripAnimPromptLosing, 2238)                                                                       \
    X(int16_t, GripAnimPromptRegained, 2240)                                                                     \
    X(int16_t, GripAnimHang, 2242)         /* the hang: still, losing, after 608, letting go, regained */       \
    X(int16_t, GripAnimLosing, 2244)                                                                             \
    X(int16_t, GripAnimLosingOn, 2246)                                                                           \
    X(int16_t, GripAnimLetGo, 2248)                                                                              \
    X(int16_t, GripAnimRegained, 2250)                                                                           \
    X(int16_t, GripAnimLeap, 2252)                                                                               \
    X(int32_t, GripRegainedWindow, 2272)   /* timer 21 after a regained grip at the prompt */

#define PLAYER_TUNING_DECLARE(type, name, offset) constexpr TuningField<type> kTuning##name{offset};
PLAYER_TUNING_FIELDS(PLAYER_TUNING_DECLARE)
#undef PLAYER_TUNING_DECLARE

// Bytes the block must hold: past the last byte of the farthest field.
constexpr uint32_t PLAYER_TuningEnd() {
    uint32_t end = 0;
#define PLAYER_TUNING_END(type, name, offset) end = end > offset + sizeof(type) ? end : offset + sizeof(type);
    PLAYER_TUNING_FIELDS(PLAYER_TUNING_END)
#undef PLAYER_TUNING_END
    return end;
}
constexpr uint32_t kPlayerTuningSize = PLAYER_TuningEnd();

// The block of the reach limits holds the two pairs of floats at 32 to 47.
constexpr uint32_t kPlayerReachLimitBlockSize = 48;

// The nine arc style values lie in a row from kTuningArcStyle0.
constexpr int32_t kPlayerArcStyleValues = 9;
static_assert(kTuningArcStyle0.offset + 2 * kPlayerArcStyleValues <= kTuningArcSpread.offset);

// The block as the player reads it.
struct PlayerTuning {
    const uint8_t* bytes;

    template <class T>
    T Get(TuningField<T> field) const {
        T value;
        memcpy(&value, bytes + field.offset, sizeof value);
        return value;
    }
    const void* At(uint32_t offset) const { return bytes + offset; }
};

// The global tuning pointer of the live player; a block of zeros while no
// player has been born.
extern PlayerTuning g_playerTuningBlock;

// The tuning of an object's data block; a block of zeros for an object that
// carries none (instances made without a loaded object).
PlayerTuning PLAYER_TuningOf(const uint8_t* dataBlock);

// The stick preset a tuning field names; null for a negative index (the
// stick's defaults) or no preset array. Every index the tuning names is
// checked against the file as the object loads.
const PlayerStickPreset* PLAYER_GetStickPreset(const PlayerTuning& t, TuningField<int8_t> field);

// The one check of a player object's data block as it loads: the block
// holds every field named above, the stick presets its preset indices name
// lie inside the file, the segment numbers lie below the model's segment
// count, and the address slots point inside the file. A fault ends with the
// loader's message naming the object and the field.
void PLAYER_CheckObjectData(const SectionBounds& bounds, ObjectData* object);
