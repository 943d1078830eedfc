/*
 * Moves whole files between disk and strings through standard streams.
 */
#include "tests/support/file_text.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace testing_support {

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // Closing flushes the buffer, so a write error that appears only then still reaches the check
  // below.
  out.close();
  EXPECT_TRUE(out) << "cannot write " << path;
}

}  // namespace testing_support
