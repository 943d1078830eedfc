// PMMLModelTags: the element, attribute and value names the translators
// read. Standard PMML names for the standard items; the host-specific
// names (decision-list algorithm, cost extension, rule extensions) are
// documented in the README because users write them by hand. Constant
// data, safe to read from any thread.
#ifndef KVHOST_PMML_TAGS_H_
#define KVHOST_PMML_TAGS_H_

#include "host/export.h"

namespace KVZantor_931 {

// A namespace-like holder with static members only, so no instance is needed. Both the characters
// and the pointers are const, so no code can point a name at another text. A member declared here
// also needs a definition in pmml_tags.cc, or code that uses it will not link. The prefix is a
// guide, not a rule: several XML_ATT_ members hold attribute values rather than attribute names.
struct KVHOST_API PMMLModelTags {
  // Elements
  static const char* const XML_ELE_PMML;
  static const char* const XML_ELE_DATADICTIONARY;
  static const char* const XML_ELE_DATAFIELD;
  static const char* const XML_ELE_VALUE;
  static const char* const XML_ELE_TRANSFORMATION;
  static const char* const XML_ELE_DERIVEDFIELD;
  static const char* const XML_ELE_RULESETMODEL;
  static const char* const XML_ELE_MININGSCHEMA;
  static const char* const XML_ELE_MININGFIELD;
  static const char* const XML_ELE_RULESET;
  static const char* const XML_ELE_RULESET_RULESELECMETHOD;
  static const char* const XML_ELE_RULESET_RULE;  // the rule element kind, for messages
  // Has the same text as the member above, but this one names the element itself rather than
  // serving messages.
  static const char* const XML_ELE_RULESET_RULE_SIMPLE;
  static const char* const XML_ELE_RULESET_RULE_COMP;
  // ParsePredicate reads the field, operator and value attributes of this element.
  static const char* const XML_ELE_PREDICATE;
  // May contain further compound predicates, down to the depth that ParseCompound allows.
  static const char* const XML_ELE_COMPOUNDPREDICATE;
  // Takes its values from an Array child instead of a value attribute.
  static const char* const XML_ELE_SETPREDICATE;
  // Becomes a TruePredicate inside a compound; no attribute or child of it is read there.
  static const char* const XML_ELE_TRUE;
  static const char* const XML_ELE_FALSE;
  static const char* const XML_ELE_ARRAY;
  static const char* const XML_ELE_SCOREDISTRIBUTION;
  // Inside a compound predicate this element is passed over, as it is not a predicate.
  static const char* const XML_ELE_EXTENSION;
  static const char* const XML_ELE_MISCLASSIFICATIONCOST;
  // A different text from the member above, so code that accepts both spellings has to test both.
  static const char* const XML_ELE_MISCLASSIFICATIONCOST_OLD;

  // Attributes
  static const char* const XML_ATT_NAME;
  static const char* const XML_ATT_OPTYPE;
  static const char* const XML_ATT_DATATYPE;
  static const char* const XML_ATT_PROPERTY;
  static const char* const XML_ATT_DISPLAYVALUE;
  static const char* const XML_ATT_MODELALGO;
  static const char* const XML_ATT_DL_ALGNAME;  // the algorithm name value of a decision list
  static const char* const XML_ATT_RM_IS_SCORABLE;
  // The same text as XML_ATT_NAME, kept as a separate member for MiningField.
  static const char* const XML_ATT_MININGFIELD_NAME;
  static const char* const XML_ATT_MININGFIELD_USAGETYPE;
  static const char* const XML_ATT_RULESET_RECOUNT;
  static const char* const XML_ATT_RULESET_NBCORRECT;
  static const char* const XML_ATT_RULESET_DEFAULTSCORE;
  static const char* const XML_ATT_RULESET_DEFAULTCONF;
  static const char* const XML_ATT_RULESET_RULESELECMETHOD;
  static const char* const XML_ATT_SIMPLERULE_ID;
  static const char* const XML_ATT_SCORE;
  static const char* const XML_ATT_SIMPLERULE_CONF;
  static const char* const XML_ATT_SIMPLERULE_WEIGHT;
  static const char* const XML_ATT_RECORDCOUNT;
  static const char* const XML_ATT_VALUE;
  // The name found here is looked up in the first dictionary and then in the second.
  static const char* const XML_ATT_FIELD;
  static const char* const XML_ATT_OPERATOR;
  // Read on both compound and set predicates, but with a different list of accepted values for
  // each.
  static const char* const XML_ATT_BOOLEANOPERATOR;
  static const char* const XML_ATT_TYPE;
  static const char* const XML_ATT_N;
  static const char* const XML_ATT_EXT_NAME;
  static const char* const XML_ATT_EXT_VALUE;
  // The same text as XML_ATT_TYPE, which is the one read on an Array.
  static const char* const XML_ATT_COST_TYPE;
  static const char* const XML_ATT_EXT_NAME_VALUE_LABEL;
  static const char* const XML_ATT_EXT_NAME_VALUE_DISABLED;
  static const char* const XML_ATT_EXT_NAME_VALUE_DIRECTION;
  static const char* const XML_ATT_EXT_VALUE_VALUE_TRUE;
  static const char* const XML_ATT_EXT_VALUE_VALUE_DIRECTION_UP;
  static const char* const XML_ATT_EXT_VALUE_VALUE_DIRECTION_DOWN;

  // Values
  static const char* const XML_ATT_MF_FUT_ACTIVE;
  static const char* const XML_ATT_MF_FUT_PREDICTED;
  static const char* const XML_ATT_MF_FUT_TARGET;
  static const char* const XML_VAL_RULECRITERION_FIRSTHIT;
  static const char* const XML_VAL_RULECRITERION_WSUM;
  static const char* const XML_VAL_RULECRITERION_WMAX;
  static const char* const XML_VAL_OPERATOR_EQUAL;
  static const char* const XML_VAL_OPERATOR_NOTEQUAL;
  static const char* const XML_VAL_OPERATOR_LESSTHAN;
  static const char* const XML_VAL_OPERATOR_LESSOREQUAL;
  static const char* const XML_VAL_OPERATOR_GREATERTHAN;
  static const char* const XML_VAL_OPERATOR_GREATEROREQUAL;
  // With this operator and the next, a value attribute is ignored, or refused when parsing is
  // strict.
  static const char* const XML_VAL_OPERATOR_ISMISSING;
  static const char* const XML_VAL_OPERATOR_ISNOTMISSING;
  static const char* const XML_VAL_OR;
  static const char* const XML_VAL_AND;
  static const char* const XML_VAL_XOR;
  static const char* const XML_VAL_SURROGATE;
  static const char* const XML_VAL_ISIN;
  static const char* const XML_VAL_ISNOTIN;
};

}  // namespace KVZantor_931

#endif  // KVHOST_PMML_TAGS_H_
