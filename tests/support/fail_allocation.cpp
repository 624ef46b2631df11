// Preloaded into a program, makes memory allocations fail, as when memory has
// run out: a program that needs none runs as it always does. Every allocation
// fails, or, as the environment asks, only some:
//
//   MACROLIST_TEST_FAILED_ALLOCATION=N  the Nth allocation of the program (from
//                                       1) fails, and every other one is made,
//                                       as when memory runs out for a moment
//   MACROLIST_TEST_HELD_BYTES=B         an allocation fails when the blocks the
//                                       program holds would come to more than B
//                                       bytes
//
// Those made are the C library's own, and given back to it.

#include <errno.h>
#include <malloc.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* block);
}

namespace {

// The budget, read from the environment once the C library has made it.
struct budget {
    bool known = false;
    bool any = false;        // a budget is set: allocations within it are made
    long long failed = -1;   // the allocation that fails, or -1 for none
    long long asked = 0;     // allocations asked for so far
    long long bytes = -1;    // that may be held, or -1 for any number
    long long held = 0;      // bytes held now
};
budget limits;

long long setting(const char* name)
{
    const char* const value = std::getenv(name);
    return value == nullptr ? -1 : std::strtoll(value, nullptr, 10);
}

// Whether an allocation that adds more bytes to those the program holds is made;
// the dynamic loader's own, before the environment is there, always is.
bool allowed(std::size_t more)
{
    if (!limits.known) {
        if (environ == nullptr)
            return true;
        limits.known = true;
        limits.failed = setting("MACROLIST_TEST_FAILED_ALLOCATION");
        limits.bytes = setting("MACROLIST_TEST_HELD_BYTES");
        limits.any = limits.failed >= 0 || limits.bytes >= 0;
    }
    if (!limits.any || ++limits.asked == limits.failed ||
        (limits.bytes >= 0 && limits.held + static_cast<long long>(more) > limits.bytes)) {
        errno = ENOMEM;
        return false;
    }
    return true;
}

void* made(void* block)
{
    if (block != nullptr)
        limits.held += static_cast<long long>(malloc_usable_size(block));
    return block;
}

void given_back(void* block)
{
    if (block != nullptr)
        limits.held -= static_cast<long long>(malloc_usable_size(block));
}

}  // namespace

extern "C" {

void* malloc(std::size_t size)
{
    return allowed(size) ? made(__libc_malloc(size)) : nullptr;
}

void* calloc(std::size_t count, std::size_t size)
{
    return allowed(count * size) ? made(__libc_calloc(count, size)) : nullptr;
}

void* realloc(void* block, std::size_t size)
{
    const std::size_t before = malloc_usable_size(block);
    if (!allowed(size > before ? size - before : 0))
        return nullptr;
    void* const moved = __libc_realloc(block, size);
    if (moved != nullptr || size == 0)
        limits.held -= static_cast<long long>(before);
    return made(moved);
}

void* aligned_alloc(std::size_t alignment, std::size_t size)
{
    return allowed(size) ? made(__libc_memalign(alignment, size)) : nullptr;
}

int posix_memalign(void** block, std::size_t alignment, std::size_t size)
{
    if (!allowed(size))
        return ENOMEM;
    *block = made(__libc_memalign(alignment, size));
    return *block != nullptr ? 0 : ENOMEM;
}

// Without a budget, what little was made before the environment was there stays.
void free(void* block)
{
    if (!limits.any)
        return;
    given_back(block);
    __libc_free(block);
}
}
