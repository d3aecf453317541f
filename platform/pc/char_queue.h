#pragma once
#include <cstdint>

// Characters typed into the window, as UTF-16 code units, for the menus'
// text entry. Holds 128; a character typed into a full queue is dropped.

// 0 when the queue is full, else 1.
uint8_t PC_PushChar(uint16_t codeUnit);
// 0 when the queue is empty.
uint16_t PC_PopChar();
void PC_ClearChars();
