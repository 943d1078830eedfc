// BlockScorer: scoring of CSV rows with one translated model. It owns one
// model, one case record and one result, and turns a block of rows into
// output text. One BlockScorer serves one thread; several, each with its
// own model copy, score disjoint blocks in parallel.
#ifndef TOOLS_BLOCK_SCORER_H_
#define TOOLS_BLOCK_SCORER_H_

#include <cstddef>
#include <memory>
#include <string>

#include "csv_reader.h"
#include "host/model_framework.h"
#include "input_layout.h"
#include "output_format.h"

namespace ruleset_cli {

// Why a block stopped before its end.
struct RowFailure {
  enum Cause {
    kNone,
    kBadRow,        // the row does not fit the header, or a number is no number
    kScoringError,  // GetScore returned an error status
  };
  Cause cause = kNone;
  std::size_t row = 0;  // index in the block of the row not written
  std::string message;  // without the program name
};

class BlockScorer {
 public:
  // Takes the model; `layout` must outlive the scorer. `sourceName` names
  // the input in messages.
  BlockScorer(std::unique_ptr<KVZantor_931::ScoreModel> model, const InputLayout& layout,
              OutputFormat format, bool invalidAsMissing, std::string sourceName);
  ~BlockScorer();
  BlockScorer(const BlockScorer&) = delete;
  BlockScorer& operator=(const BlockScorer&) = delete;

  // Appends the output lines of the rows of `rows` from row `first` on to
  // `out`, in order, until every row is scored or `out` holds
  // `outputBytes` or more (at least one row is scored). Returns the index
  // of the first row not scored. At the first row that cannot be scored it
  // stops and describes the row in `failure`; the lines of the rows before
  // stay in `out`.
  std::size_t ScoreRows(const CsvRows& rows, std::size_t first, std::size_t outputBytes,
                        std::string& out, RowFailure& failure);

 private:
  // Scores row `row` and appends its line; false (with `failure` set) when
  // the row cannot be scored.
  bool ScoreRow(const CsvRows& rows, std::size_t row, std::string& out, RowFailure& failure);
  // Fills the case record from row `row`; false (with `failure` set) for
  // a cell that is not a number.
  bool FillRecord(const CsvRows& rows, std::size_t row, RowFailure& failure);
  // Sets m_outcome to what the result of the last GetScore holds.
  void FillOutcome();
  // Appends the input cells of row `row`, `m_layout.width` of them.
  void AppendInputCells(const CsvRows& rows, std::size_t row, std::string& out) const;
  void Fail(RowFailure::Cause cause, std::size_t row, std::string message,
            RowFailure& failure) const;

  std::unique_ptr<KVZantor_931::ScoreModel> m_model;
  const InputLayout& m_layout;
  OutputFormat m_format;
  bool m_invalidAsMissing;
  std::string m_sourceName;
  KVZantor_931::ScoreCaseRecord m_record;
  KVZantor_931::ScoreResult* m_result = nullptr;  // owned
  CaseOutcome m_outcome;
};

}  // namespace ruleset_cli

#endif  // TOOLS_BLOCK_SCORER_H_
