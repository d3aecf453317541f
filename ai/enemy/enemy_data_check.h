#pragma once

class SectionBounds;
struct ObjectData;

// Checks an enemy object's data block and its tuning records before any of
// it is followed: the tag, the record list, a default record, every record
// and its parents in the file with finite parent chains, and each
// sub-record holding the bytes its readers take. A fault ends the program
// with the loader's message.
void ENEMY_CheckObjectData(const SectionBounds& bounds, ObjectData* object);
