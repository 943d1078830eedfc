#include "csv/csv_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "host/bit_ops.h"

namespace ruleset_csv {

namespace {

#if defined(KVHOST_HAVE_SSE2)
// The offset within a 16-byte group of the lowest byte a mask marks.
inline std::size_t LowestByte(unsigned mask) {
  return static_cast<std::size_t>(KVZantor_931::LowestBit(static_cast<std::uint32_t>(mask)));
}
#endif

// Stores the offset of every comma of the `length` bytes at `line` in
// `commas` (room for length + 1) and returns how many there are; -1 when
// a quote or a CR makes the line one for the general reader. Sixteen bytes
// at a time where SSE2 is there, then the rest one by one.
std::ptrdiff_t FindCommas(const char* line, std::size_t length, std::size_t* commas) {
  std::size_t commaCount = 0;
  std::size_t i = 0;
#if defined(KVHOST_HAVE_SSE2)
  const __m128i comma = _mm_set1_epi8(',');
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i cr = _mm_set1_epi8('\r');
  for (; i + 16 <= length; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + i));
    if (_mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, cr))) != 0) {
      return -1;
    }
    auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, comma)));
    for (; mask != 0; mask &= mask - 1) commas[commaCount++] = i + LowestByte(mask);
  }
#endif
  for (; i < length; ++i) {
    const char c = line[i];
    if (c == ',') {
      commas[commaCount++] = i;
    } else if (c == '"' || c == '\r') {
      return -1;
    }
  }
  return static_cast<std::ptrdiff_t>(commaCount);
}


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

// The length of the longest start of `text` (`length` bytes) made of
// whole plain lines: each ended by an LF, without a quote or a CR, and at
// most `maxLine` bytes long before its LF; at most `maxLines` of them,
// counted in `lines`.
std::size_t ScanPlainLines(const char* text, std::size_t length, std::size_t maxLines,
                           std::size_t maxLine, std::size_t& lines) {
  lines = 0;
  std::size_t taken = 0;  // just past the last LF taken
  if (maxLines == 0) return 0;
  // False when the line ending at `at` is too long or the last wanted.
  const auto atNewline = [&](std::size_t at) {
    if (at - taken > maxLine) return false;
    taken = at + 1;
    return ++lines < maxLines;
  };
  std::size_t i = 0;
#if defined(KVHOST_HAVE_SSE2)
  const __m128i newline = _mm_set1_epi8('\n');
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i cr = _mm_set1_epi8('\r');
  for (; i + 16 <= length; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
    auto ends = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, newline)));
    const auto stops = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, cr))));
    // Only the LFs before the first quote or CR.
    if (stops != 0) ends &= (stops & (0u - stops)) - 1;
    for (; ends != 0; ends &= ends - 1) {
      if (!atNewline(i + LowestByte(ends))) return taken;
    }
    if (stops != 0) return taken;
  }
#endif
  for (; i < length; ++i) {
    const char c = text[i];
    if (c == '\n') {
      if (!atNewline(i)) return taken;
    } else if (c == '"' || c == '\r') {
      return taken;
    }
  }
  return taken;
}

// A separator or a line break: the end of an unquoted cell.
inline bool IsUnquotedCellEnd(char c) { return c == ',' || c == '\n' || c == '\r'; }

}  // namespace

void CsvRows::Clear() {
  m_data.clear();
  m_runs.clear();
  m_runRows = 0;
  m_cellEnds.clear();
  m_rows.clear();
}

void CsvRows::IndexCells() {
  if (m_runs.empty()) return;
  if (m_rows.empty()) {
    // Only runs (every run's rows come first): their rows go straight in.
    for (const Run& run : m_runs) IndexRun(run, m_rows);
    m_runs.clear();
    m_runRows = 0;
    return;
  }
  // The rows read one by one, with the rows of each run in its place.
  m_spareRows.clear();
  m_spareRows.reserve(GetRowCount());
  std::size_t next = 0;
  for (const Run& run : m_runs) {
    m_spareRows.insert(m_spareRows.end(), m_rows.begin() + static_cast<std::ptrdiff_t>(next),
                       m_rows.begin() + static_cast<std::ptrdiff_t>(run.rowIndex));
    next = run.rowIndex;
    IndexRun(run, m_spareRows);
  }
  m_spareRows.insert(m_spareRows.end(), m_rows.begin() + static_cast<std::ptrdiff_t>(next),
                     m_rows.end());
  m_rows.swap(m_spareRows);
  m_runs.clear();
  m_runRows = 0;
}

