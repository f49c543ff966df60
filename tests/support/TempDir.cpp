/*
 * Claims a new, uniquely named directory in the constructor and deletes it with its contents in
 * the destructor.
 */
#include "tests/support/TempDir.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <random>

namespace TestSupport {

TempDir::TempDir() {
    const char* base = std::getenv("TW_TEST_TMP");
    std::filesystem::path root = base ? base : std::filesystem::temp_directory_path() / "tumblewick-tests";
    std::filesystem::create_directories(root);
    static std::atomic<int> counter{0};
    std::random_device rd;
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The pid separates concurrent processes, the counter objects within one process.
        auto candidate = root / ("t" + std::to_string(getpid()) + "-" + std::to_string(counter++) + "-" +
                                 std::to_string(rd() % 100000));
        // False means the name already exists, so another owner's folder is not adopted and the
        // next name is tried.
        if (std::filesystem::create_directory(candidate)) {
            _path = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary folder under " + root.string());
}

TempDir::~TempDir() {
    // With an error code, a failed removal doesn't throw from the destructor, which would
    // terminate the process.
    std::error_code ec;
    std::filesystem::remove_all(_path, ec);
}

}  // namespace TestSupport
