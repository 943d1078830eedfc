#include "report/outcome_index.h"

#include <charconv>
#include <cmath>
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
  return read.ec == std::errc() && read.ptr == end && std::isfinite(number);
}

}  // namespace

OutcomeIndex::OutcomeIndex(const ReportModel& model)
    : m_other(static_cast<int>(model.categories.size())) {
  for (std::size_t c = 0; c < model.categories.size(); ++c) {
    const std::string& text = model.categories[c];
    m_texts.push_back(text);
    m_byText.emplace(text, static_cast<int>(c));
    double number = 0.0;
    if (ReadNumber(text, number)) m_byNumber.emplace_back(number, static_cast<int>(c));
  }
}

int OutcomeIndex::Of(std::string_view text) const {
  if (text.empty()) return -1;
  constexpr std::size_t kCompared = 8;
  if (m_texts.size() <= kCompared) {
    // The first equal text, as the map keeps the first of equal texts.
    for (std::size_t c = 0; c < m_texts.size(); ++c) {
      if (m_texts[c] == text) return static_cast<int>(c);
    }
  } else {
    const auto found = m_byText.find(std::string(text));
    if (found != m_byText.end()) return found->second;
  }
  double number = 0.0;
  if (!m_byNumber.empty() && ReadNumber(text, number)) {
    for (const auto& [value, position] : m_byNumber) {
      if (value == number) return position;
    }
  }
  return m_other;
}

}  // namespace ruleset_report
