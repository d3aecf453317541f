#include "core/general_data.h"

uint8_t* g_generalGameData;
int16_t* g_playerObjectList;
int16_t* g_playerSubstitutionTable;
