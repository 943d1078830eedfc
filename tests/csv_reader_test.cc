// CsvReader read directly: the same rows at every buffer boundary, the
// limits of cells and rows, the lines a row's cells start on, and a failed
// read.
#include "csv/csv_reader.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "csv/memory_source.h"

namespace {

using ruleset_csv::ByteSource;
using ruleset_csv::CsvError;
using ruleset_csv::CsvLimits;
using ruleset_csv::CsvReader;
using ruleset_csv::CsvRows;
using ruleset_csv::MemorySource;

// Buffer sizes around the shortest the reader takes, and the default.
const std::size_t kBufferSizes[] = {4, 5, 6, 7, 11, CsvReader::kDefaultBufferBytes};

struct ReadResult {
  // Each row as its start line and its cells.
  std::vector<std::pair<std::uint64_t, std::vector<std::string>>> rows;
  std::string error;  // empty: none
};

// How ReadAll takes the rows: one by one, or in runs of plain lines (of
// at most 2 rows, or of any number) with the other rows one by one, as the
// scoring blocks read them.
enum class ReadWay { kRows, kRunsOfTwo, kRuns };

// Reads every row of `input` into one container, `bufferBytes` per read
// call, as `way` says; the input is named "in" in messages.
ReadResult ReadAll(const std::string& input, std::size_t bufferBytes,
                   const CsvLimits& limits = CsvLimits(), ReadWay way = ReadWay::kRows) {
  ReadResult got;
  MemorySource source(input);
  CsvReader reader(source, "in", limits, bufferBytes);
  CsvRows rows;
  const std::size_t runRows = way == ReadWay::kRunsOfTwo ? 2 : ~std::size_t{0};
  try {
    for (;;) {
      if (way >= ReadWay::kRunsOfTwo) {
        const std::size_t before = rows.GetRowCount();
        const std::size_t taken = reader.ReadRun(rows, runRows);
        EXPECT_LE(taken, runRows);
        EXPECT_EQ(rows.GetRowCount(), before + taken);
        if (taken > 0) continue;
      }
      if (!reader.ReadRow(rows)) break;
    }
  } catch (const CsvError& e) {
    got.error = e.what();
  }
  rows.IndexCells();
  for (std::size_t r = 0; r < rows.GetRowCount(); ++r) {
    got.rows.emplace_back(rows.GetLine(r), rows.GetRowCells(r));
    // A plain row's reader stops at the LF kept after it.
    if (rows.IsPlainRow(r)) {
      const std::string_view data = rows.GetRowData(r);
      EXPECT_EQ(data.data()[data.size()], '\n') << "plain row " << r;
    }
  }
  return got;
}

struct ReaderCase {
  const char* name;
  std::string input;
  std::vector<std::pair<std::uint64_t, std::vector<std::string>>> rows;
  std::string error;  // the start of the message; empty: no error
};

void ExpectAtEveryBufferSize(const std::vector<ReaderCase>& cases,
                             const CsvLimits& limits = CsvLimits()) {
  for (const ReaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (std::size_t size : kBufferSizes) {
      for (ReadWay way : {ReadWay::kRows, ReadWay::kRunsOfTwo, ReadWay::kRuns}) {
        SCOPED_TRACE("buffer of " + std::to_string(size) + " bytes, read way " +
                     std::to_string(static_cast<int>(way)));
        const ReadResult got = ReadAll(c.input, size, limits, way);
        EXPECT_EQ(got.rows, c.rows);
        if (c.error.empty()) {
          EXPECT_EQ(got.error, "");
        } else {
          EXPECT_EQ(got.error.rfind(c.error, 0), 0u) << got.error;
        }
      }
    }
  }
}

TEST(CsvReader, GivesTheSameRowsAtEveryBufferBoundary) {
  ExpectAtEveryBufferSize({
      {"mark, CRLF, quotes, line break in a cell",
       "\xEF\xBB\xBF" "a,b\r\n\"x,\"\"y\"\"\",\r\n\"multi\r\nline\",z\n",
       {{1, {"a", "b"}}, {2, {"x,\"y\"", ""}}, {3, {"multi\r\nline", "z"}}},
       ""},
      {"lone CR ends rows", "a\rb\r\rc", {{1, {"a"}}, {2, {"b"}}, {3, {""}}, {4, {"c"}}}, ""},
      {"lone CR inside a quoted cell counts a line", "\"a\rb\",c\nd\n",
       {{1, {"a\rb", "c"}}, {3, {"d"}}},
       ""},
      {"quoted quotes and empty quoted cells", "\"\"\"\"\"\",\"\"\n,\n",
       {{1, {"\"\"", ""}}, {2, {"", ""}}},
       ""},
      {"bare quote kept", "p\"q,\"r\"\n", {{1, {"p\"q", "r"}}}, ""},
      // Rows longer than 16 bytes, so that the plain-row scan takes them in
      // steps: commas on and across step boundaries, and a quote or CR first
      // met past the first step or in the tail after the last one.
      {"long plain rows", "0.943,0.307,0.138,,0.494,0.166,0.376\nabcdefghijklmnop,q,\n",
       {{1, {"0.943", "0.307", "0.138", "", "0.494", "0.166", "0.376"}},
        {2, {"abcdefghijklmnop", "q", ""}}},
       ""},
      {"quote or CR past the first 16 bytes",
       "abcdefghijklmnopq,\"r,s\"\nabcdefghijklmnopq,rs\r\nabcdefghijklmnopqrs,\"t,u\"\n",
       {{1, {"abcdefghijklmnopq", "r,s"}},
        {2, {"abcdefghijklmnopq", "rs"}},
        {3, {"abcdefghijklmnopqrs", "t,u"}}},
       ""},
      {"quote or CR inside a 16-byte step",
       "\"a,b\",cdefghijklmnopq\nabcdefghijklmnopqrst,\"u,v\",abcdefghijk\n"
       "abcdefghijklmno\rp,abcdefghijklmnopq\n",
       {{1, {"a,b", "cdefghijklmnopq"}},
        {2, {"abcdefghijklmnopqrst", "u,v", "abcdefghijk"}},
        {3, {"abcdefghijklmno"}},
        {4, {"p", "abcdefghijklmnopq"}}},
       ""},
      {"runs broken by a quoted row and a CR row, last row without LF",
       "a,b\nc,d\ne,f\n\"g\",h\ni,j\nk\r\nl,m\nn,o\np",
       {{1, {"a", "b"}}, {2, {"c", "d"}}, {3, {"e", "f"}}, {4, {"g", "h"}}, {5, {"i", "j"}},
        {6, {"k"}}, {7, {"l", "m"}}, {8, {"n", "o"}}, {9, {"p"}}},
       ""},
      {"separator at the very end opens an empty cell", "a,", {{1, {"a", ""}}}, ""},
      {"blank lines", "\n\n", {{1, {""}}, {2, {""}}}, ""},
      {"nothing", "", {}, ""},
      {"mark only", "\xEF\xBB\xBF", {}, ""},
      {"mark later is text", "a\n\xEF\xBB\xBF" "b\n", {{1, {"a"}}, {2, {"\xEF\xBB\xBF" "b"}}}, ""},
      {"not a mark", "\xEF\xBBx\n", {{1, {"\xEF\xBBx"}}}, ""},
      {"unterminated quote", "a\n\"open\nrest", {{1, {"a"}}}, "in:2:1: quoted cell not closed"},
      {"text after a quote", "a,\"x\r\ny\"z\n", {}, "in:2:2: text after the closing quote"},
  });
}

TEST(CsvReader, CellAndRowLimitsStopTheRowAndKeepTheRowsBefore) {
  CsvLimits limits;
  limits.maxCellBytes = 4;
  limits.maxRowBytes = 9;  // cell bytes plus one per cell
  ExpectAtEveryBufferSize(
      {
          {"cells at the limits", "abcd,efg\n", {{1, {"abcd", "efg"}}}, ""},
          {"cell one byte over", "ok\nabcde\n", {{1, {"ok"}}}, "in:2:1: cell longer than 4 bytes"},
          {"quoted cell over, quotes not counted", "\"abcd\"\n\"ab\"\"cd\"\n",
           {{1, {"abcd"}}},
           "in:2:1: cell longer than 4 bytes"},
          {"row one byte over", "ok\nabcd,efgh\n", {{1, {"ok"}}},
           "in:2:2: row longer than 9 bytes"},
          // Empty cells append no bytes but still count one each.
          {"row of empty cells over", ",,,,,,,,\n,,,,,,,,,\n",
           {{1, std::vector<std::string>(9)}},
           "in:2:10: row longer than 9 bytes"},
      },
      limits);
}

TEST(CsvReader, CellLinesFollowLineBreaksInQuotedCells) {
  MemorySource source("h\n\"a\r\nb\",\"c\nd\re\",f\ng\n");
  CsvReader reader(source, "in");
  CsvRows rows;
  while (reader.ReadRow(rows)) {
  }
  ASSERT_EQ(rows.GetRowCount(), 3u);
  EXPECT_EQ(rows.GetLine(1), 2u);
  EXPECT_EQ(rows.GetCellLine(1, 0), 2u);
  EXPECT_EQ(rows.GetCellLine(1, 1), 3u);  // after one CRLF
  EXPECT_EQ(rows.GetCellLine(1, 2), 5u);  // after an LF and a lone CR
  EXPECT_EQ(rows.GetRowData(1), "a\r\nbc\nd\ref");
  EXPECT_EQ(rows.GetLine(2), 6u);

  // A cleared container takes rows again from its start.
  rows.Clear();
  EXPECT_EQ(rows.GetRowCount(), 0u);
  EXPECT_EQ(rows.GetDataBytes(), 0u);
}

// A source whose bytes end in a failed read.
class FailingSource : public ByteSource {
 public:
  explicit FailingSource(std::string_view bytes) : m_bytes(bytes) {}
  std::ptrdiff_t Read(char* buffer, std::size_t size) override {
    const std::ptrdiff_t n = m_bytes.Read(buffer, size);
    if (n > 0) return n;
    errno = EIO;
    return -1;
  }

 private:
  MemorySource m_bytes;
};

TEST(CsvReader, AFailedReadIsAnErrorOnItsLineAfterTheRowsBefore) {
  const std::string cannotRead = std::string("cannot read: ") + std::strerror(EIO);
  const struct {
    const char* input;
    std::size_t rowsBefore;
    std::string error;
  } cases[] = {
      {"", 0, "in:1: " + cannotRead},               // at the byte-order mark check
      {"a,b\nc", 1, "in:2: " + cannotRead},        // inside a cell
      {"a,b\n\"c\n", 1, "in:3: " + cannotRead},  // after a line break in a quoted cell
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    FailingSource source(c.input);
    CsvReader reader(source, "in", CsvLimits(), 4);
    CsvRows rows;
    std::string error;
    try {
      while (reader.ReadRow(rows)) {
      }
    } catch (const CsvError& e) {
      error = e.what();
    }
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(rows.GetRowCount(), c.rowsBefore);
  }
}

}  // namespace
