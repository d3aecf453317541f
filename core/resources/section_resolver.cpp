/*
 * Keeps one resolver per section type in a table indexed by the type number, and supplies the
 * do-nothing defaults a resolver inherits for hooks it does not override. SECTION_InitResolvers
 * fills the table and picks the section heap. A resolver meant to replace a built-in one has to be
 * installed after that call, because the set-up overwrites the entries it builds.
 */
#include "core/resources/section_resolver.h"

#include "audio/sound_banks.h"
#include "core/memory/allocator.h"
#include "core/resources/anim_section_resolver.h"
#include "core/resources/dtp_data.h"
#include "core/resources/heap_section_resolver.h"
#include "core/resources/shader_section_resolver.h"
#include "render/port/texture_resolver.h"

namespace {

Heap* g_sectionHeap;
SectionResolver* g_resolvers[kSectionTypeCount];

}  // namespace

SectionResolver::~SectionResolver() = default;

void SectionResolver::Reuse(uint32_t, uint32_t, uint32_t) {
}
void SectionResolver::Loaded(uint32_t, const SectionHeader&) {
}
void SectionResolver::Finished(uint32_t, const SectionHeader&) {
}
bool SectionResolver::KeepsUntilReplaced() const {
    return false;
}
bool SectionResolver::HoldsSectionBytes() const {
    return true;
}

void SECTION_InitResolvers() {
    // The heap pointer doubles as the built flag: once it is set, a further call cannot overwrite
    // resolvers installed since through SECTION_SetResolver.
    if (g_sectionHeap) return;
    MEM_EnsureInitialised();
    g_sectionHeap = MEM_GetMainHeap();
    // Built once and kept for the whole run.
    g_resolvers[0] = new HeapSectionResolver;
    g_resolvers[SECTIONTYPE_EMPTY] = new EmptySectionResolver;
    g_resolvers[SECTIONTYPE_ANIMATION] = new AnimSectionResolver;
    g_resolvers[4] = new HeapSectionResolver;
    g_resolvers[SECTIONTYPE_TEXTURE] = TEXRES_Create();
    g_resolvers[SECTIONTYPE_SOUNDBANK] = SoundBankResolver::Create();
    g_resolvers[SECTIONTYPE_DTPDATA] = new DTPDataResolver;
    g_resolvers[SECTIONTYPE_SHADER] = new ShaderSectionResolver;
    g_resolvers[10] = new HeapSectionResolver;
}

SectionResolver* SECTION_GetResolver(uint32_t type) {
    // The type is unsigned, so one comparison bounds the index; an unfilled entry is null from
    // static storage.
    return type < kSectionTypeCount ? g_resolvers[type] : nullptr;
}

SectionResolver* SECTION_SetResolver(uint32_t type, SectionResolver* resolver) {
    if (type >= kSectionTypeCount) return nullptr;
    SectionResolver* previous = g_resolvers[type];
    g_resolvers[type] = resolver;
    return previous;
}

Heap* SECTION_GetHeap() {
    return g_sectionHeap;
}
