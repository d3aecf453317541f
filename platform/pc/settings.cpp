#include "platform/pc/settings.h"

PCSettings g_pcSettings;
