// ScoringInput: the CSV input of a run, a file or standard input, with its
// reader and its header row. It owns the descriptor of a file it opened.
// One object serves one thread.
#ifndef CLI_SCORING_INPUT_H_
#define CLI_SCORING_INPUT_H_

#include <string>
#include <vector>

#include "cli/descriptor_source.h"
#include "csv/csv_reader.h"

namespace ruleset_cli {

class ScoringInput {
 public:
  // Standard input for "-", otherwise the file at `path`. Throws
  // ExitRequest (after a message) when the file cannot be opened.
  explicit ScoringInput(const std::string& path,
                        const ruleset_csv::CsvLimits& limits = ruleset_csv::CsvLimits());
  ~ScoringInput();
  ScoringInput(const ScoringInput&) = delete;
  ScoringInput& operator=(const ScoringInput&) = delete;

  // The cells of the first row. Throws ExitRequest (after a message) when
  // there is none or it cannot be read.
  std::vector<std::string> ReadHeader();

  // The reader of the rows after the header.
  ruleset_csv::CsvReader& GetReader() { return m_reader; }

  // The descriptor read from.
  int GetFd() const { return m_fd; }

  // "<stdin>" or the path, as messages name the input.
  const std::string& GetName() const { return m_name; }

 private:
  int m_fd;
  std::string m_name;
  DescriptorSource m_source;
  ruleset_csv::CsvReader m_reader;
};

}  // namespace ruleset_cli

#endif  // CLI_SCORING_INPUT_H_
