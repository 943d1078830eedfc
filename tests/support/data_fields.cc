/*
 * Pastes DataField elements together as plain text. Nothing is escaped, so names and values must
 * already be fit for a double-quoted XML attribute.
 */
#include "tests/support/data_fields.h"

namespace testing_support {

std::string NumberField(const std::string& name) {
  return "<DataField name=\"" + name + "\" optype=\"continuous\" dataType=\"double\"/>\n";
}

std::string CategoryField(const std::string& name, const std::vector<std::string>& values,
                          const std::string& optype, const std::string& dataType) {
  std::string field = "<DataField name=\"" + name + "\" optype=\"" + optype +
                      "\" dataType=\"" + dataType + "\">";
  // With no values the loop adds nothing and the element stays empty.
  for (const std::string& value : values) field += "<Value value=\"" + value + "\"/>";
  return field + "</DataField>\n";
}

std::string RiskField() { return CategoryField("risk", {"low", "high"}); }

}  // namespace testing_support
