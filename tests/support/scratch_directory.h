// A new empty directory for one test's files, under the system's temporary
// directory, on every platform.
#ifndef TESTS_SUPPORT_SCRATCH_DIRECTORY_H_
#define TESTS_SUPPORT_SCRATCH_DIRECTORY_H_

#include <filesystem>

namespace testing_support {

// Creates <temporary directory>/<label>.<random>; empty on failure. The
// caller removes it.
std::filesystem::path MakeScratchDirectory(const char* label);

}  // namespace testing_support

#endif  // TESTS_SUPPORT_SCRATCH_DIRECTORY_H_
