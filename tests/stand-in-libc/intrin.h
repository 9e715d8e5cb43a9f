// The core's library surface, <intrin.h> (see cstddef): MSVC's intrinsic
// that gives the frame's address, where the compiler has no
// __builtin_frame_address.
#pragma once

extern "C" void* _AddressOfReturnAddress();
