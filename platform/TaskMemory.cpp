/*
 * Maps the COM task allocator straight onto malloc and free.
 */
#include <cstdlib>

#include "QETm2vFile3/ComBase.h"

void* CoTaskMemAlloc(std::size_t cb) { return std::malloc(cb); }

void CoTaskMemFree(void* pv) { std::free(pv); }
