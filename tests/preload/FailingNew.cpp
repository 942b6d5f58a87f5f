// Loaded into the built program (LD_PRELOAD) by the tests of running out of memory: once the
// file named by OMBRIX_FAIL_NEW_AFTER exists, the next allocation of more than a few bytes
// throws std::bad_alloc, as it would under a small `ulimit -v`; every other one is the C
// library's. (Under the sanitizers no allocation ever fails: they end the program instead.)
#include <cstdlib>
#include <new>

#include <unistd.h>

namespace {

bool failed = false;

void* allocate(std::size_t size)
{
    if (!failed && size > 32) {
        const char* trigger = std::getenv("OMBRIX_FAIL_NEW_AFTER");
        if (trigger != nullptr && access(trigger, F_OK) == 0) {
            failed = true;
            throw std::bad_alloc();
        }
    }
    void* memory = std::malloc(size == 0 ? 1 : size);
    if (memory == nullptr)
        throw std::bad_alloc();
    return memory;
}

} // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t& /*tag*/) noexcept
{
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t /*size*/) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t /*size*/) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t& /*tag*/) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t& /*tag*/) noexcept { std::free(memory); }
