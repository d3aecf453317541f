#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct CharacterProxy;

// Keeps an instance's character proxy with the instance when it is moved.
void PHYS_SetCharacterProxyBase(CharacterProxy* proxy, const Vector& point);
void PHYS_SyncCharacterProxy(CharacterProxy* proxy);
