#include "cli/scoring_input.h"

#include <cerrno>
#include <cstring>

#include "cli/exit_status.h"
#include "cli/messages.h"
#include "cli/port/port.h"

namespace ruleset_cli {

using ruleset_csv::CsvError;
using ruleset_csv::CsvLimits;
using ruleset_csv::CsvRows;

using ruleset_port::CloseFile;
using ruleset_port::OpenForReading;
using ruleset_port::kStandardInput;

namespace {

// Standard input for "-", otherwise the file at `path` opened; throws
// ExitRequest (after a message) when it cannot be.
int OpenInput(const std::string& path) {
  if (path == "-") {
    // It is open on the null device, which would read as an empty input.
    if (ruleset_port::WasClosedAtStart(kStandardInput)) {
      Message("standard input is closed; name the input file");
      throw ExitRequest{kExitInput};
    }
    return kStandardInput;
  }
  const int fd = OpenForReading(path);
  if (fd < 0) {
    Message("cannot open " + path + ": " + std::strerror(errno));
    throw ExitRequest{kExitInput};
  }
  return fd;
}

}  // namespace

ScoringInput::ScoringInput(const std::string& path, const CsvLimits& limits)
    : m_fd(OpenInput(path)),
      m_name(path == "-" ? "<stdin>" : path),
      m_source(m_fd),
      m_reader(m_source, m_name, limits) {}

ScoringInput::~ScoringInput() {
  if (m_fd != kStandardInput) CloseFile(m_fd);
}

std::vector<std::string> ScoringInput::ReadHeader() {
  try {
    CsvRows header;
    if (m_reader.ReadRow(header)) return header.GetRowCells(0);
    Message(m_name + ": no header row");
  } catch (const CsvError& e) {
    Message(e.what());
  }
  throw ExitRequest{kExitInput};
}

}  // namespace ruleset_cli
