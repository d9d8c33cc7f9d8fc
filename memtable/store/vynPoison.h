// VYN_POISON / VYN_UNPOISON: mark memory the store's own allocators hold but
// have not handed out (free cells of the record slabs, free cells of the block
// arena) as unaddressable under AddressSanitizer, so that a use after free or a
// stray write into a neighbour is still reported. Without ASan they do nothing.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define VYN_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VYN_ASAN 1
#endif
#endif

#ifdef VYN_ASAN
#include <sanitizer/asan_interface.h>
#define VYN_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define VYN_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define VYN_POISON(p, n) ((void)(p), (void)(n))
#define VYN_UNPOISON(p, n) ((void)(p), (void)(n))
#endif
