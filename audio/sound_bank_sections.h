#pragma once
#include "core/resources/heap_section_resolver.h"

// Sound-bank sections (type 6). Until the sound layer registers its banks,
// a bank is kept as plain data on the section heap.
class SoundBankSectionResolver final : public HeapSectionResolver {};
