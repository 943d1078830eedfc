/*
 * Implements one class twice, for Windows and for POSIX, around a single handle that is null when
 * loading failed or after Close. Find, Close and the destructor test that handle first.
 * ExportedNames differs by platform: on Windows it reads the mapped image and needs an open
 * library, while on POSIX it runs nm on the file at the stored path and does not use the handle.
 * An error text stays until a later failure replaces it.
 */
#include "tests/support/shared_library.h"

#include <cstdio>
#include <cstring>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace testing_support {

#if defined(_WIN32)

namespace {

std::string LastError() { return "Windows error " + std::to_string(GetLastError()); }

}  // namespace

SharedLibrary::SharedLibrary(const std::string& path) : m_path(path) {
  char full[MAX_PATH];
  const DWORD n = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
  // GetFullPathNameA returns 0 on failure and the needed size when the buffer is too small. With
  // 260 bytes, a 259-character path returns 259 and fits; a 260-character one returns 261, and the
  // path is used as given. The altered search path, which looks for dependencies beside the DLL,
  // calls for an absolute path.
  const char* name = n > 0 && n < sizeof full ? full : path.c_str();
  m_handle = reinterpret_cast<void*>(LoadLibraryExA(name, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
  if (m_handle == nullptr) m_error = "cannot load " + path + ": " + LastError();
}

SharedLibrary::~SharedLibrary() {
  if (m_handle != nullptr) FreeLibrary(static_cast<HMODULE>(m_handle));
}

void* SharedLibrary::Find(const char* name) const {
  if (m_handle == nullptr) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(m_handle), name));
}

bool SharedLibrary::Close() {
  if (m_handle == nullptr) return true;
  const BOOL closed = FreeLibrary(static_cast<HMODULE>(m_handle));
  // Cleared even when FreeLibrary fails, so the destructor does not release the handle a second
  // time.
  m_handle = nullptr;
  if (!closed) m_error = LastError();
  return closed != 0;
}

// The loaded image is walked from its DOS header to the export directory,
// whose name table lists the exported names.
std::vector<std::string> SharedLibrary::ExportedNames() {
  std::vector<std::string> names;
  if (m_handle == nullptr) return names;
  const auto* base = static_cast<const unsigned char*>(m_handle);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  // The DOS signature is tested first, so the NT headers, located through e_lfanew, are not read
  // when it is wrong.
  if (dos->e_magic != IMAGE_DOS_SIGNATURE || nt->Signature != IMAGE_NT_SIGNATURE) {
    m_error = m_path + " is not a PE image";
    return names;
  }
  const IMAGE_DATA_DIRECTORY& entry =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  if (entry.VirtualAddress == 0) {
    m_error = m_path + " has no export directory";
    return names;
  }
  const auto* exports =
      reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + entry.VirtualAddress);
  const auto* nameOffsets = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
  // The table holds 32-bit offsets from the image base to null-terminated names. Exports by
  // ordinal alone have no entry in it.
  for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
    names.emplace_back(reinterpret_cast<const char*>(base + nameOffsets[i]));
  }
  return names;
}

#else  // POSIX

SharedLibrary::SharedLibrary(const std::string& path) : m_path(path) {
  // RTLD_NOW makes an unresolved symbol fail here instead of at a later call; RTLD_LOCAL keeps the
  // library's symbols from resolving those of libraries loaded afterwards.
  m_handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (m_handle == nullptr) {
    const char* why = ::dlerror();
    m_error = why != nullptr ? why : "cannot load " + path;
  }
}

SharedLibrary::~SharedLibrary() {
  if (m_handle != nullptr) ::dlclose(m_handle);
}

void* SharedLibrary::Find(const char* name) const {
  // The null test matters: some systems, glibc among them, define RTLD_DEFAULT as null, and dlsym
  // would then search the whole process.
  return m_handle == nullptr ? nullptr : ::dlsym(m_handle, name);
}

bool SharedLibrary::Close() {
  if (m_handle == nullptr) return true;
  const int closed = ::dlclose(m_handle);
  m_handle = nullptr;
  if (closed != 0) {
    const char* why = ::dlerror();
    m_error = why != nullptr ? why : "dlclose failed";
  }
  return closed == 0;
}

// The dynamic symbol table as `nm -D --defined-only` lists it: the name is
// the last word of each line.
std::vector<std::string> SharedLibrary::ExportedNames() {
  std::vector<std::string> names;
  const std::string command = "nm -D --defined-only '" + m_path + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    m_error = "cannot run " + command;
    return names;
  }
  char line[4096];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    // For example, "0000000000001139 T init" yields "init"; the line ending goes first, or it
    // would stay in the name.
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    const std::size_t space = text.rfind(' ');
    names.push_back(space == std::string::npos ? text : text.substr(space + 1));
  }
  // A missing nm shows up here, not at popen, which only starts the shell. Names already read are
  // dropped so that a partial list is not taken for the full one.
  if (::pclose(pipe) != 0) {
    m_error = command + " failed";
    names.clear();
  }
  return names;
}

#endif

}  // namespace testing_support
