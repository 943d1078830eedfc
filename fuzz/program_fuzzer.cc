// Fuzz target for ruleset-score as a whole: one input holds the PMML
// document and the CSV input, and both go through RunScoring, the run of
// the program itself, with the plug-in loaded from its library and small
// limits on the document and the cells. Besides crashes, hangs and
// sanitizer reports it checks that every run ends with a status the
// program documents for these options (0, 1 or 3), never 2 or another.
//
// Input: one byte of options (bit 0: two threads, bit 1: JSON lines,
// bit 2: --invalid-as-missing, bit 3: --pmml-standard, bit 4:
// --output-fields, bit 5: --report to a scratch file), then the document,
// a NUL, and the CSV (a NUL is no XML character, so the document cannot
// hold one). Output fields a document cannot give end the run with status
// 1, as they should.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cli/exit_status.h"
#include "cli/options.h"
#include "cli/scoring_run.h"
#include "host/scoring_log.h"
#include "host/xml_document.h"

namespace {

[[noreturn]] void Fault(const char* what) {
  std::fprintf(stderr, "program_fuzzer: %s\n", what);
  std::abort();
}

// A file of `bytes` that the run opens by name like any other; closed at
// the end of the scope.
class MemoryFile {
 public:
  explicit MemoryFile(const char* name, const std::string& bytes)
      : m_fd(::memfd_create(name, 0)) {
    if (m_fd < 0) Fault("memfd_create failed");
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(m_fd, bytes.data() + done, bytes.size() - done);
      if (n <= 0) Fault("write to memfd failed");
      done += static_cast<std::size_t>(n);
    }
  }
  ~MemoryFile() { ::close(m_fd); }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  std::string Path() const { return "/proc/self/fd/" + std::to_string(m_fd); }

 private:
  int m_fd;
};

// The scratch file of this process for --report, replaced run by run and
// removed when the process ends.
const std::string& ReportPath() {
  static const std::string* const path = [] {
    auto* made = new std::string("/tmp/program_fuzzer_report_" + std::to_string(::getpid()) +
                                 ".html");
    std::atexit([] { std::remove(ReportPath().c_str()); });
    return made;
  }();
  return *path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Xerces stays initialised across inputs, as it would in one long run.
  static KVZantor_931::XercesRuntime* const xerces = new KVZantor_931::XercesRuntime();
  (void)xerces;
  if (size == 0) return 0;
  const unsigned flags = data[0];
  const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::size_t split = rest.find('\0');
  const MemoryFile document("document", rest.substr(0, split));
  const MemoryFile input("input", split == std::string::npos ? std::string()
                                                               : rest.substr(split + 1));

  ruleset_cli::Options options;
  options.modelPath = document.Path();
  options.inputPath = input.Path();
  options.outputPath = "/dev/null";
  options.pluginPath = PLUGIN_PATH;
  options.quiet = true;
  options.threads = (flags & 1) != 0 ? 2 : 1;
  options.format = (flags & 2) != 0 ? "jsonl" : "csv";
  options.invalidAsMissing = (flags & 4) != 0;
  options.pmmlStandard = (flags & 8) != 0;
  options.outputFields = (flags & 16) != 0;
  if ((flags & 32) != 0) options.reportPath = ReportPath();
  options.documentLimits.maxElements = 4096;
  options.documentLimits.maxAttributesPerElement = 32;
  options.documentLimits.maxNamespaceDeclarations = 8;
  options.documentLimits.maxDistinctNames = 256;
  options.documentLimits.maxDepth = 64;
  options.csvLimits.maxCellBytes = 4096;
  options.csvLimits.maxRowBytes = 16384;

  const int status = ruleset_cli::RunScoring(options);
  if (status != ruleset_cli::kExitOk && status != ruleset_cli::kExitModelRejected &&
      status != ruleset_cli::kExitInput) {
    Fault("the run ended with a status it does not document");
  }
  return 0;
}
