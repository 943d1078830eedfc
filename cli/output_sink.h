// OutputSink: the program's output through a file descriptor, checked on
// every write. A failed write or close ends the run with kExitInput after
// a message; a reader that has gone away ends the process as SIGPIPE would
// on Linux, without a message: the usual end of a filter whose reader
// stopped early. One sink serves one thread.
//
// A regular output file is written under a temporary name beside it
// (FILE.ruleset-score-incomplete-XXXXXX) and renamed over FILE by Close,
// which the program calls when the run ends with a status it reports; a
// run that is killed or fails to write leaves FILE as it was.
#ifndef CLI_OUTPUT_SINK_H_
#define CLI_OUTPUT_SINK_H_

#include <memory>
#include <string>
#include <string_view>

namespace ruleset_cli {

class OutputSink {
 public:
  // Standard output for "-"; a device or pipe at `path` is written
  // directly; otherwise a temporary file beside `path` (after symbolic
  // links). Throws ExitRequest when it cannot be opened.
  static std::unique_ptr<OutputSink> Open(const std::string& path);

  // Writes to `fd`; `name` names it in messages. An owned descriptor is
  // closed by Close or by the destructor.
  OutputSink(int fd, std::string name, bool owned);
  ~OutputSink();
  OutputSink(const OutputSink&) = delete;
  OutputSink& operator=(const OutputSink&) = delete;

  // Writes all of `text`; throws ExitRequest on failure.
  void Write(std::string_view text);

  // Closes an owned file, reporting a failed close (a full disk may only
  // show itself here), and renames a temporary file over its target.
  void Close();

 private:
  [[noreturn]] void Fail(int error);

  int m_fd;
  std::string m_name;
  bool m_owned;
  std::string m_tempPath;    // empty: written in place
  std::string m_targetPath;  // what the temporary file becomes
};

}  // namespace ruleset_cli

#endif  // CLI_OUTPUT_SINK_H_
