// A transport library that the loader must refuse or retry: built with
// FAKE_VERSION it carries another product version; built with NO_PTRS it
// lacks the pointer-block export.
#include "base/transport.h"

extern "C" {
extern const char ZvkProductVersion[];
const char ZvkProductVersion[] = FAKE_VERSION;
extern const zvk::tcp_lib_vect tcp_h_vect;
const zvk::tcp_lib_vect tcp_h_vect{};
extern const char dtcpdrv[64];
const char dtcpdrv[64] = {};
#ifndef NO_PTRS
extern void* ZvkPtrs;
void* ZvkPtrs = nullptr;
#endif
}
