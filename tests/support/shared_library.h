// A dynamic library opened the way a host opens a plug-in, and the names
// its export table holds. POSIX systems use dlopen and `nm -D`; Windows
// uses LoadLibraryEx and reads the DLL's own export directory.
#ifndef TESTS_SUPPORT_SHARED_LIBRARY_H_
#define TESTS_SUPPORT_SHARED_LIBRARY_H_

#include <string>
#include <vector>

namespace testing_support {

class SharedLibrary {
 public:
  // Opens the library at `path`; IsOpen tells whether that worked and
  // GetError why not.
  explicit SharedLibrary(const std::string& path);
  // Closes the library unless Close did.
  ~SharedLibrary();
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  bool IsOpen() const { return m_handle != nullptr; }
  const std::string& GetError() const { return m_error; }

  // The address of the exported `name`, or null.
  void* Find(const char* name) const;

  // Closes the library; false (with GetError) when the system refuses.
  bool Close();

  // The names the library exports, undecorated as the export table holds
  // them; empty (with GetError) when they cannot be read.
  std::vector<std::string> ExportedNames();

 private:
  std::string m_path;
  void* m_handle = nullptr;
  std::string m_error;
};

}  // namespace testing_support

#endif  // TESTS_SUPPORT_SHARED_LIBRARY_H_
