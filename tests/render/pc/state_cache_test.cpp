// What the render-state cache sends to the device, on the recording device.

#include "render/pc/state_cache.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "render/pc/device_texture.h"
#include "render/pc/draw_list.h"
#include "render/pc/transient_buffers.h"
#include "render/pc/transient_heap.h"
#include "render/pc/vertex_declaration.h"
#include "tests/render/recorded_manager.h"

namespace {

// These tests call the state cache, the draw list and the draw from memory, and compare what
// reached the recording device, either as log lines or as the device's own state arrays.
// RenderState builds an expected log line, so its format must match the one the device writes. A
// cache test first brings the cache to a known state, then clears the log, so that only the change
// under test is left in it. Sending a state already in force must leave the log empty, which is
// why the order of calls, and in places of table rows, matters. The draw list tests need no
// device: their items and materials record the calls made to them.
std::string RenderState(uint32_t state, uint32_t value) {
    char line[64];
    snprintf(line, sizeof line, "SetRenderState %u 0x%08x", state, value);
    return line;
}

class StateCacheTest : public ReadyDeviceTest {
protected:
    PCStateCache* Cache() const { return Manager()->GetStateCache(); }
    const uint32_t* DeviceStates() const { return System().device->renderStates; }
};

TEST_F(StateCacheTest, BlendModesSendTheirRowOnceAndTheOpaqueModeUndoesThem) {
    struct Case {
        uint32_t modeFlags;
        // Compared as a whole list, so the order in which the states are sent counts too.
        std::vector<std::string> toMode2;
        std::vector<std::string> backToOpaque;
    };
    const Case cases[] = {
        {0,
         {RenderState(HOST_RS_ALPHABLENDENABLE, 1), RenderState(HOST_RS_ALPHATESTENABLE, 1),
          RenderState(HOST_RS_ALPHAFUNC, HOST_CMP_GREATEREQUAL), RenderState(HOST_RS_ALPHAREF, 1),
          RenderState(HOST_RS_BLENDOP, HOST_BLENDOP_ADD), RenderState(HOST_RS_SRCBLEND, HOST_BLEND_SRCALPHA),
          RenderState(HOST_RS_DESTBLEND, HOST_BLEND_INVSRCALPHA), RenderState(HOST_RS_ZWRITEENABLE, 0)},
         {RenderState(HOST_RS_ALPHABLENDENABLE, 0), RenderState(HOST_RS_ALPHATESTENABLE, 0),
          RenderState(HOST_RS_ZWRITEENABLE, 1)}},
        // No depth writes: the opaque mode keeps them off.
        {MODE_NO_DEPTH_WRITES,
         {RenderState(HOST_RS_ALPHABLENDENABLE, 1), RenderState(HOST_RS_ALPHATESTENABLE, 1),
          RenderState(HOST_RS_ALPHAFUNC, HOST_CMP_GREATEREQUAL), RenderState(HOST_RS_ALPHAREF, 1),
          RenderState(HOST_RS_BLENDOP, HOST_BLENDOP_ADD), RenderState(HOST_RS_SRCBLEND, HOST_BLEND_SRCALPHA),
          RenderState(HOST_RS_DESTBLEND, HOST_BLEND_INVSRCALPHA)},
         {RenderState(HOST_RS_ALPHABLENDENABLE, 0), RenderState(HOST_RS_ALPHATESTENABLE, 0)}},
    };
    for (const Case& c : cases) {
        Cache()->OnDeviceReady();
        Cache()->SetModeFlags(c.modeFlags);
        // The flags and the reset come before the log is cleared, so the lines seen belong only to
        // the step from mode 0 to mode 2.
        Cache()->ResetBlendMode();
        System().ClearLog();
        Cache()->SetBlendMode(2);
        EXPECT_EQ(Lines("SetRenderState"), c.toMode2) << c.modeFlags;
        System().ClearLog();
        Cache()->SetBlendMode(2);
        EXPECT_TRUE(System().log.empty()) << c.modeFlags;
        // Going back sends only the enables and, where it had changed, the depth write. The
        // compare function, reference and blend factors have no effect while testing and blending
        // are off, so they stay as they are.
        Cache()->SetBlendMode(0);
        EXPECT_EQ(Lines("SetRenderState"), c.backToOpaque) << c.modeFlags;
    }
}

TEST_F(StateCacheTest, ModeFlagsReachTheDepthCullAndColourStates) {
    struct Case {
        const char* what;
        // A bit set in forcedMask takes its value from forcedValues, and the other bits come from
        // the request. With MODE_TWO_SIDED in the mask and 0 in the values, a request for
        // two-sided drawing is overruled.
        uint32_t forcedMask, forcedValues, requested;
        uint32_t zEnable, zFunc, zWrite, cull, colourWrites;
    };
    // 0x600 is the always bit 0x400 plus 0x200 for no depth writes. With both set the depth buffer
    // is neither tested nor changed, so the test can be off. With always alone it must stay on,
    // because turning the depth test off also stops depth writes. In the last column 0xF writes
    // all four channels and 0x8 only alpha.
    const Case cases[] = {
        {"nothing set", 0, 0, 0, 1, HOST_CMP_LESSEQUAL, 1, HOST_CULL_CW, 0xF},
        {"no depth writes and always: no depth test", 0, 0, 0x600, 0, HOST_CMP_ALWAYS, 0, HOST_CULL_CW, 0xF},
        {"always alone keeps the test", 0, 0, 0x400, 1, HOST_CMP_ALWAYS, 1, HOST_CULL_CW, 0xF},
        {"two-sided", 0, 0, MODE_TWO_SIDED, 1, HOST_CMP_LESSEQUAL, 1, HOST_CULL_NONE, 0xF},
        {"a forced cull mask keeps culling on", MODE_TWO_SIDED, 0, MODE_TWO_SIDED, 1, HOST_CMP_LESSEQUAL, 1,
         HOST_CULL_CW, 0xF},
        {"forced two-sided", MODE_TWO_SIDED, MODE_TWO_SIDED, 0, 1, HOST_CMP_LESSEQUAL, 1, HOST_CULL_NONE, 0xF},
        {"no colour, no alpha", 0, 0, MODE_NO_COLOUR_WRITES | MODE_NO_ALPHA_WRITES, 1, HOST_CMP_LESSEQUAL, 1,
         HOST_CULL_CW, 0},
        {"no colour", 0, 0, MODE_NO_COLOUR_WRITES, 1, HOST_CMP_LESSEQUAL, 1, HOST_CULL_CW, 0x8},
    };
    for (const Case& c : cases) {
        Cache()->OnDeviceReady();
        Cache()->ResetBlendMode();
        Cache()->SetForcedModeFlags(c.forcedMask, c.forcedValues);
        Cache()->SetModeFlags(c.requested);
        EXPECT_EQ(DeviceStates()[HOST_RS_ZENABLE], c.zEnable) << c.what;
        EXPECT_EQ(DeviceStates()[HOST_RS_ZFUNC], c.zFunc) << c.what;
        EXPECT_EQ(DeviceStates()[HOST_RS_ZWRITEENABLE], c.zWrite) << c.what;
        EXPECT_EQ(DeviceStates()[HOST_RS_CULLMODE], c.cull) << c.what;
        EXPECT_EQ(DeviceStates()[HOST_RS_COLORWRITEENABLE], c.colourWrites) << c.what;
    }
    // Only changed bits are sent again.
    System().ClearLog();
    // The last case left exactly these flags in force with nothing forced, so nothing may be sent.
    // A case added after it would have to end on the same flags.
    Cache()->SetModeFlags(MODE_NO_COLOUR_WRITES);
    EXPECT_TRUE(System().log.empty());
    // Bits outside the mask do not count.
    Cache()->SetModeFlags(MODE_NO_COLOUR_WRITES | 0x1000);
    EXPECT_TRUE(System().log.empty());
}

TEST_F(StateCacheTest, BlendedModesWriteDepthOnlyWhenAsked) {
    Cache()->ResetBlendMode();
    Cache()->SetModeFlags(0);
    Cache()->SetBlendMode(3);
    EXPECT_EQ(DeviceStates()[HOST_RS_ZWRITEENABLE], 0u);
    // The new flag takes effect at once, without setting the blend mode again.
    Cache()->SetModeFlags(MODE_BLENDED_DEPTH_WRITES);
    EXPECT_EQ(DeviceStates()[HOST_RS_ZWRITEENABLE], 1u);
    // When both flags are set, the one that forbids depth writes wins.
    Cache()->SetModeFlags(MODE_BLENDED_DEPTH_WRITES | MODE_NO_DEPTH_WRITES);
    EXPECT_EQ(DeviceStates()[HOST_RS_ZWRITEENABLE], 0u);
    // The additive modes fade to nothing in fog; the fog colour comes back after.
    Cache()->SetFog(0xFF102030, true);
    Cache()->SetBlendMode(2);
    EXPECT_EQ(DeviceStates()[HOST_RS_FOGCOLOR], 0xFF102030u);
    Cache()->SetBlendMode(3);
    EXPECT_EQ(DeviceStates()[HOST_RS_FOGCOLOR], 0u);
    Cache()->SetBlendMode(2);
    EXPECT_EQ(DeviceStates()[HOST_RS_FOGCOLOR], 0xFF102030u);
    Cache()->SetBlendMode(8);
    // Each byte of the factor is 0x80, 128 of 255, so about half in every channel.
    EXPECT_EQ(DeviceStates()[HOST_RS_BLENDFACTOR], 0x80808080u);
}

class StateCacheFilterTest : public ReadyDeviceTest {
protected:
    // The cap of 4 is what shows up as the anisotropy in the expected lines for level 18.
    static RecordAdapter FourTimesAnisotropic() {
        RecordAdapter adapter = RECORD_DefaultAdapter();
        adapter.caps.maxAnisotropy = 4;
        return adapter;
    }
    StateCacheFilterTest() : ReadyDeviceTest({FourTimesAnisotropic()}) {}
};

TEST_F(StateCacheFilterTest, FilterLevelsAreCappedByTheBestFilter) {
    // The expected lines below hold only for this best level, so a different one stops the test
    // here.
    ASSERT_EQ(Manager()->GetTextureFilterLevel(), 6u);
    PCStateCache* cache = Manager()->GetStateCache();
    struct Case {
        uint32_t level;
        std::vector<std::string> sent;
    };
    // The lines read sampler, state, value. The rows depend on their order: 256 sends nothing
    // because 18 before it was already capped to the same best level. Levels 5 and 0 give equal
    // lines and both are sent, so the cache compares the capped level, not the single states.
    const Case cases[] = {
        {18, {"SetSamplerState 2 5 2", "SetSamplerState 2 6 3", "SetSamplerState 2 7 2", "SetSamplerState 2 10 4"}},
        {256, {}},  // the best level, already in force
        {1, {"SetSamplerState 2 5 2", "SetSamplerState 2 6 2", "SetSamplerState 2 7 1"}},
        {2, {"SetSamplerState 2 5 2", "SetSamplerState 2 6 2", "SetSamplerState 2 7 2"}},
        {5, {"SetSamplerState 2 5 1", "SetSamplerState 2 6 1", "SetSamplerState 2 7 0"}},  // others: point
        {0, {"SetSamplerState 2 5 1", "SetSamplerState 2 6 1", "SetSamplerState 2 7 0"}},
    };
    for (const Case& c : cases) {
        System().ClearLog();
        cache->SetSamplerFilter(2, c.level);
        EXPECT_EQ(Lines("SetSamplerState"), c.sent) << c.level;
    }
    // A texture brings its own filter level.
    PCDeviceTexture texture(4, 4, HOST_FMT_A8R8G8B8, 1, TEXKIND_STATIC, 18);
    System().ClearLog();
    cache->SetTexture(3, &texture);
    // Setting the same texture again must send nothing, which leaves one line in the log.
    cache->SetTexture(3, &texture);
    EXPECT_EQ(Lines("SetTexture").size(), 1u);
    EXPECT_EQ(Lines("SetSamplerState 3 10"), std::vector<std::string>{"SetSamplerState 3 10 4"});
    // Unbinding is logged as object #0, the form the device uses for null.
    cache->SetTexture(3, nullptr);
    EXPECT_EQ(Lines("SetTexture 3 #0").size(), 1u);
}

TEST_F(StateCacheTest, CombinerModesAreRecordedOnceAndApplied) {
    Cache()->SetCombinerMode(2);
    Cache()->SetCombinerMode(7);
    Cache()->SetCombinerMode(2);
    Cache()->SetCombinerMode(2);
    // Modes 2 and 7 are each recorded on first use. Returning to 2 applies its block again without
    // recording, and the repeated 2 does nothing, which makes two recordings and three
    // applications.
    EXPECT_EQ(System().Count("BeginStateBlock"), 2);
    EXPECT_EQ(System().Count("ApplyStateBlock"), 3);
    // Mode 2: texture 1 times the specular colour, doubled, into temp, then
    // current plus temp times its alpha.
    const uint32_t(*stages)[HOST_TSS_COUNT] = System().device->stageStates;
    EXPECT_EQ(stages[0][HOST_TSS_COLOROP], uint32_t(HOST_TOP_MODULATE2X));
    EXPECT_EQ(stages[1][HOST_TSS_COLORARG2], uint32_t(HOST_TA_SPECULAR));
    EXPECT_EQ(stages[1][HOST_TSS_RESULTARG], uint32_t(HOST_TA_TEMP));
    EXPECT_EQ(stages[2][HOST_TSS_COLOROP], uint32_t(HOST_TOP_MULTIPLYADD));
    EXPECT_EQ(stages[2][HOST_TSS_COLORARG2], uint32_t(HOST_TA_TEMP | HOST_TA_ALPHAREPLICATE));
    // Modes past the table are mode 0; a lost device records them again.
    Cache()->SetCombinerMode(40);
    EXPECT_EQ(Cache()->GetCombinerMode(), 0u);
    // A disabled colour operation ends the chain, so mode 0 leaves only stage 0 at work.
    EXPECT_EQ(stages[1][HOST_TSS_COLOROP], uint32_t(HOST_TOP_DISABLE));
    Cache()->OnDeviceLost();
    // One block each for modes 2, 7 and 0. The last was recorded when 40 fell back to it.
    EXPECT_EQ(System().Count("ReleaseStateBlock"), 3);
}

TEST_F(StateCacheTest, StreamsIndicesAndShadersAreSentOnChange) {
    const HostVertexElement elements[] = {{0, 0, HOST_DECLTYPE_FLOAT3, 0, HOST_DECLUSAGE_POSITION, 0}, HOST_DECL_END};
    VertexDeclaration* declaration = VertexDeclaration::Get(elements);
    TransientVertexPool pool(1024, 1);
    // Two spans of four vertices from one pool. They start at different places in one buffer,
    // which must not count as a change of stream.
    const VertexSpan a(&pool, declaration, 4), b(&pool, declaration, 4);
    System().ClearLog();
    Cache()->SetVertexStream(&a, nullptr);
    Cache()->SetVertexStream(&b, nullptr);  // the same buffer and stride
    EXPECT_EQ(System().Count("SetVertexDeclaration"), 1);
    EXPECT_EQ(System().Count("SetStreamSource"), 1);
    Cache()->SetVertexStream(nullptr, nullptr);
    // Stops the test when nothing was logged, since back() on an empty list is undefined.
    ASSERT_EQ(System().Count("SetStreamSource"), 2);
    EXPECT_EQ(Lines("SetStreamSource").back(), "SetStreamSource 0 #0 offset=0 stride=0");
    // The declaration forgotten with the stream is sent again.
    Cache()->SetVertexStream(&a, nullptr);
    EXPECT_EQ(System().Count("SetVertexDeclaration"), 2);
    // No index buffer was set before, so null is already in force and is not sent.
    Cache()->SetIndices(nullptr);
    EXPECT_EQ(System().Count("SetIndices"), 0);
}

TEST_F(StateCacheTest, TransformsAreUploadedTransposedWhenChanged) {
    Matrix view = MATH_IdentityMatrix;
    // Row 3 holds the translation, here 1, 2, 3.
    view.m[3][0] = 1;
    view.m[3][1] = 2;
    view.m[3][2] = 3;
    Matrix projection = MATH_IdentityMatrix;
    projection.m[2][3] = 1;
    Cache()->SetViewProjection(view, projection);
    System().ClearLog();
    Cache()->UploadTransforms();
    // Columns of the view, then of view × projection, then the same for the
    // world (identity) composed with them.
    EXPECT_EQ(Lines("SetVertexShaderConstantF"), (std::vector<std::string>{"SetVertexShaderConstantF 8 8 1 0 0 1",
                                                                           "SetVertexShaderConstantF 0 8 1 0 0 1"}));
    System().ClearLog();
    Cache()->UploadTransforms();
    EXPECT_TRUE(System().log.empty());
    Matrix world = MATH_IdentityMatrix;
    world.m[0][0] = 2;
    Cache()->SetWorld(world);
    Cache()->UploadTransforms();
    // Only registers 0 to 7 depend on the world matrix, so 8 to 15 are not sent again. Column 0 of
    // world × view is now 2 0 0 1: the x scale is doubled and the translation stays.
    EXPECT_EQ(Lines("SetVertexShaderConstantF"), std::vector<std::string>{"SetVertexShaderConstantF 0 8 2 0 0 1"});
}

// An item whose order rule is a table: keeps[i][j] says item i may stay
// before item j.
class TableItem : public DrawItem {
public:
    // The id is also the row and column in the 3 by 3 table, so it must be 0 to 2. The table is
    // not copied and must outlive the item.
    TableItem(int id, const bool (*keeps)[3]) : id(id), m_keeps(keeps) {}
    void Draw(uint32_t, const DrawItem* previous) override {
        drawn.push_back(id);
        // -1 stands for no predecessor, so it cannot be taken for an id.
        previousIds.push_back(previous ? static_cast<const TableItem*>(previous)->id : -1);
    }
    bool KeepsOrder(uint32_t, const DrawItem* other) const override {
        return m_keeps[id][static_cast<const TableItem*>(other)->id];
    }
    uint32_t GetPassFlags() const override { return 0; }
    uint32_t GetFlags() const override { return 0; }
    int id;
    // Shared by all items, so one list shows the order across the whole draw. They have to be
    // cleared before a draw that is to be checked.
    static std::vector<int> drawn, previousIds;

private:
    const bool (*m_keeps)[3];
};
std::vector<int> TableItem::drawn, TableItem::previousIds;

// Behaves just like TableItem but is another class, which is what the predecessor rule in the
// drawing test looks at.
class OtherItem : public TableItem {
    using TableItem::TableItem;
};

std::vector<int> Order(const TransientList& list) {
    std::vector<int> ids;
    for (const TransientListNode* node = list.GetHead(); node; node = node->next)
        ids.push_back(static_cast<const TableItem*>(node->item)->id);
    return ids;
}

TEST(DrawListTest, SortsAreStableAndFollowTheirRules) {
    TransientHeap heap(4096);
    const bool all[3][3] = {{true, true, true}, {true, true, true}, {true, true, true}};
    // All false, even for an item against itself.
    const bool none[3][3] = {};
    // Only the entry for item 0 before item 1 is false, so those two change places and item 2
    // stays last.
    const bool firstBlocks[3][3] = {{true, false, true}, {true, true, true}, {true, true, true}};
    struct Case {
        const char* what;
        const bool (*keeps)[3];
        std::vector<int> sorted;
    };
    const Case cases[] = {
        {"each may precede the next: order kept", all, {0, 1, 2}},
        {"none may: the merge turns the order over", none, {2, 1, 0}},
        {"the first may not stay before the second", firstBlocks, {1, 0, 2}},
    };
    for (const Case& c : cases) {
        TransientList list(&heap);
        TableItem items[3] = {{0, c.keeps}, {1, c.keeps}, {2, c.keeps}};
        // Add puts an item at the head, so adding from 2 down to 0 gives the list 0, 1, 2.
        for (int i = 2; i >= 0; --i) list.Add(&items[i]);
        RENDER_SortDrawList(&list, 0);
        EXPECT_EQ(Order(list), c.sorted) << c.what;
        // By depth, equal keys: deepest first, equal depths in order.
        const float depths[3] = {1.0f, 3.0f, 1.0f};
        for (int i = 0; i < 3; ++i) items[i].sortDepth = depths[i];
        // The same items go into a second list. This works because the links are in the list's
        // nodes and not in the items.
        TransientList byDepth(&heap);
        for (int i = 2; i >= 0; --i) byDepth.Add(&items[i]);
        RENDER_SortDrawListByDepth(&byDepth);
        // Item 1 has depth 3 and comes first. Items 0 and 2 share depth 1 and keep their order.
        // The result is the same for every table, so this sort does not follow KeepsOrder.
        EXPECT_EQ(Order(byDepth), (std::vector<int>{1, 0, 2})) << c.what;
    }
    // Drawing hands each item its predecessor only when of the same class.
    TransientList mixed(&heap);
    TableItem a(0, all), b(1, all);
    OtherItem o(2, all);
    mixed.Add(&o);
    mixed.Add(&b);
    mixed.Add(&a);
    TableItem::drawn.clear();
    TableItem::previousIds.clear();
    // The return value is the last item drawn, here o at the tail of the list.
    EXPECT_EQ(RENDER_DrawList(&mixed, 0), &o);
    EXPECT_EQ(TableItem::drawn, (std::vector<int>{0, 1, 2}));
    // Item 0 has nothing before it, item 1 gets item 0, and o gets nothing because the item before
    // it is of another class.
    EXPECT_EQ(TableItem::previousIds, (std::vector<int>{-1, 0, -1}));
}

class CountingMaterial : public DrawMaterial {
public:
    explicit CountingMaterial(uint32_t key) : m_key(key) {}
    uint32_t SortKey() const override { return m_key; }
    void Begin() override { ++begun; }
    void End() override { ++ended; }
    // Public counts, so a test can see how often each material was opened and closed.
    int begun = 0, ended = 0;

private:
    uint32_t m_key;
};

TEST(DrawListTest, MaterialsOrderTheSortAndBracketTheirItems) {
    TransientHeap heap(4096);
    const bool all[3][3] = {{true, true, true}, {true, true, true}, {true, true, true}};
    // As a signed number 0x80000000 would be negative and sort before 7. Compared unsigned it
    // comes last.
    CountingMaterial high(0x80000000), low(7);
    TableItem items[3] = {{0, all}, {1, all}, {2, all}};
    items[0].material = &high;
    items[1].material = &low;
    items[2].material = &low;
    TransientList list(&heap);
    for (int i = 2; i >= 0; --i) list.Add(&items[i]);
    RENDER_SortDrawList(&list, 0);
    // Keys compare unsigned.
    EXPECT_EQ(Order(list), (std::vector<int>{1, 2, 0}));
    // The third argument is the material already open. The call ends high, begins low for items 1
    // and 2, ends low, and begins high again for item 0. The material returned is still open: high
    // has ended only once, so closing it is left to the caller.
    EXPECT_EQ(RENDER_DrawListWithMaterials(&list, 0, &high), &high);
    EXPECT_EQ(high.ended, 1);
    EXPECT_EQ(low.begun, 1);
    EXPECT_EQ(low.ended, 1);
    EXPECT_EQ(high.begun, 1);
}

TEST_F(StateCacheTest, IndexedTrianglesDrawFromMemory) {
    HostGfxDevice* device = Manager()->GetDevice();
    // Five vertices of two floats each. Filled with 0 to 9, vertex k holds 2k and 2k + 1, so the
    // values drawn tell which vertices were read.
    HostGfxBuffer* vertices = device->CreateVertexBuffer(8 * 5, 0, 0, HOST_POOL_MANAGED);
    HostGfxBuffer* indices = device->CreateIndexBuffer(2 * 6, 0, HOST_FMT_INDEX16, HOST_POOL_MANAGED);
    void* data;
    // A size of 0 locks the whole buffer.
    ASSERT_TRUE(vertices->Lock(0, 0, &data, 0));
    for (int i = 0; i < 10; ++i) static_cast<float*>(data)[i] = float(i);
    vertices->Unlock();
    ASSERT_TRUE(indices->Lock(0, 0, &data, 0));
    const uint16_t quad[6] = {0, 1, 2, 2, 3, 0};
    memcpy(data, quad, sizeof quad);
    indices->Unlock();
    device->SetStreamSource(0, vertices, 8, 8);  // the stream starts at vertex 1
    device->SetIndices(indices);
    struct Case {
        int32_t baseVertex;
        std::vector<float> drawn;
    };
    // The vertex read is index + base + 1, the 1 coming from the stream's offset. With base 0,
    // index 0 reads vertex 1, the values 2 and 3. With base -1 the two cancel out and index 0
    // reads vertex 0, the values 0 and 1.
    const Case cases[] = {
        {0, {2, 3, 4, 5, 6, 7, 6, 7, 8, 9, 2, 3}},
        {-1, {0, 1, 2, 3, 4, 5, 4, 5, 6, 7, 0, 1}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(RENDER_DrawIndexedAsUP(device, HOST_PT_TRIANGLELIST, c.baseVertex, 0, 4, 0, 2));
        const std::vector<uint8_t>& bytes = System().device->lastUserVertices;
        // The size is checked first, because the comparison below reads as many floats as the case
        // expects.
        ASSERT_EQ(bytes.size(), c.drawn.size() * 4);
        EXPECT_EQ(std::vector<float>(reinterpret_cast<const float*>(bytes.data()),
                                     reinterpret_cast<const float*>(bytes.data()) + c.drawn.size()),
                  c.drawn);
        HostGfxBuffer* stream;
        uint32_t offset, stride;
        // Drawing from user memory unbinds stream 0 in Direct3D 9, so the helper has to put the
        // buffer, offset and stride back for later draws.
        device->GetStreamSource(0, &stream, &offset, &stride);
        EXPECT_EQ(stream, vertices);
        EXPECT_EQ(offset, 8u);
    }
    // Indices that point past the buffer draw nothing.
    EXPECT_FALSE(RENDER_DrawIndexedAsUP(device, HOST_PT_TRIANGLELIST, 2, 0, 4, 0, 2));
    vertices->Release();
    indices->Release();
}

}  // namespace
