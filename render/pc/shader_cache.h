#pragma once
#include <cstdint>

#include "platform/host/gfx_device.h"
#include "render/pc/device_manager.h"

// The view of one variant of a shader record: its header (or a shared header
// of zeros for variants without one) and its code. A copy holds the whole
// variant, header words included.
struct ShaderCode {
    const uint32_t* header;
    const uint32_t* code;
    bool ownsCopy;
};
// Reads the variant at the address, copying it when asked.
ShaderCode SHADER_ReadVariant(const uint32_t* variant, bool copy);
void SHADER_FreeCode(ShaderCode* code);
// True for the shared header of variants without one: they are never shared.
bool SHADER_HasNoIdentity(const ShaderCode& code);

// A device shader made from a variant, alive across lost devices; shared by
// every set slot whose variant has the same identity.
class PCShader : public PCDeviceListener {
public:
    PCShader(const uint32_t* variant, bool copy, bool pixel);
    ~PCShader() override;

    bool OnDeviceReady() override;
    void OnDeviceLost() override;

    HostGfxShader* GetShader() const { return m_shader; }
    const ShaderCode& GetCode() const { return m_code; }
    bool IsPixelShader() const { return m_pixel; }
    // Creation order, the fixed order in which draws sort by shader.
    uint32_t GetSerial() const { return m_serial; }

    uint32_t m_referenceCount = 1;

private:
    HostGfxShader* m_shader = nullptr;
    ShaderCode m_code;
    bool m_pixel;
    uint32_t m_serial;
};

class PCVertexShader : public PCShader {
public:
    PCVertexShader(const uint32_t* variant, bool copy) : PCShader(variant, copy, false) { CreateIfReady(); }
};

class PCPixelShader : public PCShader {
public:
    PCPixelShader(const uint32_t* variant, bool copy) : PCShader(variant, copy, true) { CreateIfReady(); }
};

// Every live shader, by kind, so that variants of one identity share one.
class ShaderCache {
public:
    ShaderCache() = default;
    ~ShaderCache();
    ShaderCache(const ShaderCache&) = delete;
    ShaderCache& operator=(const ShaderCache&) = delete;

    PCPixelShader* AcquirePixelShader(const uint32_t* variant, bool copy);
    PCVertexShader* AcquireVertexShader(const uint32_t* variant, bool copy);
    void ReleasePixelShader(PCPixelShader* shader);
    void ReleaseVertexShader(PCVertexShader* shader);

    uint32_t livePixelShaders = 0, liveVertexShaders = 0;
    uint32_t mostPixelShaders = 0, mostVertexShaders = 0;

private:
    struct Node {
        Node* next;
        PCShader* shader;
    };
    template <class Shader>
    Shader* Acquire(Node** list, uint32_t* live, uint32_t* most, const uint32_t* variant, bool copy);
    void Release(Node** list, uint32_t* live, PCShader* shader);
    static void DeleteAll(Node** list);

    Node* m_pixelShaders = nullptr;
    Node* m_vertexShaders = nullptr;
};
