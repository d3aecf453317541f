#pragma once

struct CharacterProxy;

// The character proxy an instance may hold, as the instance matrix update
// keeps it with the instance: the yaw it is asked to turn to and the
// gathering of its contacts.
void PHYS_SetCharacterProxyYaw(CharacterProxy* proxy, float yaw);
void PHYS_GatherCharacterProxyContacts(CharacterProxy* proxy);
// Switch the proxy's collision off and on.
void PHYS_SuspendCharacterProxy(CharacterProxy* proxy);
void PHYS_ResumeCharacterProxy(CharacterProxy* proxy);
