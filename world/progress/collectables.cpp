#include "world/progress/collectables.h"

// The statistics come with the chapters and rewards; until then there is
// nothing to publish.
void COLLECT_Publish(int32_t) {}
