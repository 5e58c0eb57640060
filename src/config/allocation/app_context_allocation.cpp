// The program's global allocation functions. A failed allocation that the caller cannot
// handle ends the process at once with a report naming the size asked for, instead of an
// exception that nothing in the program is prepared to catch.
//
// The report is written without allocating, since the heap is what just failed. The nothrow
// forms keep their contract and hand back null. Every delete form pairs with these news.

#include <unistd.h>

#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

[[noreturn]] void allocation_failed(std::size_t size) noexcept {
    char digits[24];
    std::size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + size % 10);
        size /= 10;
    } while (size != 0);

    constexpr char PREFIX[] = "memory allocation of ";
    constexpr char SUFFIX[] = " bytes failed\n";
    char report[sizeof PREFIX + sizeof digits + sizeof SUFFIX];
    std::size_t length = 0;
    for (std::size_t i = 0; i + 1 < sizeof PREFIX; ++i) report[length++] = PREFIX[i];
    while (count != 0) report[length++] = digits[--count];
    for (std::size_t i = 0; i + 1 < sizeof SUFFIX; ++i) report[length++] = SUFFIX[i];

    const char* rest = report;
    while (length != 0) {
        const ssize_t written = ::write(STDERR_FILENO, rest, length);
        if (written <= 0) break;
        rest += written;
        length -= static_cast<std::size_t>(written);
    }
    std::signal(SIGABRT, SIG_DFL);
    std::abort();
}

// Null only when the heap is exhausted and no new-handler is installed (or it gave up).
void* try_allocate(std::size_t size, std::size_t alignment) {
    if (size == 0) size = 1;
    if (alignment < sizeof(void*)) alignment = sizeof(void*);
    for (;;) {
        void* block = nullptr;
        if (alignment <= alignof(std::max_align_t)) {
            block = std::malloc(size);
        } else if (::posix_memalign(&block, alignment, size) != 0) {
            block = nullptr;
        }
        if (block != nullptr) return block;
        const std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) return nullptr;
        handler();
    }
}

void* allocate_or_die(std::size_t size, std::size_t alignment) {
    void* block = try_allocate(size, alignment);
    if (block == nullptr) allocation_failed(size);
    return block;
}

void* allocate_or_null(std::size_t size, std::size_t alignment) noexcept {
    try {
        return try_allocate(size, alignment);
    } catch (...) {
        // A new-handler may give up by throwing; the nothrow forms report that as null.
        return nullptr;
    }
}

constexpr std::size_t DEFAULT_ALIGNMENT = __STDCPP_DEFAULT_NEW_ALIGNMENT__;

}  // namespace

void* operator new(std::size_t size) { return allocate_or_die(size, DEFAULT_ALIGNMENT); }
void* operator new[](std::size_t size) { return allocate_or_die(size, DEFAULT_ALIGNMENT); }
void* operator new(std::size_t size, std::align_val_t alignment) {
    return allocate_or_die(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return allocate_or_die(size, static_cast<std::size_t>(alignment));
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocate_or_null(size, DEFAULT_ALIGNMENT);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocate_or_null(size, DEFAULT_ALIGNMENT);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocate_or_null(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocate_or_null(size, static_cast<std::size_t>(alignment));
}

void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { std::free(block); }
