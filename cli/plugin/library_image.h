// A check of a shared library's file before it is handed to the dynamic
// loader. The loader maps the file's segments as its headers say; a file
// cut short (an interrupted copy, a full disk) maps pages past its end,
// and touching them kills the process with SIGBUS. The check reads the
// headers and refuses a file whose segments do not lie inside it, or that
// is not a shared library for this machine. It is the one place that knows
// the object-file format (ELF; on Windows the system's loader checks).
#ifndef CLI_PLUGIN_LIBRARY_IMAGE_H_
#define CLI_PLUGIN_LIBRARY_IMAGE_H_

#include <string>

namespace ruleset_cli {

// Empty when the file at `path` looks like a complete shared library for
// this machine; otherwise why not. A file that cannot be opened passes,
// so that the loader's own message reports it.
std::string CheckLibraryImage(const std::string& path);

}  // namespace ruleset_cli

#endif  // CLI_PLUGIN_LIBRARY_IMAGE_H_
