// Scoring of CSV rows with one translated model. InputLayout ties the
// fields of the model's data dictionary to the columns of the input's
// header once; a BlockScorer owns one model, one case record and one
// result, and turns a block of rows into output text. One BlockScorer
// serves one thread; several, each with its own model copy, score
// disjoint blocks in parallel.
#ifndef TOOLS_BLOCK_SCORER_H_
#define TOOLS_BLOCK_SCORER_H_

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "csv_reader.h"
#include "host/model_framework.h"

namespace ruleset_cli {

enum class OutputFormat { kCsv, kJsonLines };

// Exit statuses of the program.
enum ExitStatus : int {
  kExitOk = 0,
  kExitModelRejected = 1,
  kExitUsage = 2,
  kExitInput = 3,
};

// A header that cannot be tied to the model (a field named by two columns).
class LayoutError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct InputLayout {
  // The data dictionary's fields in dictionary order: the case record's
  // layout, so field i sits at record position i.
  std::vector<std::string> fieldNames;
  std::vector<bool> isString;
  // The header column of each field (exact name match), -1 when the input
  // has none: the field is then missing in every case.
  std::vector<int> columns;
  // Number of header cells; every output row has this many input cells.
  std::size_t width = 0;

  // Throws LayoutError when two header cells carry the name of one field.
  static InputLayout Build(const KVZantor_931::ScoreDictionary* dictionary,
                           const std::vector<std::string>& header);
};

// Strict number of a whole cell: std::from_chars in its general format,
// independent of the locale, every byte consumed and the value finite.
// "nan", "inf", hex, " 1", "1 ", "+1", "1e400" and "12abc" are no numbers.
bool ParseNumberCell(std::string_view cell, double& value);

// Why a block stopped before its end.
struct RowFailure {
  bool failed = false;
  std::size_t row = 0;  // index in the block of the row not written
  int exitStatus = kExitOk;
  std::string message;  // without the program name
};

class BlockScorer {
 public:
  // Takes the model; `layout` must outlive the scorer.
  BlockScorer(std::unique_ptr<KVZantor_931::ScoreModel> model, const InputLayout& layout,
              OutputFormat format, bool invalidAsMissing, std::string sourceName);
  ~BlockScorer();
  BlockScorer(const BlockScorer&) = delete;
  BlockScorer& operator=(const BlockScorer&) = delete;

  // Appends the output lines of the rows of `rows` to `out`, in order. At
  // the first row that cannot be scored it stops and describes the row in
  // `failure`; the lines of the rows before stay in `out`.
  void ScoreBlock(const CsvRows& rows, std::string& out, RowFailure& failure);

  const KVZantor_931::ScoreModel& GetModel() const { return *m_model; }

 private:
  // Fills the case record from row `row`; false (with `failure` set) for
  // a cell that is not a number.
  bool FillRecord(const CsvRows& rows, std::size_t row, RowFailure& failure);

  std::unique_ptr<KVZantor_931::ScoreModel> m_model;
  const InputLayout& m_layout;
  OutputFormat m_format;
  bool m_invalidAsMissing;
  std::string m_sourceName;
  KVZantor_931::ScoreCaseRecord m_record;
  KVZantor_931::ScoreResult* m_result = nullptr;  // owned
};

}  // namespace ruleset_cli

#endif  // TOOLS_BLOCK_SCORER_H_
