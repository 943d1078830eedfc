#include "report/outcome_index.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace ruleset_report {

namespace {

// The whole of `text` as a finite number.
bool ReadNumber(const std::string& text, double& number) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  number = std::strtod(text.c_str(), &end);
  return errno == 0 && end == text.c_str() + text.size() && std::isfinite(number);
}

}  // namespace

OutcomeIndex::OutcomeIndex(const ReportModel& model)
    : m_other(static_cast<int>(model.categories.size())) {
  for (std::size_t c = 0; c < model.categories.size(); ++c) {
    const std::string& text = model.categories[c];
    m_byText.emplace(text, static_cast<int>(c));
    double number = 0.0;
    if (ReadNumber(text, number)) m_byNumber.emplace_back(number, static_cast<int>(c));
  }
}

int OutcomeIndex::Of(std::string_view text) const {
  if (text.empty()) return -1;
  const std::string key(text);
  const auto found = m_byText.find(key);
  if (found != m_byText.end()) return found->second;
  double number = 0.0;
  if (!m_byNumber.empty() && ReadNumber(key, number)) {
    for (const auto& [value, position] : m_byNumber) {
      if (value == number) return position;
    }
  }
  return m_other;
}

}  // namespace ruleset_report
