#pragma once

// The single-instance guard: a lock file under $XDG_RUNTIME_DIR (else /tmp)
// named after the guard, holding the owner's process id.

// True when another process holds the guard of this name.
bool HOST_IsInstanceLockHeld(const char* name);
// Takes the guard and keeps it until HOST_ReleaseInstanceLock; false when
// another process holds it.
bool HOST_AcquireInstanceLock(const char* name);
void HOST_ReleaseInstanceLock();
// Asks the process holding the guard to bring its window forward; true when
// the request was delivered.
bool HOST_ActivateInstanceLockOwner(const char* name);
// True once after another process asked this one to come forward.
bool HOST_TakeActivationRequest();
