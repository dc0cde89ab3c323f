// Preloaded (LD_PRELOAD) into a process by tst_surete: memory freed is never given back nor
// used again, so that whatever a buffer held when it was freed stays there to be seen.
// Never beside a sanitizer's own allocator.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <malloc.h>

extern "C" {

void* __libc_malloc(size_t);

void free(void*) {}

void* realloc(void* ancien, size_t taille)
{
    // Always moved: the old block keeps what it held.
    void* nouveau = __libc_malloc(taille ? taille : 1);
    if (nouveau && ancien)
        std::memcpy(nouveau, ancien, std::min(malloc_usable_size(ancien), taille));
    return nouveau;
}

} // extern "C"
