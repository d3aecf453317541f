#pragma once

// Destroys the input manager; safe when none was created.
void INPUT_Shutdown();
