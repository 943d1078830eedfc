// Whole files as text, for tests that write fixtures and read what a
// program wrote. Bytes are kept as they are (binary mode).
#ifndef TESTS_SUPPORT_FILE_TEXT_H_
#define TESTS_SUPPORT_FILE_TEXT_H_

#include <filesystem>
#include <string>

namespace testing_support {

// The bytes of the file at `path`; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

// Creates or truncates the file at `path` and writes `text` to it; fails
// the current test when that is not possible.
void WriteFile(const std::filesystem::path& path, const std::string& text);

}  // namespace testing_support

#endif  // TESTS_SUPPORT_FILE_TEXT_H_
