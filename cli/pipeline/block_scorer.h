// BlockScorer: scoring of CSV rows through the plug-in's batch entry. It
// borrows the one translated model (prepared for scoring) and the run's
// ScoringPlan, owns its batch and value buffer, and turns a block of rows
// into output text. One BlockScorer serves one thread; several share the
// model and score disjoint blocks in parallel.
#ifndef CLI_PIPELINE_BLOCK_SCORER_H_
#define CLI_PIPELINE_BLOCK_SCORER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cli/output_format.h"
#include "cli/pipeline/scoring_plan.h"
#include "csv/csv_reader.h"
#include "frontend/input_layout.h"
#include "frontend/number_text_cache.h"
#include "host/model_framework.h"
#include "model/batch_entry.h"

namespace ruleset_cli {

class CoverageFeed;

// Why a block stopped before its end.
struct RowFailure {
  enum Cause {
    kNone,
    kBadRow,        // the row does not fit the header, or a number is no number
    kScoringError,  // the batch entry refused the block
    kOutOfMemory,   // memory ran out while the row was read, scored or written
  };
  Cause cause = kNone;
  std::size_t row = 0;  // index in the block of the row not written
  std::string message;  // without the program name
};

class BlockScorer {
 public:
  // `model`, `entry`, `plan` and `layout` must outlive the scorer.
  // `sourceName` names the input in messages.
  BlockScorer(const KVZantor_931::ScoreModel& model, const RuleSetBatchEntry& entry,
              const ScoringPlan& plan, const ruleset_frontend::InputLayout& layout,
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
  std::size_t ScoreRows(const ruleset_csv::CsvRows& rows, std::size_t first,
                        std::size_t outputBytes, std::string& out, RowFailure& failure);
  // Each row written from now on is also counted by `feed` (null: none),
  // which must outlive the scoring.
  void SetCoverageFeed(CoverageFeed* feed) { m_coverage = feed; }

  // With --pmml-standard: the cases written with an invalid result, and
  // the input line and field of the first of them (0 and empty: none).
  std::size_t GetInvalidCount() const { return m_invalidCount; }
  std::uint64_t GetFirstInvalidLine() const { return m_firstInvalidLine; }
  std::string GetFirstInvalidField() const;

 private:
  // Hands the `count` written rows of the chunk from `row` on to the
  // coverage feed.
  void CountCoverage(const ruleset_csv::CsvRows& rows, std::size_t row, std::size_t count);
  // ScoreRows from `row` on, keeping in `at` the first row whose line is
  // not yet in `out` and in `kept` the size of `out` before it.
  std::size_t ScoreChunks(const ruleset_csv::CsvRows& rows, std::size_t row,
                          std::size_t outputBytes, std::string& out, RowFailure& failure,
                          std::size_t& at, std::size_t& kept);
  // Puts row `row`'s predictor values into case `slot` of the value
  // buffer, checking every numeric field; false (with `failure` set) when
  // the row cannot be scored.
  bool ReadRow(const ruleset_csv::CsvRows& rows, std::size_t row, std::size_t slot,
               RowFailure& failure);
  // ReadRow's two ways, on `values` already set to missing: field by
  // field through the row's cells (any row; it names the first bad field
  // in dictionary order), and one pass over a plain row's bytes that
  // parses plain decimals where they lie and hands a row with a bad number
  // to the first. The pass looks at the columns' treatments only when
  // `kTreated` (some column has one): without treatments it does no work
  // for them.
  bool ReadCells(const ruleset_csv::CsvRows& rows, std::size_t row, double* values,
                 RowFailure& failure);
  template <bool kTreated>
  bool ReadPlainBytes(const ruleset_csv::CsvRows& rows, std::size_t row, double* values,
                      RowFailure& failure);
  // Puts the treated value of a non-empty cell of a field whose treatment
  // changes present values into `values` (when the field is predictor
  // `predictor`, -1: none); false, with `values` untouched, for a text
  // that is no number and that the treatment keeps as written.
  bool PutTreated(const ruleset_frontend::FieldTreatment& treatment, int predictor,
                  bool isString, bool isBoolean, std::string_view cell, double* values) const;
  // Puts the encoder's code of a text cell of a string field into
  // `values`, when the field is predictor `predictor` (-1: none) and the
  // predictor has an encoder.
  void PutText(int predictor, std::string_view cell, double* values) const;
  // Puts the value of each layout field in row `row` into m_fieldInputs,
  // for the output fields' expressions.
  void FillFieldInputs(const ruleset_csv::CsvRows& rows, std::size_t row);
  // Appends the output line of row `row`, the batch's case `index`.
  void WriteRow(const ruleset_csv::CsvRows& rows, std::size_t row, std::size_t index,
                std::string& out);
  // Appends `input` and `missingCells` commas (a plain row's cells as
  // read and those it lacks; empty and 0 when they are in `out` already),
  // then ",prediction,confidence,rule_ids" (and with --pmml-standard the
  // empty invalid column) and the LF of the batch's case `index` from the
  // plan's prepared texts, in one append; only when no identifier needs
  // quotes.
  void AppendPreparedCsvOutcome(std::string_view input, std::size_t missingCells,
                                std::size_t index, std::string& out) const;
  // The confidence of the batch's case `index` as reported: the plug-in's,
  // or as --pmml-standard gives it (frontend/standard_result.h).
  double ReportedConfidence(std::size_t index) const;
  // The category position of case `index` as reported (-1 for none): the
  // plug-in's, or as --pmml-standard gives it.
  int ReportedPosition(std::size_t index) const;
  // --pmml-standard's invalid results (frontend/standard_result.h). The
  // fields whose values are looked at in each case, prepared once.
  void PrepareInvalidLooks();
  // The first field, in dictionary order, that makes row `row` (read into
  // `values`) invalid, -1 for none.
  int FindInvalidField(const ruleset_csv::CsvRows& rows, std::size_t row,
                       const double* values) const;
  // Whether a text that is no number in numeric field `field` makes the
  // case invalid; records the field when it does.
  bool NoteNonNumber(std::size_t field);
  // Appends the line of an invalid case, and the empty invalid column of a
  // valid case's line just written.
  void WriteInvalidRow(const ruleset_csv::CsvRows& rows, std::size_t row, int field,
                       std::string& out);
  void EndValidStandardLine(std::string& out) const;
  // Appends the input cells of row `row`, `m_layout.width` of them.
  void AppendInputCells(const ruleset_csv::CsvRows& rows, std::size_t row, std::string& out) const;
  void Fail(RowFailure::Cause cause, std::size_t row, std::string message,
            RowFailure& failure) const;

  const KVZantor_931::ScoreModel& m_model;
  const RuleSetBatchEntry& m_entry;
  const ScoringPlan& m_plan;
  const ruleset_frontend::InputLayout& m_layout;
  OutputFormat m_format;
  bool m_invalidAsMissing;
  std::string m_sourceName;
  KVZantor_931::RuleSetBatch* m_batch = nullptr;  // owned, deleted through m_entry
  std::vector<double> m_values;                   // rows x predictors
  // Per predictor: its value when the case has none (the missing value, or
  // the field's missingValueReplacement).
  std::vector<double> m_missing;
  // Per layout field: its treatment when it changes present values, or null.
  std::vector<const ruleset_frontend::FieldTreatment*> m_fieldTreatments;
  // Per header column: the field read from it, for the pass over a row's
  // bytes.
  struct ColumnUse {
    int field = -1;      // -1: no field
    int predictor = -1;  // -1: none
    bool isString = false;
    bool isNumber = false;  // a field, and not a string one
    // The field's treatment when it changes present values; null for none
    // (the cell is read as written).
    const ruleset_frontend::FieldTreatment* treatment = nullptr;
  };
  std::vector<ColumnUse> m_columnUses;
  bool m_anyColumnTreated = false;  // some ColumnUse has a treatment
  struct InvalidLook {
    int field = -1;
    int predictor = -1;  // -1: the cell is read as written
    int column = -1;     // -1: no column, always missing
    bool isString = false;
    bool treated = false;  // the value read is the treated one: only its missingness counts
  };
  std::vector<InvalidLook> m_invalidLooks;
  std::vector<int> m_invalidFields;  // per case of the chunk; -1: valid
  int m_nonNumberField = -1;         // of the row being read
  std::size_t m_invalidCount = 0;
  std::uint64_t m_firstInvalidLine = 0;
  int m_firstInvalidField = -1;
  std::vector<const std::string*> m_ruleIds;      // of the case being written
  CoverageFeed* m_coverage = nullptr;
  std::size_t m_bytesPerRow = 0;                  // output per row as last seen; 0: none yet
  CaseOutcome m_outcome;
  // The texts of the confidences written last (AppendPreparedCsvOutcome).
  mutable ruleset_frontend::NumberTextCache m_confidenceTexts;
  // For AppendPreparedCsvOutcome, when every rule identifier is at most
  // kSlotBytes - 1 bytes and every category cell at most kSlotBytes: each
  // identifier after a ';', and each category cell, zero-padded in a slot
  // of its own, so that a text is written as one fixed-size copy of its
  // slot and the line moves on by the text's size. Empty otherwise (the
  // texts are copied one by one).
  static constexpr std::size_t kSlotBytes = 16;
  void PrepareOutcomeSlots();
  std::vector<char> m_idSlots;           // per rule, and one byte more
  std::vector<std::uint8_t> m_idSizes;   // per rule: 1 + the identifier's size
  std::vector<char> m_categorySlots;     // per category position
  mutable std::vector<char> m_line;      // the outcome being written
  // --output-fields: the values of the case being written, the fields'
  // values their expressions read, and the working space.
  std::vector<ruleset_frontend::OutputValue> m_outputValues;
  std::vector<ruleset_frontend::FieldInput> m_fieldInputs;
  ruleset_frontend::OutputFields::Scratch m_outputScratch;
};

}  // namespace ruleset_cli

#endif  // CLI_PIPELINE_BLOCK_SCORER_H_
