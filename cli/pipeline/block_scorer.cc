/*
 * Turns rows of CSV cells into scored output lines. ScoreRows drives ScoreChunks, which reads a
 * chunk of rows into one matrix of predictor values, has the entry score them in one call and
 * writes a line for each row. The constructor prepares what the rows share: the missing values,
 * the use of each column, the treatments and the copy slots. The matrix, the batch and the scratch
 * buffers are members used again from chunk to chunk, so a scorer does one job at a time, and the
 * writers must run before the next scoring call replaces the batch's results.
 */
#include "cli/pipeline/block_scorer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>
#include <utility>

#include "cli/pipeline/coverage_feed.h"
#include "csv/cell_text.h"
#include "frontend/number_cell.h"
#include "model/value_scale.h"

namespace ruleset_cli {

using ruleset_csv::AppendCsvCell;
using ruleset_csv::CsvCellNeedsQuotes;
using ruleset_csv::CsvRows;

using KVZantor_931::ScoreModel;
using ruleset_frontend::InputLayout;
using ruleset_frontend::ParseNumericFieldCell;
using ruleset_frontend::ParsePlainDecimalBeforeStop;

namespace {

// The treated value of a number on the engine's scale (the system-missing
// value for missing).
inline double TreatedNumber(const ruleset_frontend::FieldTreatment& treatment, double number) {
  const double treated = treatment.TreatNumber(number);
  // NaN compares equal to nothing, so FindInvalidField's test against the system-missing value
  // could not see it.
  return std::isnan(treated) ? KVZantor_931::NumericValue::GetSysmisValue() : treated;
}

// A cell quoted for a message, cut short when long.
std::string QuoteForMessage(std::string_view text) {
  // The limit counts bytes: a cell of 100 shows its first 80. The dots stand after the closing
  // quote, so they are not taken for the cell's own text.
  constexpr std::size_t kMaxShown = 80;
  std::string shown = "\"";
  shown.append(text.substr(0, kMaxShown));
  shown += text.size() > kMaxShown ? "\"..." : "\"";
  return shown;
}

}  // namespace

BlockScorer::BlockScorer(const ScoreModel& model, const RuleSetBatchEntry& entry,
                         const ScoringPlan& plan, const InputLayout& layout, OutputFormat format,
                         bool invalidAsMissing, std::string sourceName)
    : m_model(model),
      m_entry(entry),
      m_plan(plan),
      m_layout(layout),
      m_format(format),
      m_invalidAsMissing(invalidAsMissing),
      m_sourceName(std::move(sourceName)),
      m_batch(entry.newBatch()) {
  const double sysmis = KVZantor_931::NumericValue::GetSysmisValue();
  // One value per predictor, in matrix order. ReadRow starts each row as a copy of it, so absent
  // and empty cells need no further work.
  for (std::size_t p = 0; p < m_plan.batch.isString.size(); ++p) {
    m_missing.push_back(m_plan.batch.isString[p] ? KVZantor_931::kMissingStringCode : sysmis);
  }
  // The inverse of m_layout.columns: it leads from a column to its field, so that ReadPlainBytes
  // can walk a row from left to right.
  m_columnUses.resize(m_layout.width);
  for (std::size_t field = 0; field < m_layout.columns.size(); ++field) {
    const int column = m_layout.columns[field];
    // A field without a column in the input gets no use; its predictor keeps the value from
    // m_missing in every row.
    if (column < 0 || static_cast<std::size_t>(column) >= m_layout.width) continue;
    ColumnUse& use = m_columnUses[static_cast<std::size_t>(column)];
    use.field = static_cast<int>(field);
    use.predictor = m_plan.batch.predictorOfField[field];
    use.isString = m_layout.isString[field];
    use.isNumber = !use.isString;
  }
  // The value treatments, prepared once: an absent value is the
  // replacement from the start, and only fields whose treatment can change
  // a present value are read through it.
  m_fieldTreatments.assign(m_layout.columns.size(), nullptr);
  for (std::size_t field = 0; field < m_layout.columns.size(); ++field) {
    const ruleset_frontend::FieldTreatment* treatment = m_plan.treatments.GetActive(field);
    if (treatment == nullptr) continue;
    const int predictor = m_plan.batch.predictorOfField[field];
    if (predictor >= 0 && treatment->HasMissingReplacement()) {
      double& missing = m_missing[static_cast<std::size_t>(predictor)];
      if (!m_plan.batch.isString[static_cast<std::size_t>(predictor)]) {
        missing = treatment->GetMissingNumber();
      } else if (const KVZantor_931::ValueEncoder* encoder =
                     m_plan.batch.encoders[static_cast<std::size_t>(predictor)]) {
        const std::string& text = treatment->GetMissingText();
        // Encoded once here: a row that lacks the cell gets the code that the replacement text
        // itself would get.
        missing = static_cast<double>(encoder->EncodeText(text.data(), text.size()));
      }
    }
    // A treatment that only replaces missing values has now done its work in m_missing. Its null
    // entry keeps the field on the untreated path.
    if (!treatment->TreatsPresentValues()) continue;
    m_fieldTreatments[field] = treatment;
    const int column = m_layout.columns[field];
    if (column >= 0 && static_cast<std::size_t>(column) < m_layout.width) {
      m_columnUses[static_cast<std::size_t>(column)].treatment = treatment;
      // Makes ReadRow choose ReadPlainBytes<true>; the other instance does not look at treatments.
      m_anyColumnTreated = true;
    }
  }
  // Must follow the loop above, since it reads m_fieldTreatments.
  if (m_plan.standard.Enabled()) PrepareInvalidLooks();
  PrepareOutcomeSlots();
}

// Lays the rule identifiers and category cells out in slots of kSlotBytes each, so that
// AppendPreparedCsvOutcome can copy a constant size and then advance by the real length. It is all
// or nothing: one text that is too long leaves the tables empty, and an empty m_idSlots selects
// the copy by length.
void BlockScorer::PrepareOutcomeSlots() {
  const std::vector<const std::string*>& ids = m_plan.batch.ruleIds;
  const std::vector<std::string>& categories = m_plan.categoryCsvCells;
  // An identifier must be shorter than its slot, whose first byte is the separator; a category may
  // fill its slot.
  const bool fit =
      std::all_of(ids.begin(), ids.end(),
                  [](const std::string* id) { return id->size() < kSlotBytes; }) &&
      std::all_of(categories.begin(), categories.end(),
                  [](const std::string& cell) { return cell.size() <= kSlotBytes; });
  if (!fit) return;
  // The first identifier of a line is copied from its slot's second byte:
  // the byte after the last slot keeps that copy inside the table.
  m_idSlots.assign(ids.size() * kSlotBytes + 1, '\0');
  m_idSizes.resize(ids.size());
  for (std::size_t r = 0; r < ids.size(); ++r) {
    char* slot = &m_idSlots[r * kSlotBytes];
    // For the identifier R12 the slot begins with ;R12 and its size is 4, separator included.
    slot[0] = ';';
    if (!ids[r]->empty()) std::memcpy(slot + 1, ids[r]->data(), ids[r]->size());
    m_idSizes[r] = static_cast<std::uint8_t>(1 + ids[r]->size());
  }
  m_categorySlots.assign(categories.size() * kSlotBytes, '\0');
  for (std::size_t c = 0; c < categories.size(); ++c) {
    if (!categories[c].empty()) {
      std::memcpy(&m_categorySlots[c * kSlotBytes], categories[c].data(), categories[c].size());
    }
  }
}

// The batch goes back to the entry that made it.
BlockScorer::~BlockScorer() { m_entry.deleteBatch(m_batch); }

// Only records the failure; the caller still has to return. `row` is an index in the block, not an
// input line, and ScoreBlocks takes the rows before it as written.
void BlockScorer::Fail(RowFailure::Cause cause, std::size_t row, std::string message,
                       RowFailure& failure) const {
  failure.cause = cause;
  failure.row = row;
  failure.message = std::move(message);
}

// Fills row `slot` of m_values, which the caller has sized, from row `row` of the block. Returns
// false with `failure` set when the row must end the run.
bool BlockScorer::ReadRow(const CsvRows& rows, std::size_t row, std::size_t slot,
                          RowFailure& failure) {
  const std::size_t cellCount = rows.GetCellCount(row);
  // Only a row longer than the header is refused. The cells that a shorter row lacks count as
  // missing.
  if (cellCount > m_layout.width) {
    Fail(RowFailure::kBadRow, row,
         m_sourceName + ":" + std::to_string(rows.GetLine(row)) + ": row of " +
             std::to_string(cellCount) + " cells, the header has " +
             std::to_string(m_layout.width),
         failure);
    return false;
  }
  const std::size_t width = m_missing.size();
  // With 3 predictors, slot 2 starts at value 6.
  double* values = m_values.data() + slot * width;
  std::copy(m_missing.begin(), m_missing.end(), values);
  // Belongs to the row being read: NoteNonNumber sets it and FindInvalidField starts from it. Left
  // over from the row before, it would mark this one invalid.
  m_nonNumberField = -1;
  const bool read = !rows.IsPlainRow(row) ? ReadCells(rows, row, values, failure)
                    : m_anyColumnTreated  ? ReadPlainBytes<true>(rows, row, values, failure)
                                          : ReadPlainBytes<false>(rows, row, values, failure);
  if (read && m_plan.standard.Enabled()) {
    // Indexed by slot, like the batch's results. The vector only grows, and each row read sets its
    // entry anew before WriteRow and CountCoverage use it.
    if (slot >= m_invalidFields.size()) m_invalidFields.resize(slot + 1, -1);
    // With no field to look at and no non-number noted, the row is valid without a search.
    m_invalidFields[slot] = m_invalidLooks.empty() && m_nonNumberField < 0
                                ? -1
                                : FindInvalidField(rows, row, values);
  }
  return read;
}

// The quick reader for plain rows. At the first cell it cannot accept it hands the whole row to
// ReadCells, which starts over, rewrites the values stored so far and has the last word: it may
// still accept the row through NoteNonNumber.
template <bool kTreated>
bool BlockScorer::ReadPlainBytes(const CsvRows& rows, std::size_t row, double* values,
                                 RowFailure& failure) {
  // A plain row is its cells as read, separated by commas; `p` walks it
  // cell by cell.
  const std::size_t cellCount = rows.GetCellCount(row);
  const std::string_view data = rows.GetRowData(row);
  const char* p = data.data();
  // `end` is the byte just after the row's view. The number parser is given no length, so a row
  // without an LF there, such as an unfinished last line, is left to ReadCells.
  const char* const end = p + data.size();
  // The numbers are read up to the row's LF, which stops every one.
  if (*end != '\n') return ReadCells(rows, row, values, failure);
  const ColumnUse* const uses = m_columnUses.data();
  for (std::size_t column = 0; column < cellCount; ++column) {
    const ColumnUse& use = uses[column];
    double parsed = 0.0;
    const char* stop = nullptr;
    // The number counts only if the parser stopped exactly at the cell's end: in 12.5,A it stops
    // at the comma. For 12x, it does not, and the branch below judges the whole cell.
    if (use.isNumber && (stop = ParsePlainDecimalBeforeStop(p, parsed)) != nullptr &&
        (*stop == ',' || stop == end)) {
      if (kTreated && use.treatment != nullptr) parsed = TreatedNumber(*use.treatment, parsed);
      if (use.predictor >= 0) values[use.predictor] = parsed;
      p = stop;
    } else {
      double number = 0.0;
      const std::string_view cell = rows.GetCell(row, column);
      // Puts `p` back in step after a cell it did not walk through. This relies on a plain row's
      // cells being views into the same bytes as the row.
      p = cell.data() + cell.size();
      // The value from m_missing stands, a replacement included, so an empty cell is not passed to
      // the treatment.
      if (use.field < 0 || cell.empty()) {
        // no field, or missing
      } else if (kTreated && use.treatment != nullptr) {
        // When PutTreated refuses a cell it has stored nothing, so with m_invalidAsMissing the
        // value from m_missing simply remains.
        if (!PutTreated(*use.treatment, use.predictor, use.isString,
                        m_layout.isBoolean[static_cast<std::size_t>(use.field)], cell, values) &&
            !m_invalidAsMissing) {
          return ReadCells(rows, row, values, failure);
        }
      } else if (use.isString) {
        PutText(use.predictor, cell, values);
      } else if (ParseNumericFieldCell(
                     cell, m_layout.isBoolean[static_cast<std::size_t>(use.field)], number)) {
        if (use.predictor >= 0) values[use.predictor] = number;
      } else if (!m_invalidAsMissing) {
        // The field-by-field pass names the first bad field.
        return ReadCells(rows, row, values, failure);
      }
    }
    // After the last cell `p` is at the LF, which must not be stepped over.
    if (p != end) ++p;  // the comma
  }
  return true;
}

// Stores the treated value of a nonempty cell. Returns false only when a numeric field's cell is
// neither a number nor a text the treatment can turn into one; `values` is untouched then.
bool BlockScorer::PutTreated(const ruleset_frontend::FieldTreatment& treatment, int predictor,
                             bool isString, bool isBoolean, std::string_view cell,
                             double* values) const {
  if (isString) {
    // A string field is only read for its predictor. Most texts are
    // declared valid values, which every treatment keeps: their code is
    // the answer.
    if (predictor < 0) return true;
    const KVZantor_931::ValueEncoder* encoder =
        m_plan.batch.encoders[static_cast<std::size_t>(predictor)];
    // Without an encoder there is no code to store, and the predictor stays missing.
    if (encoder == nullptr) return true;
    const int code = encoder->EncodeText(cell.data(), cell.size());
    std::string_view text;
    if (treatment.KeepsCode(code)) {
      values[predictor] = static_cast<double>(code);
    } else if (treatment.TreatText(cell, text)) {
      // The treatment gave another text, and that text's code is what the model sees.
      values[predictor] = static_cast<double>(encoder->EncodeText(text.data(), text.size()));
    } else {
      // Stored explicitly, because m_missing may have put the code of a replacement here.
      values[predictor] = KVZantor_931::kMissingStringCode;
    }
    return true;
  }
  double number = 0.0;
  // The number is tried first; the treatment is asked about the raw text only when the cell does
  // not parse.
  if (ParseNumericFieldCell(cell, isBoolean, number)) {
    number = TreatedNumber(treatment, number);
  } else if (treatment.TreatNonNumber(cell, number)) {
    // This number is the treatment's own answer, so only NaN is converted: TreatedNumber would
    // treat it a second time.
    number = std::isnan(number) ? KVZantor_931::NumericValue::GetSysmisValue() : number;
  } else {
    return false;
  }
  if (predictor >= 0) values[predictor] = number;
  return true;
}

// For string fields without a treatment. Callers pass nonempty cells only; without a predictor or
// an encoder the value from m_missing stays.
void BlockScorer::PutText(int predictor, std::string_view cell, double* values) const {
  if (predictor < 0) return;
  const KVZantor_931::ValueEncoder* encoder =
      m_plan.batch.encoders[static_cast<std::size_t>(predictor)];
  if (encoder != nullptr) {
    values[predictor] = static_cast<double>(encoder->EncodeText(cell.data(), cell.size()));
  }
}

// Reads a row field by field, in the order of the layout and not of the columns, so the bad field
// it names is the first in the layout. It serves quoted rows, rows without an LF and plain rows in
// which ReadPlainBytes met a cell it could not accept.
bool BlockScorer::ReadCells(const CsvRows& rows, std::size_t row, double* values,
                            RowFailure& failure) {
  const std::size_t cellCount = rows.GetCellCount(row);
  for (std::size_t field = 0; field < m_layout.columns.size(); ++field) {
    const int column = m_layout.columns[field];
    // Compared with this row's own cell count, not the header's width, since a short row has no
    // cell to fetch there.
    if (column < 0 || static_cast<std::size_t>(column) >= cellCount) continue;
    const std::string_view cell = rows.GetCell(row, static_cast<std::size_t>(column));
    if (cell.empty()) continue;
    const int predictor = m_plan.batch.predictorOfField[field];
    if (m_fieldTreatments[field] != nullptr) {
      // A refused cell falls through to the error handling below, past the string branch.
      if (PutTreated(*m_fieldTreatments[field], predictor, m_layout.isString[field],
                     m_layout.isBoolean[field], cell, values)) {
        continue;
      }
    } else if (m_layout.isString[field]) {
      PutText(predictor, cell, values);
      continue;
    }
    // Every numeric field of the dictionary is checked, predictor or not.
    double number = 0.0;
    // A treated field comes here only after PutTreated refused its cell; the null test keeps it
    // from being parsed again and sends it on to the checks for a bad cell.
    if (m_fieldTreatments[field] == nullptr &&
        ParseNumericFieldCell(cell, m_layout.isBoolean[field], number)) {
      if (predictor >= 0) values[predictor] = number;
    } else if (!m_invalidAsMissing && !NoteNonNumber(field)) {
      // Reached when neither m_invalidAsMissing nor NoteNonNumber accepts the cell. The line is
      // asked for the cell, not for the row, and the column is counted from 1: index 2 is shown as
      // 3.
      Fail(RowFailure::kBadRow, row,
           m_sourceName + ":" +
               std::to_string(rows.GetCellLine(row, static_cast<std::size_t>(column))) + ":" +
               std::to_string(column + 1) + ": " + QuoteForMessage(cell) +
               " in numeric field \"" + m_layout.fieldNames[field] +
               "\" is not a number (--invalid-as-missing scores it as missing)",
           failure);
      return false;
    }
  }
  return true;
}

// Writes exactly m_layout.width cells whatever the row holds, so that the outcome columns after
// them line up with the header.
void BlockScorer::AppendInputCells(const CsvRows& rows, std::size_t row,
                                   std::string& out) const {
  const std::size_t cellCount = rows.GetCellCount(row);
  const std::string_view rowData = rows.GetRowData(row);
  if (rows.IsPlainRow(row)) {
    // The row as read, and a comma for each cell it lacks.
    out.append(rowData);
    // A row a,b,c under a header of 5 cells becomes a,b,c,, here.
    if (cellCount < m_layout.width) out.append(m_layout.width - cellCount, ',');
    return;
  }
  // One test over the bytes of all cells together. If it finds something to quote, the cells go
  // through AppendCsvCell one by one.
  if (CsvCellNeedsQuotes(rowData)) {
    for (std::size_t cell = 0; cell < m_layout.width; ++cell) {
      if (cell > 0) out.push_back(',');
      if (cell < cellCount) AppendCsvCell(out, rows.GetCell(row, cell));
    }
    return;
  }
  // No cell needs quotes: the cells go out as they are, comma-separated,
  // written into the output in one step.
  const std::size_t start = out.size();
  // The test for zero keeps the unsigned subtraction from wrapping around.
  const std::size_t commas = m_layout.width > 0 ? m_layout.width - 1 : 0;
  // The data of a row that is not plain holds the cells without separators, so this size is exact:
  // cells ab and c under a header of 4 take 3 + 3 = 6 bytes, ab,c,, in all.
  out.resize(start + rowData.size() + commas);
  char* p = &out[start];
  for (std::size_t cell = 0; cell < m_layout.width; ++cell) {
    if (cell > 0) *p++ = ',';
    if (cell < cellCount) {
      const std::string_view text = rows.GetCell(row, cell);
      if (!text.empty()) std::memcpy(p, text.data(), text.size());
      p += text.size();
    }
  }
}

// `index` is the row's place in the batch. With the standard enabled, the number of fired rules
// takes part, as the difference of neighbouring offsets: offsets 4 and 7 mean 3 rules.
double BlockScorer::ReportedConfidence(std::size_t index) const {
  const double confidence = m_entry.confidences(m_batch)[index];
  if (!m_plan.standard.Enabled()) return confidence;
  const std::uint32_t* offsets = m_entry.firedOffsets(m_batch);
  return m_plan.standard.Confidence(confidence, offsets[index + 1] - offsets[index]);
}

// The result may be negative or beyond the categories, which means no prediction; the callers
// check the range before they look up a text.
int BlockScorer::ReportedPosition(std::size_t index) const {
  const int position = m_entry.positions(m_batch)[index];
  if (!m_plan.standard.Enabled()) return position;
  const std::uint32_t* offsets = m_entry.firedOffsets(m_batch);
  return m_plan.standard.Position(position, offsets[index + 1] - offsets[index]);
}

// Writes the line's end, and with it the cells in `input` followed by `missingCells` commas, or
// nothing of these when AppendInputCells has already written them. Identifiers are copied raw, so
// WriteRow calls it only when none needs quotes and there are no output fields.
void BlockScorer::AppendPreparedCsvOutcome(std::string_view input, std::size_t missingCells,
                                           std::size_t index, std::string& out) const {
  const std::uint32_t* offsets = m_entry.firedOffsets(m_batch);
  const std::uint32_t* fired = m_entry.firedRules(m_batch);
  const std::uint32_t firstFired = offsets[index];
  const std::uint32_t endFired = offsets[index + 1];
  const int position = ReportedPosition(index);
  const bool slotted = !m_idSlots.empty();
  // The line's end is written into room sized once: three commas (four
  // with --pmml-standard's empty invalid column), the category, at most 32
  // bytes of confidence, the identifiers with their separators, and the LF;
  // with the slots, a whole slot for the category and for each identifier.
  constexpr std::size_t kConfidenceBytes = ruleset_frontend::NumberTextCache::kMaxTextBytes;
  // With 40 bytes of input and 2 missing cells this is 40 + 2 + 4 + 32 + 1 = 79 bytes, before the
  // category and the identifiers.
  std::size_t bound = input.size() + missingCells + 4 + kConfidenceBytes + 1;
  if (slotted) {
    bound += kSlotBytes * (1 + static_cast<std::size_t>(endFired - firstFired));
  } else {
    bound += m_plan.longestCategoryCsvCell;
    for (std::uint32_t k = firstFired; k < endFired; ++k) {
      bound += m_plan.batch.ruleIds[fired[k]]->size() + 1;
    }
  }
  // Written in the scorer's own room and appended in one copy: room
  // made in `out` itself would be filled with zeros first.
  if (m_line.size() < bound) m_line.resize(std::max(bound, 2 * m_line.size()));
  // Taken after the resize, which may move the buffer. Growing to at least twice the old size
  // keeps resizes rare.
  char* const line = m_line.data();
  char* p = line;
  // The input's cells and the outcome go out in one append, not two.
  if (!input.empty()) std::memcpy(p, input.data(), input.size());
  p += input.size();
  for (std::size_t k = 0; k < missingCells; ++k) *p++ = ',';
  *p++ = ',';
  if (position >= 0 && static_cast<std::size_t>(position) < m_plan.categoryCsvCells.size()) {
    const auto at = static_cast<std::size_t>(position);
    const std::size_t size = m_plan.categoryCsvCells[at].size();
    if (slotted) {
      // Copies a whole slot but advances by the text's length; the bytes written next cover the
      // padding. This is why the bound counts slots and not lengths.
      std::memcpy(p, &m_categorySlots[at * kSlotBytes], kSlotBytes);
    } else {
      std::memcpy(p, m_plan.categoryCsvCells[at].data(), size);
    }
    p += size;
  }
  *p++ = ',';
  p = m_confidenceTexts.Write(ReportedConfidence(index), p);
  *p++ = ',';
  if (slotted && firstFired < endFired) {
    const char* const slots = m_idSlots.data();
    const std::uint8_t* const sizes = m_idSizes.data();
    // Starting at the second byte leaves out the separator, and the step is one less to match: for
    // R1 and R7 the steps are 2 and 3 and the text is R1;R7.
    std::memcpy(p, slots + std::size_t{fired[firstFired]} * kSlotBytes + 1, kSlotBytes);
    p += sizes[fired[firstFired]] - 1;
    for (std::uint32_t k = firstFired + 1; k < endFired; ++k) {
      std::memcpy(p, slots + std::size_t{fired[k]} * kSlotBytes, kSlotBytes);
      p += sizes[fired[k]];
    }
  } else {
    // Also reached with slots when no rule fired; the loop then writes nothing and the cell stays
    // empty.
    for (std::uint32_t k = firstFired; k < endFired; ++k) {
      if (k > firstFired) *p++ = ';';
      const std::string& id = *m_plan.batch.ruleIds[fired[k]];
      std::memcpy(p, id.data(), id.size());
      p += id.size();
    }
  }
  if (m_plan.standard.Enabled()) *p++ = ',';  // a valid case: no invalid field
  *p++ = '\n';
  // Ends at `p`, so the padding of a last slot copy stays behind in m_line.
  out.append(line, static_cast<std::size_t>(p - line));
}

// Builds the inputs of the output fields from the cells themselves, not from the matrix, which has
// no place for fields that are not predictors.
void BlockScorer::FillFieldInputs(const CsvRows& rows, std::size_t row) {
  const std::size_t cellCount = rows.GetCellCount(row);
  // Compute gets a bare pointer, so the array must cover every field the outputs count, even
  // beyond the layout. Those extra entries stay at their defaults.
  m_fieldInputs.assign(std::max(m_layout.columns.size(), m_plan.outputs->GetFieldCount()),
                       ruleset_frontend::FieldInput());
  for (std::size_t field = 0; field < m_layout.columns.size(); ++field) {
    const int column = m_layout.columns[field];
    // A field without a cell in this row is passed on as an empty cell.
    const std::string_view cell = column >= 0 && static_cast<std::size_t>(column) < cellCount
                                      ? rows.GetCell(row, static_cast<std::size_t>(column))
                                      : std::string_view();
    m_fieldInputs[field] = ruleset_frontend::CellInput(
        cell, m_layout.isString[field], m_layout.isBoolean[field],
        m_plan.treatments.GetActive(field));
  }
}

// Appends the line of row `row` of the block, whose results are at `index` in the batch. An
// invalid row is settled first, as its scores must not be shown; then comes the quick CSV path,
// then the general one.
void BlockScorer::WriteRow(const CsvRows& rows, std::size_t row, std::size_t index,
                           std::string& out) {
  if (m_plan.standard.Enabled() && m_invalidFields[index] >= 0) {
    WriteInvalidRow(rows, row, m_invalidFields[index], out);
    return;
  }
  if (m_format == OutputFormat::kCsv && !m_plan.ruleIdNeedsQuotes && m_plan.outputs == nullptr) {
    // A plain row's bytes can go out together with the outcome in one copy; any other row has its
    // cells written first.
    if (rows.IsPlainRow(row)) {
      const std::size_t cellCount = rows.GetCellCount(row);
      AppendPreparedCsvOutcome(rows.GetRowData(row),
                               cellCount < m_layout.width ? m_layout.width - cellCount : 0,
                               index, out);
    } else {
      AppendInputCells(rows, row, out);
      AppendPreparedCsvOutcome(std::string_view(), 0, index, out);
    }
    return;
  }
  const int position = ReportedPosition(index);
  // No category at this position means no prediction.
  m_outcome.hasPrediction =
      position >= 0 && static_cast<std::size_t>(position) < m_plan.batch.categoryTexts.size();
  m_outcome.prediction =
      m_outcome.hasPrediction
          ? std::string_view(m_plan.batch.categoryTexts[static_cast<std::size_t>(position)])
          : std::string_view();
  m_outcome.confidence = ReportedConfidence(index);
  // For CSV the marker stays in m_outcome, which is why it is tested again before Compute.
  if (m_format == OutputFormat::kJsonLines && m_plan.standard.Enabled() &&
      m_outcome.confidence == ruleset_frontend::kConfidenceNotSet) {
    m_outcome.confidence = std::nan("");  // null: the standard gives none
  }
  const std::uint32_t* offsets = m_entry.firedOffsets(m_batch);
  const std::uint32_t* fired = m_entry.firedRules(m_batch);
  m_ruleIds.clear();
  for (std::uint32_t k = offsets[index]; k < offsets[index + 1]; ++k) {
    m_ruleIds.push_back(m_plan.batch.ruleIds[fired[k]]);
  }
  // Taken after the loop, since push_back may move the storage. m_outcome only points into
  // m_ruleIds and m_outputValues, so both must stay unchanged until the line is appended.
  m_outcome.ruleIds = m_ruleIds.data();
  m_outcome.ruleIdCount = m_ruleIds.size();
  if (m_plan.outputs != nullptr) {
    // Skipped when no output field reads an input, which saves going through all fields for each
    // row.
    if (m_plan.outputs->ReadsFields()) FillFieldInputs(rows, row);
    // A confidence the standard's reading leaves unset has no value.
    const double confidence = m_plan.standard.Enabled() &&
                                      m_outcome.confidence == ruleset_frontend::kConfidenceNotSet
                                  ? std::nan("")
                                  : m_outcome.confidence;
    // Position and confidence are the reported ones, after the standard's reading; the fired rules
    // come straight from the batch.
    m_plan.outputs->Compute(position, confidence, fired + offsets[index],
                            offsets[index + 1] - offsets[index], m_fieldInputs.data(),
                            m_outputScratch, m_outputValues);
    m_outcome.outputNames = &m_plan.outputs->GetNames();
    m_outcome.outputValues = m_outputValues.data();
  }
  if (m_format == OutputFormat::kJsonLines) {
    AppendJsonOutcome(out, m_outcome);
    if (m_plan.standard.Enabled()) EndValidStandardLine(out);
    return;
  }
  AppendInputCells(rows, row, out);
  AppendCsvOutcome(out, m_outcome);
  AppendCsvOutputCells(out, m_outcome);
  // Must come before EndValidStandardLine, which overwrites this LF.
  out.push_back('\n');
  if (m_plan.standard.Enabled()) EndValidStandardLine(out);
}

// Lists the fields whose treatment can matter to the standard, so that rows are not checked field
// by field. The list is in ascending field order, on which FindInvalidField relies.
void BlockScorer::PrepareInvalidLooks() {
  for (std::size_t field = 0; field < m_layout.columns.size(); ++field) {
    const ruleset_frontend::FieldTreatment* treatment = m_plan.treatments.Get(field);
    if (treatment == nullptr || !m_plan.standard.Looks(*treatment)) continue;
    InvalidLook look;
    look.field = static_cast<int>(field);
    look.predictor = m_plan.batch.predictorOfField[field];
    look.isString = m_layout.isString[field];
    if (look.predictor >= 0 && look.isString &&
        m_plan.batch.encoders[static_cast<std::size_t>(look.predictor)] == nullptr) {
      look.predictor = -1;  // no code to read: the cell is looked at
    }
    const int column = m_layout.columns[field];
    // With -1 the field is later classified as an empty cell.
    look.column = column >= 0 && static_cast<std::size_t>(column) < m_layout.width ? column : -1;
    // Tells FindInvalidField that the matrix holds the treatment's result and no longer the cell's
    // own value.
    look.treated = m_fieldTreatments[field] != nullptr;
    m_invalidLooks.push_back(look);
  }
}

// Returns the first field in layout order that makes the row invalid, or -1. It judges by the
// values already in the matrix where they suffice and goes back to the cell's text only where they
// do not.
int BlockScorer::FindInvalidField(const CsvRows& rows, std::size_t row,
                                  const double* values) const {
  using ruleset_frontend::ValueClass;
  int found = m_nonNumberField;
  const double sysmis = KVZantor_931::NumericValue::GetSysmisValue();
  for (const InvalidLook& look : m_invalidLooks) {
    // The search can still find an earlier field than the non-number. With one noted in field 5
    // and looks at 2, 5 and 8, fields 2 and 5 are checked and 8 ends the loop.
    if (found >= 0 && look.field > found) break;
    const ruleset_frontend::FieldTreatment& treatment =
        *m_plan.treatments.Get(static_cast<std::size_t>(look.field));
    ValueClass valueClass = ValueClass::kValid;
    // Without a predictor this value means nothing; the branches below that use it or `missing`
    // test the predictor first.
    const double value = look.predictor >= 0 ? values[look.predictor] : 0.0;
    const bool missing =
        look.isString ? value == KVZantor_931::kMissingStringCode : value == sysmis;
    // A treated value is not classified again: it is either missing or valid.
    if (look.predictor >= 0 && (look.treated || missing)) {
      valueClass = missing ? ValueClass::kMissing : ValueClass::kValid;
    } else if (look.predictor >= 0 && !look.isString) {
      // An untreated number is still the cell's own, so its value is enough.
      valueClass = treatment.ClassifyNumber(value);
    } else if (look.predictor >= 0 && treatment.KeepsCode(static_cast<int>(value))) {
      valueClass = ValueClass::kValid;
    } else {
      // What is left are fields without a usable predictor value and texts whose code the
      // treatment does not keep; both need the cell's text.
      const std::size_t column = static_cast<std::size_t>(look.column);
      valueClass = treatment.ClassifyText(
          look.column >= 0 && column < rows.GetCellCount(row) ? rows.GetCell(row, column)
                                                              : std::string_view());
    }
    if (m_plan.standard.MakesInvalid(treatment, valueClass)) {
      found = look.field;
      break;
    }
  }
  return found;
}

// Asks whether the standard makes a non-number an invalid case instead of an error. If so, reading
// goes on with the value from m_missing in its place, and the row is written as invalid later.
bool BlockScorer::NoteNonNumber(std::size_t field) {
  const ruleset_frontend::FieldTreatment* treatment = m_plan.treatments.Get(field);
  if (treatment == nullptr ||
      !m_plan.standard.MakesInvalid(*treatment, ruleset_frontend::ValueClass::kInvalid)) {
    return false;
  }
  if (m_nonNumberField < 0) m_nonNumberField = static_cast<int>(field);  // fields go in order
  return true;
}

// Writes the line of an invalid row. The row was scored along with its chunk, but nothing of the
// batch is read here.
void BlockScorer::WriteInvalidRow(const CsvRows& rows, std::size_t row, int field,
                                  std::string& out) {
  const std::uint64_t line = rows.GetLine(row);
  ++m_invalidCount;
  // Keeps the smallest line, not the first one met, so the answer does not depend on the order in
  // which blocks reach this scorer.
  if (m_firstInvalidField < 0 || line < m_firstInvalidLine) {
    m_firstInvalidLine = line;
    m_firstInvalidField = field;
  }
  // No prediction, no confidence, no fired rules, no output field values.
  CaseOutcome outcome;
  if (m_plan.outputs != nullptr) {
    // One default value for each name, so that the line has as many output cells as any other.
    m_outputValues.assign(m_plan.outputs->GetNames().size(), ruleset_frontend::OutputValue());
    outcome.outputNames = &m_plan.outputs->GetNames();
    outcome.outputValues = m_outputValues.data();
  }
  const std::string& name = m_layout.fieldNames[static_cast<std::size_t>(field)];
  if (m_format == OutputFormat::kJsonLines) {
    outcome.confidence = std::nan("");
    AppendJsonOutcome(out, outcome);
    // Reopens the finished object so that the invalid member goes inside it.
    out.resize(out.size() - 2);  // "}\n"
    out += ", \"invalid\": ";
    ruleset_csv::AppendJsonString(out, name);
    out += "}\n";
    return;
  }
  AppendInputCells(rows, row, out);
  outcome.confidence = ruleset_frontend::kConfidenceNotSet;
  AppendCsvOutcome(out, outcome);
  AppendCsvOutputCells(out, outcome);
  // This last column names the field; valid rows carry it empty, through AppendPreparedCsvOutcome
  // or EndValidStandardLine.
  out.push_back(',');
  AppendCsvCell(out, name);
  out.push_back('\n');
}

// Adds the empty invalid column to a line that is already complete: the last bytes of `out` must
// be the closing brace and LF for JSON, or the LF for CSV. There a,b and its LF become a,b, and
// LF.
void BlockScorer::EndValidStandardLine(std::string& out) const {
  if (m_format == OutputFormat::kJsonLines) {
    out.resize(out.size() - 2);  // "}\n"
    out += ", \"invalid\": null}\n";
    return;
  }
  out.back() = ',';
  out.push_back('\n');
}

// Empty as long as no invalid row was written.
std::string BlockScorer::GetFirstInvalidField() const {
  return m_firstInvalidField < 0 ? std::string()
                                 : m_layout.fieldNames[static_cast<std::size_t>(m_firstInvalidField)];
}

// Counts the first `count` rows of the batch, whose first row is `row` of the block. The caller
// makes sure that m_coverage is set and calls this before the next scoring replaces the results.
void BlockScorer::CountCoverage(const CsvRows& rows, std::size_t row, std::size_t count) {
  m_coverage->Count(m_entry, m_batch, count, rows, row, m_plan.standard,
                    m_plan.standard.Enabled() ? m_invalidFields.data() : nullptr);
}

std::size_t BlockScorer::ScoreRows(const CsvRows& rows, std::size_t first,
                                   std::size_t outputBytes, std::string& out,
                                   RowFailure& failure) {
  // The first row whose line is not in `out`, and the size of `out` then:
  // memory that runs out leaves the lines before it.
  std::size_t at = first;
  // ScoreChunks moves `at` and `kept` forward by reference, line by line, so both are current when
  // an exception arrives.
  std::size_t kept = out.size();
  try {
    return ScoreChunks(rows, first, outputBytes, out, failure, at, kept);
  } catch (const std::bad_alloc&) {
    // Cuts off a half-written line; the complete ones before it are still written by the pipeline.
    out.resize(kept);
    Fail(RowFailure::kOutOfMemory, at,
         m_sourceName + ":" + std::to_string(rows.GetLine(at)) +
             ": out of memory while scoring (the rows before this line are written)",
         failure);
    return at;
  }
}

// Returns the first row not written, which is the row count when all are done. It stops early at a
// failure or once `out` holds `outputBytes`.
std::size_t BlockScorer::ScoreChunks(const CsvRows& rows, std::size_t row,
                                     std::size_t outputBytes, std::string& out,
                                     RowFailure& failure, std::size_t& at, std::size_t& kept) {
  // Rows are read and scored a chunk at a time, sized by the output of the
  // rows written so far so that little is scored beyond `outputBytes`.
  const std::size_t count = rows.GetRowCount();
  const std::size_t width = m_missing.size();
  while (row < count) {
    const std::size_t room = out.size() < outputBytes ? outputBytes - out.size() : 0;
    // Until a row's output is known, a small first chunk: a model of many
    // rules can fire thousands per row, and the batch keeps them all.
    const std::size_t most = std::min<std::size_t>(count - row, m_bytesPerRow == 0 ? 16 : 1024);
    const std::size_t perRow = m_bytesPerRow == 0 ? 1 : m_bytesPerRow;
    // At 200 bytes per row, 10000 bytes of room give a chunk of 51 rows, while 4 MiB would give
    // 20972 and is held to 1024. The added row lets the chunk reach the limit and not stop just
    // short of it. `most` is at least 1 because row < count.
    const std::size_t chunk = std::clamp<std::size_t>(room / perRow + 1, 1, most);
    m_values.resize(chunk * width);
    std::size_t good = 0;
    // A read failure waits here while the good rows before it are scored and written; only then
    // may it become the block's failure.
    RowFailure stop;
    while (good < chunk && ReadRow(rows, row + good, good, stop)) ++good;
    // Skipped when the chunk's very first row could not be read.
    if (good > 0 &&
        !m_entry.scoreRows(&m_model, m_values.data(), width, width, good, m_batch)) {
      Fail(RowFailure::kScoringError, row,
           m_sourceName + ":" + std::to_string(rows.GetLine(row)) +
               ": the model cannot be scored",
           failure);
      // None of the chunk's rows has a line yet, so its first row is the one that failed.
      return row;
    }
    const std::size_t before = out.size();
    for (std::size_t i = 0; i < good; ++i) {
      // Set before the line is begun: if memory runs out within WriteRow, ScoreRows cuts back to
      // this point.
      at = row + i;
      kept = out.size();
      WriteRow(rows, row + i, i, out);
      // Tested after a whole line, so the output passes the limit by less than one line.
      if (out.size() >= outputBytes) {
        // Rows of the chunk after this one are read and scored again by the next call. Counting
        // only the i + 1 written rows keeps them from being counted twice, and a failure held in
        // `stop` is found again then.
        if (m_coverage != nullptr) CountCoverage(rows, row, i + 1);
        // The average of this chunk alone, kept for the next calls too. It is at least 1, since 0
        // means that nothing is known yet.
        m_bytesPerRow = std::max<std::size_t>((out.size() - before) / (i + 1), 1);
        return row + i + 1;
      }
    }
    if (m_coverage != nullptr) CountCoverage(rows, row, good);
    if (good > 0) m_bytesPerRow = std::max<std::size_t>((out.size() - before) / good, 1);
    row += good;
    // Moves past the finished chunk, so that running out of memory while the next one is read or
    // scored keeps all its lines and names the right row.
    at = row;
    kept = out.size();
    // A short chunk means that ReadRow failed at what is now `row`; the lines before it are in
    // `out`, so the failure can be handed over.
    if (good < chunk) {
      failure = std::move(stop);
      return row;
    }
  }
  return row;
}

}  // namespace ruleset_cli
