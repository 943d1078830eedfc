#include "csv_reader.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace ruleset_cli {

namespace {

// Line breaks in `text` counted the way the reader counts them: LF, CRLF
// and a lone CR are one break each.
std::uint64_t CountLineBreaks(std::string_view text) {
  std::uint64_t breaks = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++breaks;
    } else if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) {
      ++breaks;
    }
  }
  return breaks;
}

// A separator or a line break: the end of an unquoted cell.
inline bool IsUnquotedCellEnd(char c) { return c == ',' || c == '\n' || c == '\r'; }

}  // namespace

void CsvRows::Clear() {
  m_data.clear();
  m_cellEnds.clear();
  m_rows.clear();
}

std::uint64_t CsvRows::GetCellLine(std::size_t row, std::size_t cell) const {
  std::uint64_t line = m_rows[row].line;
  for (std::size_t i = 0; i < cell && i < m_rows[row].cellCount; ++i) {
    line += CountLineBreaks(GetCell(row, i));
  }
  return line;
}

std::vector<std::string> CsvRows::GetRowCells(std::size_t row) const {
  std::vector<std::string> cells;
  cells.reserve(GetCellCount(row));
  for (std::size_t i = 0; i < GetCellCount(row); ++i) cells.emplace_back(GetCell(row, i));
  return cells;
}

CsvReader::CsvReader(int fd, std::string sourceName, CsvLimits limits, std::size_t bufferBytes)
    : m_fd(fd),
      m_sourceName(std::move(sourceName)),
      m_limits(limits),
      // The byte-order mark check needs room for three bytes.
      m_buffer(bufferBytes < 4 ? 4 : bufferBytes) {}

void CsvReader::Fail(const std::string& what, std::uint64_t line, std::size_t column) const {
  std::string message = m_sourceName + ":" + std::to_string(line);
  if (column > 0) message += ":" + std::to_string(column);
  message += ": " + what;
  throw CsvError(message, line, column);
}

bool CsvReader::Fill() {
  if (m_eof) return false;
  for (;;) {
    const ssize_t n = ::read(m_fd, m_buffer.data(), m_buffer.size());
    if (n > 0) {
      m_pos = 0;
      m_end = static_cast<std::size_t>(n);
      return true;
    }
    if (n == 0) {
      m_eof = true;
      m_pos = m_end = 0;
      return false;
    }
    if (errno == EINTR) continue;
    Fail(std::string("cannot read: ") + std::strerror(errno), m_line, 0);
  }
}

bool CsvReader::AtEnd() { return m_pos == m_end && !Fill(); }

void CsvReader::AppendToCell(CsvRows& rows, const char* begin, std::size_t count,
                             std::size_t cellStart, std::size_t rowStart,
                             std::size_t cellNumber) {
  if (count == 0) return;
  rows.m_data.append(begin, count);
  if (rows.m_data.size() - cellStart > m_limits.maxCellBytes) {
    Fail("cell longer than " + std::to_string(m_limits.maxCellBytes) + " bytes", m_line,
         cellNumber);
  }
  if (rows.m_data.size() - rowStart + cellNumber > m_limits.maxRowBytes) {
    Fail("row longer than " + std::to_string(m_limits.maxRowBytes) + " bytes", m_line,
         cellNumber);
  }
}

