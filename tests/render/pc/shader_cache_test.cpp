// Shader records, the shader cache and shader sets on the recording device,
// over records built for the tests and the program's own section.

#include "render/pc/shader_cache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "render/pc/builtin_shaders.h"
#include "render/pc/shader_record.h"
#include "render/pc/shader_set.h"
#include "render/pc/state_cache.h"
#include "render/shader_load.h"
#include "tests/render/recorded_manager.h"

namespace {

// Shader data is driven here from a record of words through a shader set and the cache down to the
// recording device, whose log shows which calls arrived. Each record is built by a
// ShaderRecordWriter or taken from the program's own section, and a set then hands out shaders by
// slot. What a set makes depends on the settings in force when it is built, so settings are
// applied first and the log is cleared just before the calls to be counted. The last two tests use
// no device fixture: they check the layout of the built-in records and which loaded records are
// accepted.
constexpr uint32_t kVertexVersion = HOST_VertexShaderVersion(1, 1);
constexpr uint32_t kPixelVersion = HOST_PixelShaderVersion(2, 0);

// A record's words at a 16-byte boundary, as sections place records.
class AlignedRecord {
public:
    // The four spare words leave room for the shift to the boundary. Words lie at multiples of 4,
    // so at most three are skipped: an address ending in 4 moves on by 12 bytes.
    explicit AlignedRecord(const std::vector<uint32_t>& words) : m_storage(words.size() + 4) {
        uint32_t* at = m_storage.data();
        while (reinterpret_cast<uintptr_t>(at) % 16) ++at;
        memcpy(at, words.data(), words.size() * 4);
        m_record = at;
    }
    const void* Get() const { return m_record; }

private:
    std::vector<uint32_t> m_storage;
    // Points into m_storage, so it is valid only while this object lives. Tests declare the record
    // before the sets that read it, so that it is destroyed after them.
    const uint32_t* m_record;
};

// Four words, the length callers pass to AddVariant: the version, the program, the program's
// variant number (0 here) and the end mark.
std::vector<uint32_t> Code(uint32_t version, uint32_t program) {
    return {version, program, 0, HOST_SHADER_END};
}

class ShaderCacheTest : public ReadyDeviceTest {
protected:
    ShaderCache& Cache() const { return *Manager()->GetShaderCache(); }
    void ApplyEager(bool eager) {
        GraphicsSettings settings = UsableSettings();
        settings.dontDeferShaderCreation = eager ? 1 : 0;
        Apply(settings);
    }
};

TEST_F(ShaderCacheTest, VariantsOfOneIdentityShareOneShader) {
    ShaderRecordWriter writer(4);
    const std::vector<uint32_t> code = Code(kVertexVersion, 1);
    // The last two arguments are the identity. Slots 0 and 1 get separate copies of the code with
    // the identity 7, 9, so sharing has to come from comparing identities, not places in the
    // record.
    writer.SetSlot(0, writer.AddVariant(code.data(), 4, true, 7, 9));
    writer.SetSlot(1, writer.AddVariant(code.data(), 4, true, 7, 9));   // same identity, another offset
    writer.SetSlot(2, writer.AddVariant(code.data(), 4, true, 7, 10));  // another identity
    const AlignedRecord record(writer.Words());
    System().ClearLog();
    {
        PCVertexShaderSet set(record.Get(), false, false);
        PCVertexShader* first = set.GetVariant(0);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(set.GetVariant(1), first);
        // Each slot that holds the shader counts once: slots 0 and 1.
        EXPECT_EQ(first->m_referenceCount, 2u);
        EXPECT_NE(set.GetVariant(2), first);
        EXPECT_EQ(System().Count("CreateVertexShader"), 2);
        // The live count goes by slots filled, not by distinct shaders: three slots, though the
        // device made only two shaders.
        EXPECT_EQ(Cache().liveVertexShaders, 3u);
        // A second set over the record shares the cache's shaders.
        PCVertexShaderSet again(record.Get(), true, false);
        EXPECT_EQ(again.GetVariant(0), first);
        // Two references from the first set and one from the second, which shares even though it
        // was asked to copy its code.
        EXPECT_EQ(first->m_referenceCount, 3u);
    }
    EXPECT_EQ(Cache().liveVertexShaders, 0u);
    // The peak stays after the sets are gone: three slots of the first set plus one of the second.
    EXPECT_EQ(Cache().mostVertexShaders, 4u);
    // One release for each distinct shader, when its last reference goes.
    EXPECT_EQ(System().Count("ReleaseShader"), 2);
}

TEST_F(ShaderCacheTest, VariantsWithoutHeadersAreNeverShared) {
    ShaderRecordWriter writer(3);
    const std::vector<uint32_t> code = Code(kVertexVersion, 1);
    const uint32_t offset = writer.AddVariant(code.data(), 4, false);
    writer.SetSlot(0, offset);
    writer.SetSlot(1, offset);  // one variant, two slots
    const AlignedRecord record(writer.Words());
    PCVertexShaderSet set(record.Get(), false, false);
    PCVertexShader* a = set.GetVariant(0);
    PCVertexShader* b = set.GetVariant(1);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    EXPECT_TRUE(SHADER_HasNoIdentity(a->GetCode()));
    // The offset is in bytes and the pointer steps by words, hence the division by 4. With no
    // header the code starts right at the offset, and a set that does not copy points into the
    // record itself.
    EXPECT_EQ(a->GetCode().code, static_cast<const uint32_t*>(record.Get()) + offset / 4);
    EXPECT_EQ(System().Count("CreateVertexShader"), 2);
}

TEST_F(ShaderCacheTest, CopiesHoldTheWholeVariant) {
    ShaderRecordWriter writer(2);
    const std::vector<uint32_t> code = Code(kVertexVersion, 2);
    writer.SetSlot(0, writer.AddVariant(code.data(), 4, true, 1, 2));
    writer.SetSlot(1, writer.AddVariant(code.data(), 4, false));
    const AlignedRecord record(writer.Words());
    PCVertexShaderSet set(record.Get(), true, false);
    for (uint32_t slot : {0u, 1u}) {
        const ShaderCode& copy = set.GetVariant(slot)->GetCode();
        EXPECT_TRUE(copy.ownsCopy);
        EXPECT_EQ(std::vector<uint32_t>(copy.code, copy.code + 4), code) << slot;
        const uint8_t* start = static_cast<const uint8_t*>(record.Get());
        // Word 1 of a record is its total size in bytes, so this range is the whole record. A copy
        // must lie outside it, or it would depend on the record's memory.
        EXPECT_FALSE(reinterpret_cast<const uint8_t*>(copy.code) >= start &&
                     reinterpret_cast<const uint8_t*>(copy.code) < start + writer.Words()[1])
            << slot;
    }
    // Header word 2 holds the first identity number given to AddVariant, 1 for slot 0, so the
    // header can still be read from a copy.
    EXPECT_EQ(set.GetVariant(0)->GetCode().header[2], 1u);
}

TEST_F(ShaderCacheTest, EagerSetsMakeEverySlotUnlessTheyAlwaysDefer) {
    ShaderRecordWriter writer(64);
    const std::vector<uint32_t> code = Code(kVertexVersion, 1);
    writer.SetSlot(37, writer.AddVariant(code.data(), 4, true, 37, 0));
    const AlignedRecord sparse(writer.Words());
    struct Case {
        const char* what;
        bool eager, alwaysDefer;
        // How many shaders the constructor alone makes, before any slot is asked for.
        int made;
    };
    const Case cases[] = {
        {"deferred: made on first use", false, false, 0},
        {"eager: the one existing slot is made", true, false, 1},
        {"eager but always deferred", true, true, 0},
    };
    for (const Case& c : cases) {
        // The setting has to be in force before the set is built, because an eager set makes its
        // shaders in the constructor. The log is cleared after it, so calls made by applying the
        // settings are not counted.
        ApplyEager(c.eager);
        System().ClearLog();
        PCVertexShaderSet set(sparse.Get(), false, c.alwaysDefer);
        EXPECT_EQ(set.GetVariantCount(), 64u) << c.what;
        EXPECT_EQ(System().Count("CreateVertexShader"), c.made) << c.what;
        EXPECT_NE(set.GetVariant(37), nullptr) << c.what;
        // The total is 1 in every case: the shader was made either by the constructor or by the
        // first GetVariant, never by both.
        EXPECT_EQ(System().Count("CreateVertexShader"), 1) << c.what;
        // Slots without a variant, and past the table, give nothing.
        EXPECT_EQ(set.GetVariant(3), nullptr) << c.what;
        EXPECT_EQ(set.GetVariant(64), nullptr) << c.what;
    }
}

TEST_F(ShaderCacheTest, ShadersAreMadeAgainWithANewDevice) {
    const void* record = RENDER_GetBuiltinShaderRecord(8);
    PCVertexShaderSet set(record, false, false);
    PCVertexShader* shader = set.GetVariant(VSVAR_WORLD_A);
    ASSERT_NE(shader, nullptr);
    ASSERT_NE(shader->GetShader(), nullptr);
    // The id is kept, not the pointer, because the device's shader is replaced while the
    // PCVertexShader around it stays. Later objects get higher ids, which the last check relies
    // on.
    const uint32_t before = RECORD_GetId(shader->GetShader());
    GraphicsSettings settings = UsableSettings();
    settings.antiAliasing = 1;
    Apply(settings);
    EXPECT_EQ(System().Count("ReleaseDevice"), 1);
    ASSERT_NE(shader->GetShader(), nullptr);
    EXPECT_GT(RECORD_GetId(shader->GetShader()), before);
}

TEST_F(ShaderCacheTest, WarmingUpDrawsOneTriangleInAScene) {
    ShaderRecordWriter writer(2);
    const std::vector<uint32_t> code = Code(kPixelVersion, 1);
    // Only slot 1 has a variant, so warming up the whole set must skip slot 0 and draw once.
    writer.SetSlot(1, writer.AddVariant(code.data(), 4, true, 1, 1));
    const AlignedRecord record(writer.Words());
    PCPixelShaderSet set(record.Get(), false, false);
    System().ClearLog();
    RENDER_WarmUpShaderSet(&set);
    const std::vector<std::string> expected = {
        "CreatePixelShader", "BeginScene", "SetFVF 0x8c4", "SetPixelShader", "DrawPrimitiveUP 4 1 stride=88",
        "EndScene",
    };
    std::vector<std::string> calls;
    for (const std::string& line : System().log) {
        // Keeps the log's order and drops lines that match no prefix. A call made twice is pushed
        // twice and fails the comparison.
        for (const std::string& call : expected)
            if (line.compare(0, call.size(), call) == 0) calls.push_back(call);
    }
    EXPECT_EQ(calls, expected);
    EXPECT_FALSE(Manager()->GetStateCache()->IsInScene());
    // Inside an open scene the warm-up leaves it open.
    Manager()->GetStateCache()->SetInScene(true);
    System().ClearLog();
    set.WarmUp(1);
    EXPECT_EQ(System().Count("BeginScene"), 0);
    EXPECT_EQ(System().Count("EndScene"), 0);
    EXPECT_EQ(System().Count("DrawPrimitiveUP"), 1);
}

TEST(BuiltinShadersTest, TheSectionHoldsFourteenRecordsOfOurOwnPrograms) {
    const uint32_t slots[14] = {1024, 32, 64, 8, 8, 2, 1, 32, 4, 64, 2, 1, 64, 8};
    const bool pixel[14] = {false, true, true, false, false, true, true, false, true, false, false, true, false, true};
    uint32_t size;
    const uint8_t* section = static_cast<const uint8_t*>(RENDER_GetBuiltinShaderSection(&size));
    // Records are numbered from 1, so the tables above are read at n - 1.
    for (uint32_t n = 1; n <= 14; ++n) {
        const uint8_t* record = static_cast<const uint8_t*>(RENDER_GetBuiltinShaderRecord(n));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(record) % 16, 0u) << n;
        const ShaderRecordHead* head = reinterpret_cast<const ShaderRecordHead*>(record);
        // The table has one 4-byte offset for each slot: 4096 bytes for the 1024 slots of record
        // 1.
        EXPECT_EQ(head->tableBytes / 4, slots[n - 1]) << n;
        // The size passed is what is left of the section from this record on, the furthest it may
        // reach.
        EXPECT_TRUE(SHADER_CheckRecord(record, uint32_t(section + size - record), pixel[n - 1])) << n;
    }
    // Record 8 serves the renderer's first vertex set; the +16 variants are
    // the same programs.
    const int32_t* offsets = reinterpret_cast<const int32_t*>(
        static_cast<const uint8_t*>(RENDER_GetBuiltinShaderRecord(8)) + sizeof(ShaderRecordHead));
    std::vector<uint32_t> present;
    for (uint32_t i = 0; i < 32; ++i)
        if (offsets[i] != kShaderNoVariant) present.push_back(i);
    EXPECT_EQ(present, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 9, 17, 21}));
    // Equal offsets mean that slots 1 and 17 name the same stored variant, not two copies of it.
    EXPECT_EQ(offsets[17], offsets[1]);
    EXPECT_EQ(offsets[21], offsets[5]);
    // Record 1: every terrain variant names the terrain program with its
    // own number; a light count of 7 (bits 2 to 4) has no program.
    const uint8_t* terrain = static_cast<const uint8_t*>(RENDER_GetBuiltinShaderRecord(1));
    const int32_t* slotOffsets = reinterpret_cast<const int32_t*>(terrain + sizeof(ShaderRecordHead));
    for (uint32_t v = 0; v < 1024; ++v) {
        // For example v = 28 to 31 gives 7 and has no variant, while 32 gives 8 & 7 = 0 and has
        // one.
        if (((v >> 2) & 7) == 7) {
            EXPECT_EQ(slotOffsets[v], kShaderNoVariant) << v;
            continue;
        }
        ASSERT_NE(slotOffsets[v], kShaderNoVariant) << v;
        const ShaderCode code = SHADER_ReadVariant(reinterpret_cast<const uint32_t*>(terrain + slotOffsets[v]), false);
        EXPECT_EQ(code.code[1], uint32_t(HOST_VSPROG_TERRAIN)) << v;
        EXPECT_EQ(code.code[2], v);
    }
    EXPECT_EQ(RENDER_GetBuiltinShaderRecord(0), nullptr);
    EXPECT_EQ(RENDER_GetBuiltinShaderRecord(15), nullptr);
}

