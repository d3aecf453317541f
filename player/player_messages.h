#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math/vector.h"
#include "core/memory/ptr32.h"

struct Instance;

// The records some of the heroine's messages point at, and what each code's
// data word is, so that a message from level code is only passed on when its
// record lies in memory level code may use.

// 0x80004d: the reach slots holding an instance are written to out.
struct PlayerContactQuery {
    Ptr32<Instance> instance;
    Ptr32<uint32_t> out;
};
static_assert(sizeof(PlayerContactQuery) == 8);

// 0x400a5: a timed focus on an instance.
struct PlayerFocusRequest {
    uint16_t duration;
    uint16_t unread;
    Ptr32<Instance> instance;
    int32_t value;
};
static_assert(sizeof(PlayerFocusRequest) == 12);

// 0x400001: two object events, the second at her segment nearest the point.
struct PlayerEventRecord {
    uint8_t spare0[4];
    uint8_t firstEvent;
    uint8_t secondEvent;
    uint8_t spare6[10];
    Vector point;
};
static_assert(sizeof(PlayerEventRecord) == 32);
static_assert(offsetof(PlayerEventRecord, point) == 16);

// 0x8000011: an animation to play with an option byte (0: none).
struct PlayerAnimRequest {
    int32_t animation;
    int32_t word;
    uint8_t option;
    uint8_t spare[3];
};
static_assert(sizeof(PlayerAnimRequest) == 12);

// 0x200001: a target notice, a perception record (48 bytes) that the
// reach slots read.
constexpr size_t kPlayerTargetNoticeSize = 48;

enum PlayerDataKind : uint8_t {
    PLAYERDATA_VALUE,     // a number
    PLAYERDATA_RECORD,    // the address of `size` bytes read (or written) by the handler
    PLAYERDATA_INSTANCE,  // an instance
    PLAYERDATA_TEXT,      // a unit name, or 0
};
struct PlayerMessageData {
    PlayerDataKind kind;
    size_t size;
};
PlayerMessageData PLAYER_MessageDataKind(uint32_t code);

// Set by message 0x100007: the save manager restores at the next chance.
extern uint8_t g_playerSaveRestoreFlag;
