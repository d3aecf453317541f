#pragma once
#include <cstddef>

// Inside the host layer: low address space that the leak checker is not told
// about (HOST_ReserveLow registers its reservations for scanning).
void* HOST_ReserveLowPages(size_t size);
