#pragma once

struct CharacterProxy;

// The character proxy an instance may hold, as the instance matrix update
// keeps it with the instance: the yaw it is asked to turn to and the
// gathering of its contacts.
void PHYS_SetCharacterProxyYaw(CharacterProxy* proxy, float yaw);
void PHYS_GatherCharacterProxyContacts(CharacterProxy* proxy);
