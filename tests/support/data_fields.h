// DataField elements for the data dictionaries of test documents, so that
// the reading tests share one way of writing them: put together, they are
// the `dataFields` of PmmlDocument. Each element ends with a line break.
#ifndef TESTS_SUPPORT_DATA_FIELDS_H_
#define TESTS_SUPPORT_DATA_FIELDS_H_

#include <string>
#include <vector>

namespace testing_support {

// A continuous field of doubles.
std::string NumberField(const std::string& name);

// A field that declares `values` as its categories, in that order.
std::string CategoryField(const std::string& name, const std::vector<std::string>& values,
                          const std::string& optype = "categorical",
                          const std::string& dataType = "string");

// The target that most reading tests predict: "risk", low or high.
std::string RiskField();

}  // namespace testing_support

#endif  // TESTS_SUPPORT_DATA_FIELDS_H_
