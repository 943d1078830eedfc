#include "tests/support/scratch_directory.h"

#include <random>
#include <string>
#include <system_error>

namespace testing_support {

std::filesystem::path MakeScratchDirectory(const char* label) {
  std::error_code error;
  const std::filesystem::path base = std::filesystem::temp_directory_path(error);
  if (error) return {};
  std::random_device seed;
  std::mt19937_64 random(seed());
  // create_directory fails on an existing name, so concurrent tests never
  // share a directory.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path dir = base / (std::string(label) + "." + std::to_string(random()));
    if (std::filesystem::create_directory(dir, error)) return dir;
  }
  return {};
}

}  // namespace testing_support