bool CsvReader::ReadRow(CsvRows& rows) {
  if (!m_started) {
    // Gather three bytes (or the whole input when shorter) to look for a
    // byte-order mark, which only the very start of the input may carry.
    m_started = true;
    while (m_end < 3 && !m_eof) {
      const ssize_t n = ::read(m_fd, m_buffer.data() + m_end, m_buffer.size() - m_end);
      if (n > 0) {
        m_end += static_cast<std::size_t>(n);
      } else if (n == 0) {
        m_eof = true;
      } else if (errno != EINTR) {
        Fail(std::string("cannot read: ") + std::strerror(errno), m_line, 0);
      }
    }
    if (m_end >= 3 && std::memcmp(m_buffer.data(), "\xEF\xBB\xBF", 3) == 0) m_pos = 3;
  }
  if (AtEnd()) return false;

  const std::size_t rowStart = rows.m_data.size();
  const std::size_t firstCell = rows.m_cellEnds.size();
  const std::uint64_t rowLine = m_line;
  try {
    std::size_t cellNumber = 1;
    for (;;) {
      const std::size_t cellStart = rows.m_data.size();
      if (m_pos == m_end) Fill();  // a cell may start right at a buffer boundary
      if (m_pos < m_end && m_buffer[m_pos] == '"') {
        const std::uint64_t quoteLine = m_line;
        ++m_pos;
        std::size_t run = m_pos;
        for (;;) {
          if (m_pos == m_end) {
            AppendToCell(rows, m_buffer.data() + run, m_pos - run, cellStart, rowStart,
                         cellNumber);
            if (!Fill()) Fail("quoted cell not closed before the end of the input", quoteLine,
                              cellNumber);
            run = m_pos;
            continue;
          }
          const char c = m_buffer[m_pos];
          if (c == '"') {
            AppendToCell(rows, m_buffer.data() + run, m_pos - run, cellStart, rowStart,
                         cellNumber);
            ++m_pos;
            if (m_pos == m_end) Fill();
            if (m_pos < m_end && m_buffer[m_pos] == '"') {
              AppendToCell(rows, "\"", 1, cellStart, rowStart, cellNumber);
              ++m_pos;
              run = m_pos;
              continue;
            }
            break;  // the closing quote
          }
          ++m_pos;
          if (c == '\n') {
            ++m_line;
          } else if (c == '\r') {
            AppendToCell(rows, m_buffer.data() + run, m_pos - run, cellStart, rowStart,
                         cellNumber);
            if (m_pos == m_end) Fill();
            if (m_pos >= m_end || m_buffer[m_pos] != '\n') ++m_line;
            run = m_pos;
          }
        }
        if (m_pos < m_end) {
          const char next = m_buffer[m_pos];
          if (next != ',' && next != '\n' && next != '\r') {
            Fail("text after the closing quote of a quoted cell", m_line, cellNumber);
          }
        }
      } else {
        std::size_t run = m_pos;
        for (;;) {
          // The buffered bytes up to the cell's end in one pass.
          const char* const buffer = m_buffer.data();
          const char* p = buffer + m_pos;
          const char* const end = buffer + m_end;
          while (p != end && !IsUnquotedCellEnd(*p)) ++p;
          m_pos = static_cast<std::size_t>(p - buffer);
          if (m_pos < m_end) break;
          AppendToCell(rows, buffer + run, m_pos - run, cellStart, rowStart, cellNumber);
          const bool more = Fill();
          run = m_pos;
          if (!more) break;
        }
        AppendToCell(rows, m_buffer.data() + run, m_pos - run, cellStart, rowStart,
                     cellNumber);
      }
      rows.m_cellEnds.push_back(rows.m_data.size());
      // Checked for every cell: an empty cell appends no bytes, so the
      // check in AppendToCell alone misses a row that ends in empty cells.
      if (rows.m_data.size() - rowStart + cellNumber > m_limits.maxRowBytes) {
        Fail("row longer than " + std::to_string(m_limits.maxRowBytes) + " bytes", m_line,
             cellNumber);
      }

      // After a cell: a separator, a line break or the end of the input.
      if (m_pos == m_end && !Fill()) break;
      const char c = m_buffer[m_pos++];
      if (c == ',') {
        ++cellNumber;
        // A separator at the very end still opens one more (empty) cell.
        continue;
      }
      ++m_line;
      if (c == '\r') {
        if (m_pos == m_end) Fill();
        if (m_pos < m_end && m_buffer[m_pos] == '\n') ++m_pos;
      }
      break;
    }
    rows.m_rows.push_back(
        CsvRows::Row{firstCell, rows.m_cellEnds.size() - firstCell, rowLine});
    return true;
  } catch (...) {
    rows.m_data.resize(rowStart);
    rows.m_cellEnds.resize(firstCell);
    throw;
  }
}

}  // namespace ruleset_cli
