#pragma once
// The graphics device of targets whose loaders make textures: a recording
// device (no GPU), full screen at 1024 x 768 without shader model 3.
#include "platform/host/gfx_record.h"

// Installs a recording system over the adapter and makes its device ready.
void FUZZ_StartRecordingDevice(const RecordAdapter& adapter = RECORD_DefaultAdapter());
