#include "core/trace/call_record.h"

CallRecorder g_callRecorder;
