// Private memory in whole pages straight from the system (anonymous mappings), for the
// allocators of the core and the server that hand memory back on their own terms. The calls
// keep no state but the page size, so that they work before the first static constructor
// and after the last static destructor, on any thread.
#pragma once

#include <cstddef>

// The system's page size in bytes; 0 when the system does not tell it.
size_t GetPageSize() noexcept;

// Maps cb bytes (a multiple of the page size) of read-write memory that reads as zeros; null
// when the system gives none.
void* MapPages(size_t cb) noexcept;
// The same at an address that is a multiple of cb, a power of two that is a multiple of the
// page size.
void* MapAlignedPages(size_t cb) noexcept;
// Gives the pages of [pv, pv + cb) back to the system; pv and cb are page-aligned and lie in
// memory of MapPages or MapAlignedPages. A part of a mapping may be given back.
void UnmapPages(void* pv, size_t cb) noexcept;

// Reserves cb bytes of address space (a multiple of the page size) without memory: the pages
// cannot be touched until committed. Null when the system has no such room.
void* ReservePages(size_t cb) noexcept;
// Makes pages of a reserved range read-write memory that reads as zeros; false when the
// system refused.
bool CommitPages(void* pv, size_t cb) noexcept;
// Gives the memory of committed pages back and makes them reserved only again.
void DecommitPages(void* pv, size_t cb) noexcept;

// Brings the pages of [pv, pv + cb) into memory as if written, in one call instead of a
// fault for every page. False only when the system has no such call (an older kernel), so
// that the caller stops asking; any other failure is ignored, and the pages then come in as
// they are touched.
bool PopulatePages(void* pv, size_t cb) noexcept;
// Gives the memory of the pages of [pv, pv + cb) back while keeping them mapped: touched
// again, they read as zeros. False when the system refused (the pages keep their bytes).
bool DiscardPages(void* pv, size_t cb) noexcept;
