#include "cli/scoring_input.h"

#include <cerrno>
#include <cstring>

#include "cli/exit_status.h"
#include "cli/messages.h"
#include "cli/port/port.h"

namespace ruleset_cli {

using ruleset_csv::CsvError;
using ruleset_csv::CsvLimits;
using ruleset_csv::CsvReader;
using ruleset_csv::CsvRows;

using ruleset_port::CloseFile;
using ruleset_port::OpenForReading;
using ruleset_port::kStandardInput;

ScoringInput::ScoringInput(const std::string& path, const CsvLimits& limits) {
  if (path == "-") {
    m_fd = kStandardInput;
    m_name = "<stdin>";
  } else {
    m_fd = OpenForReading(path);
    m_name = path;
    if (m_fd < 0) {
      Message("cannot open " + path + ": " + std::strerror(errno));
      throw ExitRequest{kExitInput};
    }
  }
  m_reader = std::make_unique<CsvReader>(m_fd, m_name, limits);
}

ScoringInput::~ScoringInput() {
  m_reader.reset();
  if (m_fd != kStandardInput) CloseFile(m_fd);
}

std::vector<std::string> ScoringInput::ReadHeader() {
  try {
    CsvRows header;
    if (m_reader->ReadRow(header)) return header.GetRowCells(0);
    Message(m_name + ": no header row");
  } catch (const CsvError& e) {
    Message(e.what());
  }
  throw ExitRequest{kExitInput};
}

}  // namespace ruleset_cli
