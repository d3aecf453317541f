/*
 * Ties an object's life to its renderer: construction numbers and links it, destruction unlinks
 * it, and without a renderer Release deletes it at once.
 */
#include "render/pc/render_resource.h"

#include "render/pc/render_device.h"

namespace {

uint32_t s_nextSerial = 1;

}  // namespace

PCRenderResource::PCRenderResource(PCRenderDevice* renderer) : m_serial(s_nextSerial++), m_renderer(renderer) {
    if (renderer) renderer->LinkResource(this);
}

PCRenderResource::~PCRenderResource() {
    if (m_renderer) m_renderer->UnlinkResource(this);
}

void PCRenderResource::Release() {
    if (m_renderer)
        m_renderer->Defer(this);
    else
        delete this;
}
