// Exits with 0 when memory cannot be allocated: it tells whether the allocation
// shim takes effect here (a sanitizer or valgrind brings an allocator of its own).

#include <cstdlib>

int main()
{
    void* volatile block = std::malloc(64);
    return block == nullptr ? 0 : 1;
}
