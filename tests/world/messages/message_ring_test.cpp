// The message ring, the payloads cut from it and the queues of held
// messages.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "core/memory/allocator.h"
#include "core/memory/heap.h"
#include "platform/pc/fatal_error.h"
#include "world/instance/instance.h"
#include "world/messages/message_payloads.h"
#include "world/messages/message_queue.h"
#include "world/messages/message_ring.h"

namespace {

uint8_t* RingStart() {
    return static_cast<uint8_t*>(MSG_RingBase());
}

// Puts the cursor at an offset from the ring's start (a multiple of 16,
// above 0).
void MoveCursorTo(uint32_t offset) {
    const uint32_t cursor = MSG_RingCursor();
    if (offset >= cursor) {
        MSG_Alloc(offset - cursor);
    } else {
        if (offset <= kMessageRingSize - cursor) MSG_Alloc(kMessageRingSize - cursor);
        MSG_Alloc(offset);
    }
    ASSERT_EQ(MSG_RingCursor(), offset);
}

// The address the next piece of n bytes will have, its bytes set to 0xAB so
// that what a builder leaves unwritten shows.
uint8_t* NextPiece(uint32_t n) {
    if (MSG_RingCursor() + n > kMessageRingSize) MoveCursorTo(16);
    uint8_t* next = static_cast<uint8_t*>(MSG_Alloc(0));
    memset(next, 0xAB, n);
    return next;
}

TEST(MessageRing, PiecesAreWholeGranulesAndWrapWhenTheyDoNotFit) {
    uint8_t* start = RingStart();
    struct Case {
        uint32_t at;       // cursor before the request
        uint32_t request;  // bytes asked for
        uint32_t served;   // offset of the piece
        uint32_t after;    // cursor after
    };
    const Case cases[] = {
        {64, 1, 64, 80},
        {64, 16, 64, 80},
        {64, 17, 64, 96},
        {kMessageRingSize - 32, 32, kMessageRingSize - 32, kMessageRingSize},  // ends exactly at the end
        {kMessageRingSize - 16, 32, 0, 32},  // 16 short: the last 16 bytes are skipped
    };
    for (const Case& c : cases) {
        MoveCursorTo(c.at);
        EXPECT_EQ(static_cast<uint8_t*>(MSG_Alloc(c.request)) - start, c.served) << c.at << " " << c.request;
        EXPECT_EQ(MSG_RingCursor(), c.after);
    }
    // At rest on the end, the next request of any size starts over.
    EXPECT_EQ(static_cast<uint8_t*>(MSG_Alloc(1)), start + 32);
    MoveCursorTo(kMessageRingSize - 16);
    MSG_Alloc(16);
    EXPECT_EQ(static_cast<uint8_t*>(MSG_Alloc(1)), start);
}

// Each builder writes its fields in its order and leaves the rest as it was.
TEST(MessagePayloads, BuildersWriteTheirFieldsAndNothingElse) {
    using Bytes = std::vector<int>;  // -1: left unwritten
    const auto words = [](std::initializer_list<uint32_t> ws) {
        Bytes b;
        for (uint32_t w : ws)
            for (int i = 0; i < 4; ++i) b.push_back(int((w >> (8 * i)) & 0xFF));
        return b;
    };
    const auto cat = [](std::initializer_list<Bytes> parts) {
        Bytes b;
        for (const Bytes& p : parts) b.insert(b.end(), p.begin(), p.end());
        return b;
    };
    const Bytes two = {-1, -1};
    const auto shorts = [&](std::initializer_list<uint16_t> ss) {
        Bytes b;
        for (uint16_t s : ss) b.insert(b.end(), {s & 0xFF, s >> 8});
        return b;
    };
    const uint32_t one = 0x3F800000, minusTwo = 0xC0000000;  // 1.0, -2.0
    static const int32_t kRecord[6] = {10, 11, 12, 13, 14, 0x55};
    struct Case {
        const char* builder;
        std::function<void*()> build;
        Bytes expected;
    };
    const Case cases[] = {
        {"shorts of an instance", [] { return MSG_PushInstanceShorts(nullptr, 1, 2, 3, 4, 5); },
         cat({words({0}), shorts({1, 4, 2, 3}), words({5})})},
        {"short and ints", [] { return MSG_PushShortInts(7, 8, 9); },
         cat({shorts({7}), two, words({8, 9}), Bytes(4, -1)})},
        {"float pair", [] { return MSG_PushFloatPair(1, -2, 3); },
         cat({words({one, minusTwo, 3, 0, 0}), Bytes(12, -1)})},
        {"instance record", [] { return MSG_PushInstanceRecord(nullptr, kRecord); },
         cat({words({0, 11, 12, 13, 0x55}), Bytes(12, -1)})},
        {"positioned", [] { return MSG_PushPositioned(1, Vector(1.0f, -2.0f, 0.0f, 0.0f), 3, 2, 4, 5); },
         cat({shorts({1, 2, 3, 4, 5}), Bytes(6, -1), words({one, minusTwo, 0, 0}), Bytes(16, -1)})},
        {"point, instance, word", [] { return MSG_PushPointInstanceInt(nullptr, nullptr, 6); },
         cat({words({0, 0, 0, 0, 0, 6}), Bytes(8, -1)})},
        {"reaction",
         [] { return MSG_NewReaction(nullptr, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18); },
         cat({words({0, 9, 10, 11, 12, 13, 14, 15, 16, 2, 3, 4, 5, 6}), shorts({7, 8}), words({17, 18}),
              Bytes(12, -1)})},
    };
    for (const Case& c : cases) {
        uint8_t* piece = NextPiece(uint32_t(c.expected.size()));
        ASSERT_EQ(c.build(), piece) << c.builder;
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(int(piece[i]), c.expected[i] < 0 ? 0xAB : c.expected[i]) << c.builder << " byte " << i;
    }
}

TEST(MessagePayloads, AHitWithoutPointsLeavesBothVectorsUnwritten) {
    uint8_t* piece = NextPiece(sizeof(HitPayload));
    HitPayload* hit =
        MSG_NewHit(nullptr, nullptr, 0, 2.5f, 0, 0, 0, -1, 3, 0, -1, 0, nullptr, nullptr, 255, -1, 0, nullptr, 0, 1.0f);
    ASSERT_EQ(reinterpret_cast<uint8_t*>(hit), piece);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(piece[i], 0xAB) << i;
    EXPECT_EQ(hit->hasHitPoint, 0);
    EXPECT_EQ(hit->hasSecondPoint, 0);
    EXPECT_EQ(hit->amount, 2.5f);
    EXPECT_EQ(hit->kind, 3);
    EXPECT_EQ(hit->byteG, 255);
    EXPECT_EQ(hit->scale, 1.0f);
    EXPECT_EQ(piece[100], 0xAB);

    const Vector point(1.0f, 2.0f, 3.0f);
    hit =
        MSG_NewHit(nullptr, nullptr, 0, 0.0f, 0, 0, 0, -1, 0, 0, -1, 0, &point, nullptr, 255, -1, 0, nullptr, 0, 1.0f);
    EXPECT_EQ(hit->hasHitPoint, 1);
    EXPECT_EQ(hit->hitPoint.y, 2.0f);
}

// The scratch record takes the point, else the instance's position, else
// zero; every fill overwrites the one record.
TEST(MessagePayloads, TheScratchRecordIsOneRecordFilledEachTime) {
    Instance instance{};
    instance.position = Vector(4.0f, 5.0f, 6.0f);
    const Vector point(1.0f, 1.0f, 1.0f), a(2.0f, 0.0f, 0.0f);
    MessageScratch* first = MSG_FillScratch(11, &instance, &point, &a, nullptr, nullptr, 9);
    EXPECT_EQ(first->point.x, 1.0f);
    EXPECT_EQ(first->vecA.x, 2.0f);
    EXPECT_TRUE(first->vecB.IsNearZero4());
    EXPECT_EQ(first->kind, 11u);
    EXPECT_EQ(first->extra, 9u);
    EXPECT_EQ(MSG_FillScratch(8, &instance, nullptr, nullptr, nullptr, nullptr, 0), first);
    EXPECT_EQ(first->point.z, 6.0f);
    MSG_FillScratch(8, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
    EXPECT_TRUE(first->point.IsNearZero4());
}

// A payload is taken for the scratch record only when it names it: level
// code may post the physics message with any word, and a receiver must not
// read 80 bytes wherever that word points.
TEST(MessagePayloads, OnlyTheScratchRecordsAddressNamesIt) {
    const MessageScratch* scratch = MSG_FillScratch(11, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
    const uint32_t address = PTR32_Address(scratch);
    EXPECT_EQ(MSG_ScratchOf(address), scratch);
    for (uint32_t other : {0u, 1u, address + 4, address - 80, 0xFFFFFFF0u}) EXPECT_EQ(MSG_ScratchOf(other), nullptr);
}

class MessageQueueTest : public testing::Test {
public:
    MessageQueueTest() : before(MSG_GetNodesInUse()) { MSG_CreateQueue(&q); }
    ~MessageQueueTest() override {
        MSG_DestroyQueue(&q);
        EXPECT_EQ(MSG_GetNodesInUse(), before);
    }

    std::vector<uint32_t> Codes() {
        std::vector<uint32_t> codes;
        while (const MessagePair* m = MSG_QueuePop(&q)) codes.push_back(m->code);
        return codes;
    }

    int32_t before;
    MessageQueue q{};
};

TEST_F(MessageQueueTest, AddPopAndTheUniqueForms) {
    EXPECT_EQ(MSG_QueuePop(&q), nullptr);
    MSG_QueueAdd(&q, 5, 1, MSGQ_MATCH_CODE);
    MSG_QueueAdd(&q, 5, 2, MSGQ_MATCH_CODE);  // code queued: nothing
    MSG_QueueAdd(&q, 6, 1, MSGQ_MATCH_CODE | MSGQ_MATCH_DATA);
    MSG_QueueAdd(&q, 6, 2, MSGQ_MATCH_CODE | MSGQ_MATCH_DATA);  // other data: queued
    MSG_QueueAdd(&q, 6, 2, MSGQ_MATCH_CODE | MSGQ_MATCH_DATA);
    MSG_QueueAdd(&q, 5, 3, 0);
    const MessagePair* first = MSG_QueuePop(&q);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->code, 5u);
    EXPECT_EQ(first->data, 1u);
    const MessagePair* second = MSG_QueuePop(&q);
    EXPECT_EQ(second, first);  // the holding place is reused by the next pop
    EXPECT_EQ(second->data, 1u);
    EXPECT_EQ(second->code, 6u);
    EXPECT_EQ(Codes(), (std::vector<uint32_t>{6, 5}));
}

// Input presses (0x80000000 | n), releases (0x20000000 | n) and the stick
// message (0x10000000) survive a purge that does not ask for everything.
TEST_F(MessageQueueTest, PurgesKeepCodesWithATopNibbleUnlessAskedForAll) {
    const uint32_t codes[] = {0x80000003, 0x1000000, 0x20000011, 0x21, 0x10000000};
    for (uint32_t c : codes) MSG_QueueAdd(&q, c, 0, 0);
    MSG_QueuePurge(&q, 0);
    EXPECT_EQ(Codes(), (std::vector<uint32_t>{0x80000003, 0x20000011, 0x10000000}));
    for (uint32_t c : codes) MSG_QueueAdd(&q, c, 0, 0);
    MSG_QueuePurge(&q, MSGQ_PURGE_ALL);
    EXPECT_EQ(Codes(), std::vector<uint32_t>{});
    for (uint32_t c : codes) MSG_QueueAdd(&q, c, c == 0x21 ? 7 : 0, 0);
    MSG_QueuePurgeMatching(&q, MSGQ_PURGE_ALL | MSGQ_MATCH_CODE | MSGQ_MATCH_DATA, 0x21, 7);
    MSG_QueueRemoveCode(&q, 0x20000011);
    EXPECT_EQ(Codes(), (std::vector<uint32_t>{0x80000003, 0x1000000, 0x10000000}));
}

// A payload held in a queue while the ring has gone round over it is not
// handed out: the message is dropped with a warning.
TEST_F(MessageQueueTest, PayloadsTheRingHasOverwrittenAreRefused) {
    for (int laps : {2046, 2047}) {
        MoveCursorTo(64);
        void* payload = MSG_Alloc(16);
        MSG_QueueAdd(&q, 0x1000000, MSG_Word(payload), 0);
        MSG_QueueAdd(&q, 0x21, 1, 0);
        for (int i = 0; i < laps; ++i) MSG_Alloc(16);
        testing::internal::CaptureStderr();
        const MessagePair* m = MSG_QueuePop(&q);
        const std::string warning = testing::internal::GetCapturedStderr();
        ASSERT_NE(m, nullptr);
        if (laps == 2046) {
            EXPECT_EQ(m->code, 0x1000000u);  // 16 bytes short of a lap: intact
            EXPECT_EQ(m->data, MSG_Word(payload));
            EXPECT_EQ(warning, "");
            MSG_QueueClear(&q);
        } else {
            EXPECT_EQ(m->code, 0x21u);
            EXPECT_NE(warning.find("queued message 0x1000000 dropped"), std::string::npos) << warning;
        }
    }
}

// The node pool grows through the global allocator; when that runs dry the
// program ends with the allocator's message, never with a null node.
TEST(MessageQueueDeathTest, APoolThatCannotGrowEndsWithAMessage) {
    EXPECT_EXIT(
        {
            const uint32_t block = 1u << 20;
            while (MEM_GetMainHeap()->GetLargestAllocation() > 2 * block) MEM_Alloc(block);
            MessageQueue q{};
            MSG_CreateQueue(&q);
            for (;;) MSG_QueueAdd(&q, 1, 0, 0);
        },
        testing::ExitedWithCode(PC_FATAL_EXIT_CODE), "Out of memory requesting 336 bytes");
}

}  // namespace
