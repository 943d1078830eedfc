// The steps that turn category totals into one prediction: the greatest
// total, the misclassification-cost choice and the confidence of the
// result. Shared by GetScore and the batch entry, so both choose alike.
#ifndef RULESET_CATEGORY_CHOICE_H_
#define RULESET_CATEGORY_CHOICE_H_

#include <cstddef>
#include <vector>

namespace KVZantor_931 {

// Position and value of the greatest of `totals` (ties keep the lower
// position); nothing changes when `count` is 0.
void PickGreatestTotal(const double* totals, std::size_t count, int& position, double& value);

// The category of least expected cost over `totals` under `costMatrix`
// (an n by n matrix, n = `categories`): moves `position` and `value` to it.
// False, changing nothing, when the matrix is not n by n or `totals` has
// fewer than n entries.
bool ChooseLeastCostCategory(const std::vector<std::vector<double>>& costMatrix, int categories,
                             const double* totals, std::size_t count, int& position,
                             double& value);

// Confidence of the result: the value, divided by the total of all models'
// values when two or more models voted and that total is positive.
inline double ResultConfidence(double value, double total, int models) {
  return (models >= 2 && total > 0.0) ? value / total : value;
}

}  // namespace KVZantor_931

#endif  // RULESET_CATEGORY_CHOICE_H_
