/*
 * Destroys predicates; a compound deletes its members, so a whole tree goes with its root.
 */
#include "host/predicates.h"

namespace KVZantor_931 {

ScorePredicate::~ScorePredicate() = default;

CompoundPredicate::~CompoundPredicate() {
  for (ScorePredicate* member : m_members) delete member;
}

}  // namespace KVZantor_931
