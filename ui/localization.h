#pragma once

// The UTF-8 text of localized message number; "ERROR OUT OF TABLE RANGE"
// when no table is loaded or the number lies outside it.
const char* LOCALS_GetText(int number);
