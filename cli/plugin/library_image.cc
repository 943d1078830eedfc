/*
 * Compares what an ELF file's headers promise with the file's real size, so that a damaged library
 * is turned down with a reason instead of being mapped. The size is measured first, then the ELF
 * header is read and its program header table walked entry by entry. An empty result means no
 * objection, which is also the answer for a file that cannot be opened or measured. On Windows the
 * result is always empty.
 */
#include "cli/plugin/library_image.h"

#if !defined(_WIN32)
#include <elf.h>
#endif

#include <cstdint>
#include <cstring>
#include <fstream>

namespace ruleset_cli {

#if defined(_WIN32)

// The loader of Windows checks a PE image's sections against the file
// itself and fails the load of a truncated one.
std::string CheckLibraryImage(const std::string&) { return std::string(); }

#else

namespace {

#if UINTPTR_MAX == 0xFFFFFFFFu
using Ehdr = Elf32_Ehdr;
using Phdr = Elf32_Phdr;
constexpr unsigned char kClass = ELFCLASS32;
#else
using Ehdr = Elf64_Ehdr;
using Phdr = Elf64_Phdr;
constexpr unsigned char kClass = ELFCLASS64;
#endif

}  // namespace

std::string CheckLibraryImage(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::string();
  in.seekg(0, std::ios::end);
  const std::streamoff end = in.tellg();
  if (end < 0) return std::string();
  const auto size = static_cast<std::uint64_t>(end);
  in.seekg(0);

  Ehdr header;
  if (size < sizeof header || !in.read(reinterpret_cast<char*>(&header), sizeof header)) {
    return "not a shared library (too short)";
  }
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) return "not a shared library";
  // The walk below steps by sizeof(Phdr), so a table with another entry size would be misread.
  if (header.e_ident[EI_CLASS] != kClass || header.e_type != ET_DYN ||
      header.e_phentsize != sizeof(Phdr)) {
    return "not a shared library for this machine";
  }
  const std::uint64_t tableEnd =
      static_cast<std::uint64_t>(header.e_phoff) +
      static_cast<std::uint64_t>(header.e_phnum) * sizeof(Phdr);
  if (header.e_phnum == 0 || tableEnd > size) return "truncated (its headers lie past its end)";
  for (unsigned i = 0; i < header.e_phnum; ++i) {
    Phdr segment;
    in.seekg(static_cast<std::streamoff>(header.e_phoff + i * sizeof(Phdr)));
    if (!in.read(reinterpret_cast<char*>(&segment), sizeof segment)) {
      return "truncated (its headers cannot be read)";
    }
    if (segment.p_type != PT_LOAD) continue;
    // p_filesz counts here, not p_memsz: the zero-filled rest of a segment takes no bytes of the
    // file.
    const std::uint64_t segmentEnd = static_cast<std::uint64_t>(segment.p_offset) +
                                     static_cast<std::uint64_t>(segment.p_filesz);
    // A sum below its own offset has wrapped around. In a 4096-byte file, offset 3584 plus 512
    // ends at 4096 and passes; offset 4096 plus 512 gives 4608 and is refused.
    if (segmentEnd < segment.p_offset || segmentEnd > size) {
      return "truncated (" + std::to_string(size) + " bytes, its segments need " +
             std::to_string(segmentEnd) + ")";
    }
  }
  return std::string();
}

#endif

}  // namespace ruleset_cli
