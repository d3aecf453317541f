#pragma once

// The single-instance guard: a lock file named after the guard, holding the
// owner's process id, under $XDG_RUNTIME_DIR; under /tmp when that is unset
// or no safe lock file can be had there. Only a regular file of this user
// with no other name serves: links are never followed.

// True when another process holds the guard of this name.
bool HOST_IsInstanceLockHeld(const char* name);
// Takes the guard and keeps it until HOST_ReleaseInstanceLock. False when
// another process holds it, or when no lock file can be opened in either
// folder: that is said on standard error, since the program must not run
// unguarded.
bool HOST_AcquireInstanceLock(const char* name);
void HOST_ReleaseInstanceLock();
// Asks the process holding the guard to bring its window forward; true when
// the request was delivered. It goes only to the process that holds the lock
// now, and only when that process is this program.
bool HOST_ActivateInstanceLockOwner(const char* name);
// True once after another process asked this one to come forward.
bool HOST_TakeActivationRequest();
