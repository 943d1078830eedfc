// Choosing one category from category totals.
#include "model/category_choice.h"

#include "host/score_value.h"

namespace KVZantor_931 {

void PickGreatestTotal(const double* totals, std::size_t count, int& position, double& value) {
  if (count == 0) return;
  value = totals[0];
  position = 0;
  for (std::size_t i = 1; i < count; ++i) {
    // The strict comparison keeps the lower position on ties: totals 2, 5, 5 give position 1.
    if (totals[i] > value) {
      value = totals[i];
      position = static_cast<int>(i);
    }
  }
}

bool ChooseLeastCostCategory(const std::vector<std::vector<double>>& costMatrix, int categories,
                             const double* totals, std::size_t count, int& position,
                             double& value) {
  const auto n = static_cast<std::size_t>(categories > 0 ? categories : 0);
  // The whole shape is checked before anything is written, so a refusal leaves the caller's choice
  // intact.
  if (costMatrix.size() != n || count < n) return false;
  for (const std::vector<double>& row : costMatrix) {
    if (row.size() != n) return false;
  }
  double bound = -NumericValue::GetSysmisValue();
  int best = -1;
  for (std::size_t i = 0; i < n; ++i) {
    const std::vector<double>& row = costMatrix[i];
    double cost = 0.0;
    for (std::size_t j = 0; j < n; ++j) {
      // Row i holds the weights for choosing i; its diagonal entry is ignored. With totals 6, 4
      // and rows (0, 5), (1, 0) the costs are 5*4 = 20 and 1*6 = 6, so position becomes 1 and
      // value 4.
      if (j != i) cost += row[j] * totals[j];
    }
    if (cost < bound) {
      bound = cost;
      best = static_cast<int>(i);
    }
  }
  // When no cost fell below the starting bound, or the choice is unchanged, position and value
  // stay as the caller set them; the answer is still true because the matrix was usable.
  if (best == -1 || static_cast<std::size_t>(best) >= n || best == position) return true;
  position = best;
  value = totals[static_cast<std::size_t>(best)];
  return true;
}

}  // namespace KVZantor_931
