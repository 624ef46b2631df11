// Preloaded into a program, makes every memory allocation fail, as when memory
// has run out: a program that needs none runs as it always does.

#include <errno.h>

#include <cstddef>

extern "C" {

void* malloc(std::size_t)
{
    errno = ENOMEM;
    return nullptr;
}

void* calloc(std::size_t, std::size_t)
{
    errno = ENOMEM;
    return nullptr;
}

void* realloc(void*, std::size_t)
{
    errno = ENOMEM;
    return nullptr;
}

void* aligned_alloc(std::size_t, std::size_t)
{
    errno = ENOMEM;
    return nullptr;
}

int posix_memalign(void**, std::size_t, std::size_t)
{
    return ENOMEM;
}

void free(void*) {}
}
