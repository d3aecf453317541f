/*
 * Turns shader variants into device shaders and shares them by identity. An acquire looks through
 * the list of its kind for a shader whose 16-byte header matches and adds a reference, or else
 * builds a new shader and puts it at the head. Each release must pair with one acquire; the last
 * one unlinks the node and deletes the shader. The variant's code stays with the shader, so the
 * device object can be dropped and made again when the device is lost and returns.
 */
#include "render/pc/shader_cache.h"

#include <cstring>

#include "core/memory/allocator.h"
#include "render/pc/shader_record.h"

namespace {

// Recognised by its address, not its contents, so every variant without a header must point at
// this one array.
const uint32_t kNoIdentity[4] = {};
uint32_t s_nextSerial = 1;

}  // namespace

ShaderCode SHADER_ReadVariant(const uint32_t* variant, bool copy) {
    const uint32_t* start = variant;
    bool ownsCopy = false;
    if (copy) {
        // The variant ends with its end token; a header's identity never
        // holds one.
        const bool header = variant[0] == kShaderVariantMarker && variant[1] == kShaderVariantMarker2;
        const uint32_t* code = header ? variant + 4 : variant;
        uint32_t words = 0;
        while (code[words] != kShaderEndToken) ++words;
        // The loop stops on the end token without counting it, hence the 1. Nine words before the
        // token plus a header give 9 + 1 + 4 = 14 words, or 56 bytes.
        words += 1 + (header ? 4 : 0);
        uint32_t* block = static_cast<uint32_t*>(MEM_Alloc(words * 4));
        memcpy(block, variant, words * 4);
        start = block;
        ownsCopy = true;
    }
    const bool header = start[0] == kShaderVariantMarker && start[1] == kShaderVariantMarker2;
    return ShaderCode{header ? start : kNoIdentity, header ? start + 4 : start, ownsCopy};
}

void SHADER_FreeCode(ShaderCode* code) {
    // The block must be freed by its start, which is the header when there is one and the code
    // otherwise. Clearing the view afterwards makes a second call harmless.
    if (code->ownsCopy) MEM_Free(const_cast<uint32_t*>(code->header == kNoIdentity ? code->code : code->header));
    *code = ShaderCode{kNoIdentity, nullptr, false};
}

bool SHADER_HasNoIdentity(const ShaderCode& code) {
    return code.header == kNoIdentity;
}

// --- Shaders ------------------------------------------------------------------------

PCShader::PCShader(const uint32_t* variant, bool copy, bool pixel)
    : m_code(SHADER_ReadVariant(variant, copy)), m_pixel(pixel), m_serial(s_nextSerial++) {
}

PCShader::~PCShader() {
    OnDeviceLost();
    SHADER_FreeCode(&m_code);
}

bool PCShader::OnDeviceReady() {
    // Drops any device shader still held, so that a repeated call doesn't leak a reference.
    OnDeviceLost();
    if (!m_code.code) return true;
    HostGfxDevice* device = g_pcDeviceManager->GetDevice();
    m_shader = m_pixel ? device->CreatePixelShader(m_code.code) : device->CreateVertexShader(m_code.code);
    if (m_shader) return true;
    Fail();
    return false;
}

void PCShader::OnDeviceLost() {
    if (m_shader) m_shader->Release();
    m_shader = nullptr;
}

// --- The cache ------------------------------------------------------------------------

ShaderCache::~ShaderCache() {
    DeleteAll(&m_pixelShaders);
    DeleteAll(&m_vertexShaders);
}

void ShaderCache::DeleteAll(Node** list) {
    AllocatorBase* pool = MEM_GetPoolForSize(sizeof(Node));
    while (Node* node = *list) {
        *list = node->next;
        delete node->shader;
        pool->Free(node);
    }
}

template <class Shader>
Shader* ShaderCache::Acquire(Node** list, uint32_t* live, uint32_t* most, const uint32_t* variant, bool copy) {
    // Counts acquisitions, not distinct shaders: two acquires of one identity raise this by two
    // but leave one node.
    if (++*live > *most) *most = *live;
    // Only a view for the lookup; the copy, if asked for, is made by the new shader's constructor,
    // so a hit allocates nothing.
    const ShaderCode code = SHADER_ReadVariant(variant, false);
    if (!SHADER_HasNoIdentity(code)) {
        for (Node* node = *list; node; node = node->next) {
            if (memcmp(node->shader->GetCode().header, code.header, sizeof(uint32_t) * 4) == 0) {
                ++node->shader->m_referenceCount;
                return static_cast<Shader*>(node->shader);
            }
        }
    }
    Shader* shader = new Shader(variant, copy);
    Node* node = static_cast<Node*>(MEM_GetPoolForSize(sizeof(Node))->Allocate(sizeof(Node), 0));
    *node = Node{*list, shader};
    *list = node;
    return shader;
}

void ShaderCache::Release(Node** list, uint32_t* live, PCShader* shader) {
    --*live;
    // Walking the links rather than the nodes lets the head be unlinked like any other node.
    for (Node** link = list; *link; link = &(*link)->next) {
        Node* node = *link;
        if (node->shader != shader) continue;
        if (--shader->m_referenceCount == 0) {
            *link = node->next;
            MEM_GetPoolForSize(sizeof(Node))->Free(node);
            delete shader;
        }
        return;
    }
}

PCPixelShader* ShaderCache::AcquirePixelShader(const uint32_t* variant, bool copy) {
    return Acquire<PCPixelShader>(&m_pixelShaders, &livePixelShaders, &mostPixelShaders, variant, copy);
}

PCVertexShader* ShaderCache::AcquireVertexShader(const uint32_t* variant, bool copy) {
    return Acquire<PCVertexShader>(&m_vertexShaders, &liveVertexShaders, &mostVertexShaders, variant, copy);
}

void ShaderCache::ReleasePixelShader(PCPixelShader* shader) {
    Release(&m_pixelShaders, &livePixelShaders, shader);
}

void ShaderCache::ReleaseVertexShader(PCVertexShader* shader) {
    Release(&m_vertexShaders, &liveVertexShaders, shader);
}
