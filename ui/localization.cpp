#include "ui/localization.h"

// The table itself is loaded with the user interface; before that every
// number is out of range.
const char* LOCALS_GetText(int) {
    return "ERROR OUT OF TABLE RANGE";
}
