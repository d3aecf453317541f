/*
 * Lays a component chain out as binary records in a section: the chain record, one block of
 * sequences, one block of components, and the names and lists they point at. Blocks are reserved
 * first and linked to their owner by offset. Component indices in a sequence are stored unchanged,
 * so the order of the components vector is the numbering the records use.
 */
#include "tools/units/chain_writer.h"

#include <cstring>

#include "tools/units/section_builder.h"
#include "world/units/component_format.h"

namespace {

uint32_t Text(SectionBuilder& b, const std::string& text) {
    const uint32_t at = b.Reserve(uint32_t(text.size() + 1), 1);
    memcpy(b.At(at), text.c_str(), text.size() + 1);
    return at;
}

// A key list: the count, then pairs whose first is the key.
uint32_t KeyList(SectionBuilder& b, const std::vector<int16_t>& keys) {
    // Each key takes a 4-byte pair whose second half is not written here: three keys sit at bytes
    // 4, 8 and 12. An empty list still gets a block, with count 0.
    const uint32_t at = b.Reserve(uint32_t(sizeof(ComponentKeyList) + 4 * keys.size()), 4);
    b.PutWord(at, uint32_t(keys.size()));
    for (size_t i = 0; i < keys.size(); ++i) b.PutHalf(at + 4 + uint32_t(4 * i), uint16_t(keys[i]));
    return at;
}

// The count is written even when it is 0, but then the table and its pointer are left out.
void Alternatives(SectionBuilder& b, uint32_t tableAt, uint32_t countAt,
                  const std::vector<std::vector<int16_t>>& lists) {
    b.PutWord(countAt, uint32_t(lists.size()));
    if (lists.empty()) return;
    const uint32_t table = b.Reserve(uint32_t(4 * lists.size()), 4);
    for (size_t i = 0; i < lists.size(); ++i) b.Point(table + uint32_t(4 * i), KeyList(b, lists[i]));
    b.Point(tableAt, table);
}

}  // namespace

uint32_t CHAIN_Build(SectionBuilder& b, const ChainDesc& desc) {
    const uint32_t chain = b.Reserve(sizeof(ChainData), 4);
    b.Point(chain + offsetof(ChainData, name), Text(b, desc.name));
    b.PutWord(chain + offsetof(ChainData, firstSequence), uint32_t(desc.firstSequence));
    b.PutWord(chain + offsetof(ChainData, sequenceCount), uint32_t(desc.sequences.size()));
    b.PutWord(chain + offsetof(ChainData, componentCount), uint32_t(desc.components.size()));
    // One unbroken block, so that sequence s lies at sizeof(ChainSequence) * s; the component
    // lists get blocks of their own.
    const uint32_t sequences = b.Reserve(uint32_t(sizeof(ChainSequence) * desc.sequences.size()), 4);
    if (!desc.sequences.empty()) b.Point(chain + offsetof(ChainData, sequences), sequences);
    for (size_t s = 0; s < desc.sequences.size(); ++s) {
        const ChainSequenceDesc& d = desc.sequences[s];
        const uint32_t at = sequences + uint32_t(sizeof(ChainSequence) * s);
        // At most 15 bytes of the name go in: a 20-byte name loses its last five.
        memcpy(b.At(at), d.name.c_str(), d.name.size() < 15 ? d.name.size() : 15);
        // The default of -1 is stored as 0xFFFF, the same bits that previous gets below.
        b.PutHalf(at + offsetof(ChainSequence, next), uint16_t(d.next));
        b.PutHalf(at + offsetof(ChainSequence, previous), 0xFFFF);
        b.PutHalf(at + offsetof(ChainSequence, length), uint16_t(d.components.size()));
        const uint32_t list = b.Reserve(uint32_t(2 * d.components.size()), 2);
        for (size_t i = 0; i < d.components.size(); ++i) b.PutHalf(list + uint32_t(2 * i), uint16_t(d.components[i]));
        b.Point(at + offsetof(ChainSequence, components), list);
    }
    const uint32_t components = b.Reserve(uint32_t(sizeof(ChainComponent) * desc.components.size()), 4);
    if (!desc.components.empty()) b.Point(chain + offsetof(ChainData, components), components);
    for (size_t c = 0; c < desc.components.size(); ++c) {
        const ChainComponentDesc& d = desc.components[c];
        const uint32_t at = components + uint32_t(sizeof(ChainComponent) * c);
        b.Point(at + offsetof(ChainComponent, unitName), Text(b, d.unitName));
        b.Point(at + offsetof(ChainComponent, groups), KeyList(b, d.groups));
        Alternatives(b, at + offsetof(ChainComponent, groupAlternatives),
                     at + offsetof(ChainComponent, groupAlternativeCount), d.groupAlternatives);
        b.Point(at + offsetof(ChainComponent, intros), KeyList(b, d.intros));
        Alternatives(b, at + offsetof(ChainComponent, introAlternatives),
                     at + offsetof(ChainComponent, introAlternativeCount), d.introAlternatives);
        b.PutWord(at + offsetof(ChainComponent, lastSequence), 0xFFFFFFFFu);
    }
    return chain;
}
