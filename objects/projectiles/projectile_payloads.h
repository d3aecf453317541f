#pragma once
// The message payloads of projectiles and the weapons that fire them
// (ProjectileLaunch, ProjectileImpact, ProjectileWarning, FireRecord) are
// declared with every other message record.
#include "world/messages/message_records.h"
