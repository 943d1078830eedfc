// CsvReader: a streaming reader of RFC 4180 text. It reads a ByteSource
// through a fixed buffer and appends one row at a time to a CsvRows
// container, so memory depends on the longest row, never on the length of
// the input.
//
// Accepted: quoted cells holding commas, doubled quotes and line breaks;
// rows ended by CRLF, LF or a lone CR; a last row without a line break; a
// UTF-8 byte-order mark at the very start (removed). Cells are taken
// exactly as written: no spaces are trimmed, and a blank line is a row of
// one empty cell. A quote inside an unquoted cell is kept as a character.
// Refused with a CsvError naming the line and the column (cell number):
// an unterminated quoted cell, text after the closing quote of a cell, a
// cell or a row longer than the limits, and a failed read.
//
// One reader serves one thread; it does not own its source.
#ifndef CSV_CSV_READER_H_
#define CSV_CSV_READER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "csv/byte_source.h"

namespace ruleset_csv {

struct CsvLimits {
  std::size_t maxCellBytes = std::size_t{1} << 20;  // 1 MiB
  // Cell bytes plus one per cell, so a row of many empty cells counts too.
  std::size_t maxRowBytes = std::size_t{4} << 20;  // 4 MiB
};

// An input error; the message names the source, the 1-based line and,
// when the error concerns one cell, its 1-based cell number.
class CsvError : public std::runtime_error {
 public:
  CsvError(const std::string& message, std::uint64_t line)
      : std::runtime_error(message), m_line(line) {}
  std::uint64_t GetLine() const { return m_line; }

 private:
  std::uint64_t m_line;
};

// An allocator whose value-initialization leaves a trivial element
// unwritten, so that a vector of it grows by resize without a fill: the
// space is made first and written through a pointer after.
template <typename T>
struct UnfilledAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = UnfilledAllocator<U>;
  };
  UnfilledAllocator() = default;
  template <typename U>
  UnfilledAllocator(const UnfilledAllocator<U>&) noexcept {}
  template <typename U>
  void construct(U* at) noexcept {
    ::new (static_cast<void*>(at)) U;
  }
  template <typename U, typename... Args>
  void construct(U* at, Args&&... args) {
    ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
  }
};

// Rows stored back to back in one text buffer. A plain row (no quote and
// no CR, read wholly from one buffer) is kept as it was read, its cells
// separated by commas; any other row keeps its cells' texts back to back.
// Clear keeps the capacity, so a container reused block after block stops
// allocating. Views returned by GetCell are valid until the container is
// changed.
class CsvRows {
 public:
  void Clear();
  // Cuts the runs read by CsvReader::ReadRun into rows and cells and puts
  // them in their places; the accessors of rows and cells below need it
  // first. Does nothing when no run waits.
  void IndexCells();
  std::size_t GetRowCount() const { return m_rows.size() + m_runRows; }
  std::size_t GetCellCount(std::size_t row) const { return m_rows[row].cellCount; }
  std::string_view GetCell(std::size_t row, std::size_t cell) const {
    const Row& r = m_rows[row];
    const std::size_t index = r.firstCell + cell;
    const std::size_t begin =
        cell == 0 ? r.dataBegin : m_cellEnds[index - 1] + (r.plain ? 1 : 0);
    return std::string_view(m_data).substr(begin, m_cellEnds[index] - begin);
  }
  // True for a plain row: GetRowData is then the row as read, and none of
  // its cells needs quotes. The byte just past a plain row's data is its
  // LF, kept after it, so that a reader of the row may stop at it.
  bool IsPlainRow(std::size_t row) const { return m_rows[row].plain; }
  // A plain row as read; for any other row the texts of its cells back to
  // back (no separators).
  std::string_view GetRowData(std::size_t row) const {
    const Row& r = m_rows[row];
    return std::string_view(m_data).substr(r.dataBegin, r.dataEnd - r.dataBegin);
  }
  // The line on which the row starts.
  std::uint64_t GetLine(std::size_t row) const { return m_rows[row].line; }
  // The line on which a cell starts (a quoted cell before it may span
  // lines).
  std::uint64_t GetCellLine(std::size_t row, std::size_t cell) const;
  // Bytes of cell text held, for sizing blocks.
  std::size_t GetDataBytes() const { return m_data.size(); }
  // The cells of one row as strings.
  std::vector<std::string> GetRowCells(std::size_t row) const;