TEST(ShaderLoadTest, LoadedRecordsMustHoldOurOwnCode) {
    // Puts the kind word, 0 for vertex and 1 for pixel, before the record and loads both from load
    // memory. That memory is not freed here: the test's only clean-up is releasing the shader.
    auto section = [](uint32_t kind, const std::vector<uint32_t>& record) {
        std::vector<uint32_t> words = {kind};
        words.insert(words.end(), record.begin(), record.end());
        void* memory = RENDER_AllocateLoadMemory(uint32_t(words.size() * 4));
        memcpy(memory, words.data(), words.size() * 4);
        return RENDER_CreateShader(memory, uint32_t(words.size() * 4));
    };
    ShaderRecordWriter ours(2);
    const std::vector<uint32_t> code = Code(kVertexVersion, HOST_VSPROG_WORLD);
    ours.SetSlot(1, ours.AddVariant(code.data(), 4, true, 1, 1));
    std::vector<uint32_t> damaged = ours.Words();
    // The head takes two words and slot 0 the third, so word 3 is the offset of slot 1.
    damaged[3] = 4000;  // slot 1 past the record
    ShaderRecordWriter foreign(1);
    // This variant has a header, an identity and the same end mark as ours, so only its code words
    // can get it refused.
    const std::vector<uint32_t> bytecode = {0xFFFE0101, 0x0000001F, 0x80000000, 0x900F0000, HOST_SHADER_END};
    foreign.SetSlot(0, foreign.AddVariant(bytecode.data(), uint32_t(bytecode.size()), true, 1, 1));
    struct Case {
        const char* what;
        uint32_t kind;
        std::vector<uint32_t> record;
        bool accepted;
    };
    // In the last case a total of 4 less the 8-byte head would wrap to 0xFFFFFFFC, and a 64-byte
    // table would seem to fit.
    const Case cases[] = {
        {"our vertex program", 0, ours.Words(), true},
        {"a vertex program where a pixel shader belongs", 1, ours.Words(), false},
        {"an offset past the record", 0, damaged, false},
        {"code of another kind", 0, foreign.Words(), false},
        {"no record at all", 0, {0x07070707, 0x07070707, 0x07070707}, false},
        // The table was measured against the total less the head, which wrapped.
        {"a total smaller than the head", 0, {64, 4, 0xFFFFFFFF, 0xFFFFFFFF}, false},
    };
    for (const Case& c : cases) {
        RenderShader* shader = section(c.kind, c.record);
        EXPECT_EQ(shader->kind, c.kind) << c.what;
        // A refused record still gives a shader of the right kind, only without a set, so it has
        // to be released like the others.
        EXPECT_EQ(shader->set != nullptr, c.accepted) << c.what;
        RENDER_ReleaseShader(shader);
    }
}

}  // namespace