void CsvRows::IndexRun(const Run& run, std::vector<Row>& out) {
  const char* const data = m_data.data();
  std::uint64_t line = run.line;
  std::size_t rowStart = run.dataBegin;
  std::size_t cellStart = run.dataBegin;
  // The cell ends are written through `ends` into room made ahead, at
  // most one per byte of the text looked at next, and the vector is cut
  // back to `used` at the end.
  std::size_t used = m_cellEnds.size();
  std::size_t firstCell = used;
  std::size_t* ends = m_cellEnds.data();
  const auto makeRoom = [&](std::size_t bytes) {
    if (m_cellEnds.size() - used >= bytes) return;
    m_cellEnds.resize(std::max(used + bytes, 2 * m_cellEnds.size()));
    ends = m_cellEnds.data();
  };
  // Each comma ends a cell, each LF a cell and its row. (A row is written
  // field by field where it goes: built first and copied, its fields'
  // stores would not forward to the copy's wider loads.)
  const auto atSeparator = [&](std::size_t at) {
    ends[used++] = at;
    cellStart = at + 1;
    if (data[at] != '\n') return;
    Row& row = out.emplace_back();
    row.firstCell = firstCell;
    row.cellCount = used - firstCell;
    row.line = line++;
    row.dataBegin = rowStart;
    row.dataEnd = at;
    row.plain = true;
    rowStart = cellStart;
    firstCell = used;
  };
  std::size_t i = run.dataBegin;
  try {
#if defined(KVHOST_HAVE_SSE2)
    const __m128i comma = _mm_set1_epi8(',');
    const __m128i newline = _mm_set1_epi8('\n');
    for (; i + 16 <= run.dataEnd; i += 16) {
      makeRoom(16);
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
      auto mask = static_cast<unsigned>(_mm_movemask_epi8(
          _mm_or_si128(_mm_cmpeq_epi8(bytes, comma), _mm_cmpeq_epi8(bytes, newline))));
      for (; mask != 0; mask &= mask - 1) atSeparator(i + LowestByte(mask));
    }
#endif
    makeRoom(run.dataEnd - i);
    for (; i < run.dataEnd; ++i) {
      if (data[i] == ',' || data[i] == '\n') atSeparator(i);
    }
  } catch (...) {
    m_cellEnds.resize(used);
    throw;
  }
  m_cellEnds.resize(used);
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

CsvReader::CsvReader(ByteSource& source, std::string sourceName, CsvLimits limits,
                     std::size_t bufferBytes)
    : m_source(source),
      m_sourceName(std::move(sourceName)),
      m_limits(limits),
      // The byte-order mark check needs room for four bytes.
      m_buffer(bufferBytes < 4 ? 4 : bufferBytes) {}

void CsvReader::Fail(const std::string& what, std::uint64_t line, std::size_t column) const {
  std::string message = m_sourceName + ":" + std::to_string(line);
  if (column > 0) message += ":" + std::to_string(column);
  message += ": " + what;
  throw CsvError(message, line);
}

std::size_t CsvReader::ReadInto(char* at, std::size_t size) {
  const std::ptrdiff_t n = m_source.Read(at, size);
  if (n > 0) return static_cast<std::size_t>(n);
  if (n < 0) Fail(std::string("cannot read: ") + std::strerror(errno), m_line, 0);
  m_eof = true;
  return 0;
}

bool CsvReader::Fill() {
  if (m_eof) return false;
  const std::size_t n = ReadInto(m_buffer.data(), m_buffer.size());
  m_pos = 0;
  m_end = n;
  return n > 0;
}

bool CsvReader::FillAfterBuffered() {
  if (m_eof) return false;
  const std::size_t kept = m_end - m_pos;
  if (kept > 0 && m_pos > 0) std::memmove(m_buffer.data(), m_buffer.data() + m_pos, kept);
  m_pos = 0;
  m_end = kept;
  if (kept == m_buffer.size()) return false;
  const std::size_t n = ReadInto(m_buffer.data() + kept, m_buffer.size() - kept);
  m_end += n;
  return n > 0;
}

bool CsvReader::AtEnd() { return m_pos == m_end && !Fill(); }

void CsvReader::SkipByteOrderMark() {
  // Gather four bytes (or the whole input when shorter) to look for a
  // byte-order mark, which only the very start of the input may carry.
  m_started = true;
  while (m_end < 4 && !m_eof) m_end += ReadInto(m_buffer.data() + m_end, m_buffer.size() - m_end);
  if (m_end >= 3 && std::memcmp(m_buffer.data(), "\xEF\xBB\xBF", 3) == 0) m_pos = 3;
  // Text in UTF-16 or UTF-32 read as bytes would give cells of NULs and
  // halves of characters; it is refused, to be converted first.
  struct WideMark {
    const char* bytes;
    std::size_t size;
    const char* name;
  };
  static const WideMark kWide[] = {{"\xFF\xFE\0\0", 4, "UTF-32LE (byte-order mark FF FE 00 00)"},
                                   {"\0\0\xFE\xFF", 4, "UTF-32BE (byte-order mark 00 00 FE FF)"},
                                   {"\xFF\xFE", 2, "UTF-16LE (byte-order mark FF FE)"},
                                   {"\xFE\xFF", 2, "UTF-16BE (byte-order mark FE FF)"}};
  for (const WideMark& mark : kWide) {
    if (m_end >= mark.size && std::memcmp(m_buffer.data(), mark.bytes, mark.size) == 0) {
      Fail(std::string("the input is ") + mark.name + " text; convert it to UTF-8", 1, 0);
    }
  }
}

void CsvReader::AppendToCell(CsvRows& rows, const char* begin, std::size_t count,
                             const CellPlace& place) {
  if (count == 0) return;
  rows.m_data.append(begin, count);
  if (rows.m_data.size() - place.cellStart > m_limits.maxCellBytes) {
    Fail("cell longer than " + std::to_string(m_limits.maxCellBytes) + " bytes", m_line,
         place.cellNumber);
  }
  CheckRowLimit(rows, place);
}

void CsvReader::CheckRowLimit(const CsvRows& rows, const CellPlace& place) const {
  if (rows.m_data.size() - place.rowStart + place.cellNumber > m_limits.maxRowBytes) {
    Fail("row longer than " + std::to_string(m_limits.maxRowBytes) + " bytes", m_line,
         place.cellNumber);
  }
}

void CsvReader::ReadQuotedCell(CsvRows& rows, const CellPlace& place) {
  const std::uint64_t quoteLine = m_line;
  ++m_pos;  // the opening quote
  std::size_t run = m_pos;
  for (;;) {
    if (m_pos == m_end) {
      AppendToCell(rows, m_buffer.data() + run, m_pos - run, place);
      if (!Fill()) {
        Fail("quoted cell not closed before the end of the input", quoteLine, place.cellNumber);
      }
      run = m_pos;
      continue;
    }
    const char c = m_buffer[m_pos];
    if (c == '"') {
      AppendToCell(rows, m_buffer.data() + run, m_pos - run, place);
      ++m_pos;
      if (m_pos == m_end) Fill();
      if (m_pos >= m_end || m_buffer[m_pos] != '"') break;  // the closing quote
      AppendToCell(rows, "\"", 1, place);
      ++m_pos;
      run = m_pos;
      continue;
    }
    ++m_pos;
    if (c == '\n') {
      ++m_line;
    } else if (c == '\r') {
      // A CR followed by LF is one line break; the LF may be in the next
      // buffer.
      AppendToCell(rows, m_buffer.data() + run, m_pos - run, place);
      if (m_pos == m_end) Fill();
      if (m_pos >= m_end || m_buffer[m_pos] != '\n') ++m_line;
      run = m_pos;
    }
  }
  if (m_pos < m_end && !IsUnquotedCellEnd(m_buffer[m_pos])) {
    Fail("text after the closing quote of a quoted cell", m_line, place.cellNumber);
  }
}

void CsvReader::ReadUnquotedCell(CsvRows& rows, const CellPlace& place) {
  std::size_t run = m_pos;
  for (;;) {
    // The buffered bytes up to the cell's end in one pass.
    const char* const buffer = m_buffer.data();
    const char* p = buffer + m_pos;
    const char* const end = buffer + m_end;
    while (p != end && !IsUnquotedCellEnd(*p)) ++p;
    m_pos = static_cast<std::size_t>(p - buffer);
    if (m_pos < m_end) break;
    AppendToCell(rows, buffer + run, m_pos - run, place);
    const bool more = Fill();
    run = m_pos;
    if (!more) break;
  }
  AppendToCell(rows, m_buffer.data() + run, m_pos - run, place);
}

bool CsvReader::ReadSeparator() {
  if (m_pos == m_end && !Fill()) return false;  // the end of the input
  const char c = m_buffer[m_pos++];
  // A separator at the very end still opens one more (empty) cell.
  if (c == ',') return true;
  ++m_line;
  if (c == '\r') {
    if (m_pos == m_end) Fill();
    if (m_pos < m_end && m_buffer[m_pos] == '\n') ++m_pos;
  }
  return false;
}

bool CsvReader::ReadPlainRow(CsvRows& rows) {
  const char* const begin = m_buffer.data() + m_pos;
  const auto* newline = static_cast<const char*>(std::memchr(begin, '\n', m_end - m_pos));
  if (newline == nullptr) return false;
  const auto length = static_cast<std::size_t>(newline - begin);
  // Cell bytes plus one per cell: the line's bytes plus one.
  if (length + 1 > m_limits.maxRowBytes) return false;
  // The offset of every comma, and whether a quote or a CR makes the row
  // one for the general reader.
  if (m_commas.size() < length + 1) m_commas.resize(length + 1);
  std::size_t* const commas = m_commas.data();
  const std::ptrdiff_t found = FindCommas(begin, length, commas);
  if (found < 0) return false;
  const auto commaCount = static_cast<std::size_t>(found);
  commas[commaCount] = length;  // the end of the last cell
  const std::size_t cells = commaCount + 1;
  const std::size_t rowStart = rows.m_data.size();
  const std::size_t firstCell = rows.m_cellEnds.size();
  rows.m_cellEnds.resize(firstCell + cells);
  std::size_t* cellEnd = rows.m_cellEnds.data() + firstCell;
  std::size_t cellStart = 0;
  for (std::size_t k = 0; k < cells; ++k) {
    const std::size_t end = commas[k];
    if (end - cellStart > m_limits.maxCellBytes) {
      rows.m_cellEnds.resize(firstCell);
      return false;
    }
    cellEnd[k] = rowStart + end;
    cellStart = end + 1;
  }
  rows.m_data.append(begin, length + 1);  // with its LF, as in a run
  rows.m_rows.push_back(
      CsvRows::Row{firstCell, cells, m_line, rowStart, rows.m_data.size() - 1, true});
  m_pos += length + 1;
  ++m_line;
  return true;
}

std::size_t CsvReader::ReadRun(CsvRows& rows, std::size_t maxRows) {
  if (!m_started) SkipByteOrderMark();
  if (maxRows == 0) return 0;
  if (m_pos == m_end && !Fill()) return 0;
  // A line no longer than this holds no cell over the cell limit and no
  // row over the row limit (its bytes plus one).
  const std::size_t maxLine =
      std::min(m_limits.maxCellBytes, m_limits.maxRowBytes > 0 ? m_limits.maxRowBytes - 1 : 0);
  std::size_t lines = 0;
  std::size_t taken =
      ScanPlainLines(m_buffer.data() + m_pos, m_end - m_pos, maxRows, maxLine, lines);
  if (lines == 0) {
    // Part of one line buffered, no quote or CR in it yet: the rest of the
    // line is read after it, and the buffer is looked at again.
    const char* const begin = m_buffer.data() + m_pos;
    const std::size_t buffered = m_end - m_pos;
    if (std::memchr(begin, '\n', buffered) != nullptr ||
        std::memchr(begin, '"', buffered) != nullptr ||
        std::memchr(begin, '\r', buffered) != nullptr || !FillAfterBuffered()) {
      return 0;
    }
    taken = ScanPlainLines(m_buffer.data(), m_end, maxRows, maxLine, lines);
    if (lines == 0) return 0;
  }
  const std::size_t dataBegin = rows.m_data.size();
  rows.m_data.append(m_buffer.data() + m_pos, taken);
  rows.m_runs.push_back(CsvRows::Run{rows.m_rows.size(), dataBegin, rows.m_data.size(), m_line});
  rows.m_runRows += lines;
  m_pos += taken;
  m_line += lines;
  return lines;
}

bool CsvReader::ReadRow(CsvRows& rows) {
  if (!m_started) SkipByteOrderMark();
  if (AtEnd()) return false;
  if (ReadPlainRow(rows)) return true;

  CellPlace place;
  place.rowStart = rows.m_data.size();
  const std::size_t firstCell = rows.m_cellEnds.size();
  const std::uint64_t rowLine = m_line;
  try {
    for (place.cellNumber = 1;; ++place.cellNumber) {
      place.cellStart = rows.m_data.size();
      if (m_pos == m_end) Fill();  // a cell may start right at a buffer boundary
      if (m_pos < m_end && m_buffer[m_pos] == '"') {
        ReadQuotedCell(rows, place);
      } else {
        ReadUnquotedCell(rows, place);
      }
      rows.m_cellEnds.push_back(rows.m_data.size());
      // Checked for every cell: an empty cell appends no bytes, so the
      // check in AppendToCell alone misses a row that ends in empty cells.
      CheckRowLimit(rows, place);
      if (!ReadSeparator()) break;
    }
    rows.m_rows.push_back(CsvRows::Row{firstCell, rows.m_cellEnds.size() - firstCell, rowLine,
                                       place.rowStart, rows.m_data.size(), false});
    return true;
  } catch (...) {
    rows.m_data.resize(place.rowStart);
    rows.m_cellEnds.resize(firstCell);
    throw;
  }
}

}  // namespace ruleset_csv