 private:
  friend class CsvReader;
  struct Row {
    std::size_t firstCell;
    std::size_t cellCount;
    std::uint64_t line;
    std::size_t dataBegin;  // the row's bytes in m_data
    std::size_t dataEnd;
    bool plain;
  };
  // Plain lines read in one piece, each ended by an LF, that IndexCells
  // cuts into rows placed before m_rows[rowIndex].
  struct Run {
    std::size_t rowIndex;
    std::size_t dataBegin;
    std::size_t dataEnd;  // just past the last LF
    std::uint64_t line;   // of the first row
  };
  // Appends the rows of `run`, their cells found, to `out`.
  void IndexRun(const Run& run, std::vector<Row>& out);
  std::string m_data;
  std::vector<Run> m_runs;
  std::size_t m_runRows = 0;      // rows in m_runs
  std::vector<Row> m_spareRows;   // scratch of IndexCells
  // The end offset of each cell in m_data. A row's first cell begins at
  // its dataBegin, each other cell where the one before it ends (in a plain
  // row one byte later, past the comma).
  // Grown ahead of the writes by resize, which leaves the new ends
  // unwritten, and cut back to the ends written.
  std::vector<std::size_t, UnfilledAllocator<std::size_t>> m_cellEnds;
  std::vector<Row> m_rows;
};

class CsvReader {
 public:
  static constexpr std::size_t kDefaultBufferBytes = 64 * 1024;

  // Reads from `source`, which must outlive the reader, at most
  // `bufferBytes` (4 or more) per read call; `sourceName` names the input
  // in messages.
  CsvReader(ByteSource& source, std::string sourceName, CsvLimits limits = CsvLimits(),
            std::size_t bufferBytes = kDefaultBufferBytes);
  CsvReader(const CsvReader&) = delete;
  CsvReader& operator=(const CsvReader&) = delete;

  // Appends the next row to `rows`. False at the end of the input (nothing
  // appended). Throws CsvError; the container then holds the rows appended
  // before and nothing of the failed row.
  bool ReadRow(CsvRows& rows);

  // Appends, as one run whose cells CsvRows::IndexCells finds, the whole
  // plain lines (ended by LF, without quote or CR, within the limits) at
  // the start of the buffered input, at most `maxRows` of them. Reads
  // first when nothing is buffered, or when only part of one line is.
  // Returns the number of rows appended; 0 when the next row is not one
  // for a run (ReadRow reads it then) or the input has ended. Throws
  // CsvError when a read fails.
  std::size_t ReadRun(CsvRows& rows, std::size_t maxRows);

  // True at once when input read from the source waits in the buffer;
  // otherwise ByteSource::WaitForInput: whether a read would not block
  // within `milliseconds`.
  bool WaitForInput(int milliseconds) {
    return m_pos < m_end || m_source.WaitForInput(milliseconds);
  }

 private:
  // Where the cell being read sits in the container.
  struct CellPlace {
    std::size_t rowStart = 0;    // offset of the row's text
    std::size_t cellStart = 0;   // offset of the cell's text
    std::size_t cellNumber = 0;  // 1-based
  };

  // Refills the buffer; false at the end of the input.
  bool Fill();
  // Moves the buffered bytes to the start of the buffer and reads after
  // them; false when nothing more came (the end of the input).
  bool FillAfterBuffered();
  // One read call into `size` bytes at `at`: the bytes read, 0 at the end
  // of the input (then m_eof is set). Throws CsvError when it failed.
  std::size_t ReadInto(char* at, std::size_t size);
  bool AtEnd();
  [[noreturn]] void Fail(const std::string& what, std::uint64_t line, std::size_t column) const;
  // Steps past a UTF-8 byte-order mark at the start of the input.
  void SkipByteOrderMark();
  // Read one cell starting at m_pos (at its opening quote for a quoted
  // cell) and stop at the byte after it.
  void ReadQuotedCell(CsvRows& rows, const CellPlace& place);
  void ReadUnquotedCell(CsvRows& rows, const CellPlace& place);
  // Appends the row at m_pos when it is plain and ends with an LF inside
  // the buffer, within the limits; false (nothing appended) otherwise.
  bool ReadPlainRow(CsvRows& rows);
  // Steps past what follows a cell: true after a separator, false after a
  // line break or at the end of the input.
  bool ReadSeparator();
  // Appends text to the cell being read, checking the limits.
  void AppendToCell(CsvRows& rows, const char* begin, std::size_t count, const CellPlace& place);
  void CheckRowLimit(const CsvRows& rows, const CellPlace& place) const;

  ByteSource& m_source;
  std::string m_sourceName;
  CsvLimits m_limits;
  std::vector<char> m_buffer;
  std::vector<std::size_t> m_commas;  // scratch of ReadPlainRow
  std::size_t m_pos = 0;
  std::size_t m_end = 0;
  bool m_eof = false;
  bool m_started = false;  // the byte-order mark check is done
  std::uint64_t m_line = 1;
};

}  // namespace ruleset_csv

#endif  // CSV_CSV_READER_H_
