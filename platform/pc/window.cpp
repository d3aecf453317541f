#include "platform/pc/window.h"

void* g_pcMainWindow;

// The window comes with the application shell; with none open these do nothing.
void PC_HideMainWindow() {}

void PC_DestroyMainWindow() {
    g_pcMainWindow = nullptr;
}
