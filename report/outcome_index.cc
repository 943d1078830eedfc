/*
 * Finds which category a true-outcome text names. The constructor prepares the lookups: the texts,
 * a bit mask of their lengths, the categories that read as numbers and, above eight categories, a
 * hash table. OfAny then tries the exact text, next the numeric value, and last falls back to the
 * index for another value.
 */
#include "report/outcome_index.h"

#include <charconv>
#include <cmath>
#include <functional>
#include <system_error>

namespace ruleset_report {

namespace {

// The whole of `text` as a finite number.
bool ReadNumber(std::string_view text, double& number) {
  if (text.empty()) return false;
  const char* begin = text.data();
  const char* end = begin + text.size();
  if (*begin == '+') ++begin;  // from_chars takes no sign of plus
  const std::from_chars_result read = std::from_chars(begin, end, number);
  // The whole text must be used up, so "1 kg" is no number, and the finite test turns down "inf"
  // and "nan", which from_chars accepts.
  return read.ec == std::errc() && read.ptr == end && std::isfinite(number);
}

constexpr std::size_t kCompared = 8;  // categories compared in turn

}  // namespace

OutcomeIndex::OutcomeIndex(const ReportModel& model)
    : m_other(static_cast<int>(model.categories.size())) {
  for (std::size_t c = 0; c < model.categories.size(); ++c) {
    const std::string& text = model.categories[c];
    m_texts.push_back(text);
    m_lengths |= LengthBit(text.size());
    double number = 0.0;
    if (ReadNumber(text, number)) m_byNumber.emplace_back(number, static_cast<int>(c));
  }
  if (m_texts.size() <= kCompared) return;
  // Doubling up to at least twice the number of texts keeps half the entries free, so a probe
  // always meets an empty one and ends. Nine categories need 18 and get 32.
  std::size_t size = 16;
  while (size < 2 * m_texts.size()) size *= 2;
  m_table.assign(size, {0, 0});
  for (std::size_t c = 0; c < m_texts.size(); ++c) {
    const std::size_t hash = std::hash<std::string_view>()(m_texts[c]);
    std::size_t at = hash & (size - 1);
    bool again = false;  // the first of equal texts stays
    while (m_table[at].second != 0 && !again) {
      again = m_table[at].first == hash &&
              m_texts[static_cast<std::size_t>(m_table[at].second - 1)] == m_texts[c];
      at = (at + 1) & (size - 1);
    }
    if (!again) m_table[at] = {hash, static_cast<int>(c) + 1};
  }
}

int OutcomeIndex::OfText(std::string_view text) const {
  if ((m_lengths & LengthBit(text.size())) == 0) return -1;
  if (m_table.empty()) {
    for (std::size_t c = 0; c < m_texts.size(); ++c) {
      const std::string& category = m_texts[c];
      if (category.size() == text.size() && category[0] == text[0] && category == text) {
        return static_cast<int>(c);
      }
    }
    return -1;
  }
  const std::size_t hash = std::hash<std::string_view>()(text);
  const std::size_t mask = m_table.size() - 1;
  // Probes as the constructor did when inserting. Entries are never removed, so the first empty
  // one proves the text absent.
  for (std::size_t at = hash & mask; m_table[at].second != 0; at = (at + 1) & mask) {
    const int position = m_table[at].second - 1;
    if (m_table[at].first == hash && m_texts[static_cast<std::size_t>(position)] == text) {
      return position;
    }
  }
  return -1;
}

int OutcomeIndex::OfAny(std::string_view text) const {
  const int named = OfText(text);
  // Exact text wins over value: with categories "1" and "1.0" each finds itself, while "1.00" gets
  // the first of the two by number.
  if (named >= 0) return named;
  double number = 0.0;
  if (!m_byNumber.empty() && ReadNumber(text, number)) {
    for (const auto& [value, position] : m_byNumber) {
      if (value == number) return position;
    }
  }
  return m_other;
}

}  // namespace ruleset_report
