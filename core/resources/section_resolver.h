#pragma once
#include <cstdint>

#include "core/resources/section_format.h"

class Heap;

// A handle is a 32-bit value whose meaning is the resolver's own; this one
// stands for no resource.
constexpr uint32_t kSectionNoHandle = 0xFFFFFFFFu;

// Turns the sections of one type into resources: gives the memory a
// section's bytes are streamed into, counts the uses of resources shared
// between files, answers the lookups of relocations and frees a resource
// when its last user goes. Calls come from inside FileSystem::Pump.
class SectionResolver {
public:
    virtual ~SectionResolver();

    // A handle for the section's resource. alreadyLoaded true: the resource
    // is present and has gained a use; the section's bytes are passed over.
    virtual uint32_t Begin(uint32_t id, uint16_t tag, uint32_t size, bool* alreadyLoaded) = 0;
    // A language change hands a kept resource over to the section of the new
    // language with the same id and type, which is then streamed into it.
    virtual void Reuse(uint32_t handle, uint32_t id, uint32_t size);
    // Drops one use.
    virtual void Release(uint32_t handle) = 0;
    // length bytes at offset within the section; returns how many it took.
    // Taking fewer makes the loader offer the rest again later.
    virtual uint32_t Receive(uint32_t handle, const void* data, uint32_t length, uint32_t offset) = 0;
    // The section's data has arrived and its relocations are applied. Not
    // called for a section of size 0.
    virtual void Loaded(uint32_t handle, const SectionHeader& header);
    // A begun section of a cancelled load is dropped.
    virtual void Abandon(uint32_t handle) = 0;
    // The whole file is complete.
    virtual void Finished(uint32_t handle, const SectionHeader& header);
    // True: on a language change the resource stays until the new language's
    // section of the same id has been streamed into it (Reuse).
    virtual bool KeepsUntilReplaced() const;
    // False when the data the resolver hands out is a record of its own
    // rather than the section's bytes: relocations have nothing to patch.
    virtual bool HoldsSectionBytes() const;
    virtual void* GetData(uint32_t handle) = 0;
    virtual uint32_t GetSize(uint32_t handle) = 0;
    virtual uint32_t GetUseCount(uint32_t handle) = 0;
    // The handle of a resource id (relocation kinds 1 to 3).
    virtual uint32_t Lookup(uint32_t id) = 0;
};

// Builds the registry of one resolver per section type and makes the main
// heap the section heap; later calls do nothing. The first load request
// calls it.
void SECTION_InitResolvers();
// The resolver of a type; null for types without one (3, 8, 11 and above).
SectionResolver* SECTION_GetResolver(uint32_t type);
// Installs the resolver of a type (a subsystem handing in its own) and
// returns the one it replaces. The registry does not own either.
SectionResolver* SECTION_SetResolver(uint32_t type, SectionResolver* resolver);
// The heap section data is allocated on; null until the registry is built.
Heap* SECTION_GetHeap();
