#pragma once
#include <cstdint>

class SectionBounds;
struct ContactDefList;
struct InstanceSoundDefs;
struct UnitSoundMarker;

// The checks of sound definitions where a unit or an object file arrives:
// every list and record lies in the file, counts are not negative, and the
// lists ending with null end inside their section. A fault ends the program
// with the file's message (SectionBounds). Entry numbers, actions and ids are
// checked where they are used.

// An object's sound information (null: none), or a marker's definitions.
void SOUND_CheckDefinitions(const SectionBounds& b, const InstanceSoundDefs* defs);
void SOUND_CheckContactList(const SectionBounds& b, const ContactDefList* list);
// The unit's markers: their definitions and their triggers.
void SOUND_CheckMarkers(const SectionBounds& b, const UnitSoundMarker* markers, int32_t count);
