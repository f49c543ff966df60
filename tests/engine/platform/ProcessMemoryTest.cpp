// Large blocks get pages of their own once the game fixes the heap's threshold, and those pages
// go back to the system when the blocks are freed, however many large blocks came before.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "engine/platform/ProcessMemory.h"

// Under AddressSanitizer malloc is served by the sanitizer's own allocator, not the C library's
// heap these settings are for.
#if defined(__SANITIZE_ADDRESS__)
#define TW_SANITIZED_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TW_SANITIZED_HEAP 1
#endif
#endif

namespace {

#if defined(__GLIBC__)
// A block the compiler cannot drop: written through and read back through a volatile pointer.
void* Touch(std::size_t bytes) {
    auto* p = static_cast<unsigned char*>(std::malloc(bytes));
    if (p) std::memset(p, 1, bytes);
    volatile unsigned char* v = p;
    return v && v[bytes - 1] == 1 ? p : nullptr;
}
#endif

TEST(ProcessMemory, LargeBlocksStayApartFromTheHeapAfterOthersWereFreed) {
#if defined(TW_SANITIZED_HEAP)
    GTEST_SKIP() << "AddressSanitizer's allocator serves malloc here, not the C library's heap";
#elif defined(__GLIBC__)
    Engine::ProcessMemory::KeepLargeBlocksApart(128 * 1024);
    const struct mallinfo2 before = mallinfo2();
    // By itself the library would raise its threshold after the first block is freed and put
    // the next ones inside the heap.
    for (std::size_t bytes : {std::size_t{4} << 20, std::size_t{3} << 20, std::size_t{1} << 20, std::size_t{256} << 10}) {
        SCOPED_TRACE(std::to_string(bytes) + " bytes");
        void* block = Touch(bytes);
        ASSERT_NE(block, nullptr);
        const struct mallinfo2 during = mallinfo2();
        EXPECT_EQ(during.hblks, before.hblks + 1) << "the block is mapped on its own";
        EXPECT_GE(during.hblkhd, before.hblkhd + bytes);
        std::free(block);
        EXPECT_EQ(mallinfo2().hblkhd, before.hblkhd) << "its pages went back when it was freed";
    }
    // Small blocks stay in the heap.
    void* small = Touch(1024);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(mallinfo2().hblks, before.hblks);
    std::free(small);
    Engine::ProcessMemory::ReleaseFreed();
#else
    GTEST_SKIP() << "the C library has no heap settings";
#endif
}

}  // namespace
