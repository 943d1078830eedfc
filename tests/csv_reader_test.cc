// CsvReader read directly: the same rows at every buffer boundary, the
// limits of cells and rows, and the lines a row's cells start on.
#include "csv/csv_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/file_text.h"
#include "tests/support/scratch_directory.h"

namespace {

using ruleset_csv::CsvError;
using ruleset_csv::CsvLimits;
using ruleset_csv::CsvReader;
using ruleset_csv::CsvRows;

// Buffer sizes around the shortest the reader takes, and the default.
const std::size_t kBufferSizes[] = {4, 5, 6, 7, 11, CsvReader::kDefaultBufferBytes};

// `input` as a file of its own, open for reading in binary mode. (The C
// runtime's tmpfile puts every process's files in one directory on
// Windows, where parallel tests then collide.)
class InputFile {
 public:
  explicit InputFile(const std::string& input)
      : m_dir(testing_support::MakeScratchDirectory("csv_reader_test")) {
    if (m_dir.empty()) return;
    testing_support::WriteFile(m_dir / "in.csv", input);
    m_file = std::fopen((m_dir / "in.csv").string().c_str(), "rb");
  }
  ~InputFile() {
    if (m_file != nullptr) std::fclose(m_file);
    if (!m_dir.empty()) std::filesystem::remove_all(m_dir);
  }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // The descriptor, or -1 when the file could not be made.
  int GetDescriptor() const { return m_file == nullptr ? -1 : fileno(m_file); }

 private:
  std::filesystem::path m_dir;
  std::FILE* m_file = nullptr;
};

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
  InputFile file(input);
  if (file.GetDescriptor() < 0) {
    ADD_FAILURE() << "no temporary file";
    return got;
  }
  CsvReader reader(file.GetDescriptor(), "in", limits, bufferBytes);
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
  InputFile file("h\n\"a\r\nb\",\"c\nd\re\",f\ng\n");
  ASSERT_GE(file.GetDescriptor(), 0);
  CsvReader reader(file.GetDescriptor(), "in");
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

}  // namespace
