/*
 * Gives the names declared in PMMLModelTags their texts, so that parsers compare against one
 * spelling and error messages quote the same one. Each definition is a constant pointer to a
 * string literal, set before any dynamic initialization runs, so code that runs during start-up
 * can already use it. Some texts occur under several members, such as "name" under three, and
 * changing one leaves the others as they were.
 */
#include "host/pmml_tags.h"

namespace KVZantor_931 {

// Elements
const char* const PMMLModelTags::XML_ELE_PMML = "PMML";
const char* const PMMLModelTags::XML_ELE_DATADICTIONARY = "DataDictionary";
const char* const PMMLModelTags::XML_ELE_DATAFIELD = "DataField";
const char* const PMMLModelTags::XML_ELE_VALUE = "Value";
// function_library.cc writes this text out in its own messages, so a change here does not reach
// them.
const char* const PMMLModelTags::XML_ELE_TRANSFORMATION = "TransformationDictionary";
const char* const PMMLModelTags::XML_ELE_DERIVEDFIELD = "DerivedField";
const char* const PMMLModelTags::XML_ELE_RULESETMODEL = "RuleSetModel";
const char* const PMMLModelTags::XML_ELE_MININGSCHEMA = "MiningSchema";
const char* const PMMLModelTags::XML_ELE_MININGFIELD = "MiningField";
const char* const PMMLModelTags::XML_ELE_RULESET = "RuleSet";
const char* const PMMLModelTags::XML_ELE_RULESET_RULESELECMETHOD = "RuleSelectionMethod";
// Messages about a rule name the simple rule, the only rule kind translated.
const char* const PMMLModelTags::XML_ELE_RULESET_RULE = "SimpleRule";
const char* const PMMLModelTags::XML_ELE_RULESET_RULE_SIMPLE = "SimpleRule";
const char* const PMMLModelTags::XML_ELE_RULESET_RULE_COMP = "CompoundRule";
// ParseCompound picks the parser for a child by this text and the next four. A child that matches
// none is skipped without an error, so a misspelling here would silently drop members from a
// compound predicate.
const char* const PMMLModelTags::XML_ELE_PREDICATE = "SimplePredicate";
const char* const PMMLModelTags::XML_ELE_COMPOUNDPREDICATE = "CompoundPredicate";
const char* const PMMLModelTags::XML_ELE_SETPREDICATE = "SimpleSetPredicate";
const char* const PMMLModelTags::XML_ELE_TRUE = "True";
const char* const PMMLModelTags::XML_ELE_FALSE = "False";
// Also used in the description of the place when a value in the array cannot be read as a number.
const char* const PMMLModelTags::XML_ELE_ARRAY = "Array";
const char* const PMMLModelTags::XML_ELE_SCOREDISTRIBUTION = "ScoreDistribution";
const char* const PMMLModelTags::XML_ELE_EXTENSION = "Extension";
const char* const PMMLModelTags::XML_ELE_MISCLASSIFICATIONCOST = "MisclassificationCost";
const char* const PMMLModelTags::XML_ELE_MISCLASSIFICATIONCOST_OLD = "MisclassCost";

// Attributes
const char* const PMMLModelTags::XML_ATT_NAME = "name";
const char* const PMMLModelTags::XML_ATT_OPTYPE = "optype";
// function_library.cc reads the same attribute through its own literal, not through this member.
const char* const PMMLModelTags::XML_ATT_DATATYPE = "dataType";
const char* const PMMLModelTags::XML_ATT_PROPERTY = "property";
const char* const PMMLModelTags::XML_ATT_DISPLAYVALUE = "displayValue";
const char* const PMMLModelTags::XML_ATT_MODELALGO = "algorithmName";
const char* const PMMLModelTags::XML_ATT_DL_ALGNAME = "DecisionList";
const char* const PMMLModelTags::XML_ATT_RM_IS_SCORABLE = "isScorable";
const char* const PMMLModelTags::XML_ATT_MININGFIELD_NAME = "name";
const char* const PMMLModelTags::XML_ATT_MININGFIELD_USAGETYPE = "usageType";
// The same text as XML_ATT_RECORDCOUNT below.
const char* const PMMLModelTags::XML_ATT_RULESET_RECOUNT = "recordCount";
const char* const PMMLModelTags::XML_ATT_RULESET_NBCORRECT = "nbCorrect";
const char* const PMMLModelTags::XML_ATT_RULESET_DEFAULTSCORE = "defaultScore";
const char* const PMMLModelTags::XML_ATT_RULESET_DEFAULTCONF = "defaultConfidence";
const char* const PMMLModelTags::XML_ATT_RULESET_RULESELECMETHOD = "criterion";
const char* const PMMLModelTags::XML_ATT_SIMPLERULE_ID = "id";
const char* const PMMLModelTags::XML_ATT_SCORE = "score";
const char* const PMMLModelTags::XML_ATT_SIMPLERULE_CONF = "confidence";
const char* const PMMLModelTags::XML_ATT_SIMPLERULE_WEIGHT = "weight";
const char* const PMMLModelTags::XML_ATT_RECORDCOUNT = "recordCount";
// For a SimplePredicate this may be absent only with isMissing and isNotMissing; an empty value is
// not the same as an absent one and stands for missing.
const char* const PMMLModelTags::XML_ATT_VALUE = "value";
const char* const PMMLModelTags::XML_ATT_FIELD = "field";
const char* const PMMLModelTags::XML_ATT_OPERATOR = "operator";
const char* const PMMLModelTags::XML_ATT_BOOLEANOPERATOR = "booleanOperator";
const char* const PMMLModelTags::XML_ATT_TYPE = "type";
const char* const PMMLModelTags::XML_ATT_N = "n";
const char* const PMMLModelTags::XML_ATT_EXT_NAME = "name";
const char* const PMMLModelTags::XML_ATT_EXT_VALUE = "value";
const char* const PMMLModelTags::XML_ATT_COST_TYPE = "type";
// Despite the prefix, this and the next two are not attribute names but texts for the name
// attribute of an Extension.
const char* const PMMLModelTags::XML_ATT_EXT_NAME_VALUE_LABEL = "RuleLabel";
const char* const PMMLModelTags::XML_ATT_EXT_NAME_VALUE_DISABLED = "RuleDisabled";
const char* const PMMLModelTags::XML_ATT_EXT_NAME_VALUE_DIRECTION = "SearchDirection";
// This and the two direction texts belong on the other side of an Extension, in its value
// attribute.
const char* const PMMLModelTags::XML_ATT_EXT_VALUE_VALUE_TRUE = "true";
const char* const PMMLModelTags::XML_ATT_EXT_VALUE_VALUE_DIRECTION_UP = "up";
const char* const PMMLModelTags::XML_ATT_EXT_VALUE_VALUE_DIRECTION_DOWN = "down";

// Values
const char* const PMMLModelTags::XML_ATT_MF_FUT_ACTIVE = "active";
const char* const PMMLModelTags::XML_ATT_MF_FUT_PREDICTED = "predicted";
const char* const PMMLModelTags::XML_ATT_MF_FUT_TARGET = "target";
// The three rule criteria are values of the "criterion" attribute on RuleSelectionMethod.
const char* const PMMLModelTags::XML_VAL_RULECRITERION_FIRSTHIT = "firstHit";
const char* const PMMLModelTags::XML_VAL_RULECRITERION_WSUM = "weightedSum";
const char* const PMMLModelTags::XML_VAL_RULECRITERION_WMAX = "weightedMax";
// The operator table in predicate_parser.cc pairs this text and the next seven with operator
// codes. A text missing from that table is refused as a bad attribute value, so a new operator
// needs an entry there as well as a name here.
const char* const PMMLModelTags::XML_VAL_OPERATOR_EQUAL = "equal";
const char* const PMMLModelTags::XML_VAL_OPERATOR_NOTEQUAL = "notEqual";
const char* const PMMLModelTags::XML_VAL_OPERATOR_LESSTHAN = "lessThan";
const char* const PMMLModelTags::XML_VAL_OPERATOR_LESSOREQUAL = "lessOrEqual";
const char* const PMMLModelTags::XML_VAL_OPERATOR_GREATERTHAN = "greaterThan";
const char* const PMMLModelTags::XML_VAL_OPERATOR_GREATEROREQUAL = "greaterOrEqual";
const char* const PMMLModelTags::XML_VAL_OPERATOR_ISMISSING = "isMissing";
const char* const PMMLModelTags::XML_VAL_OPERATOR_ISNOTMISSING = "isNotMissing";
// ReadBoolOperator accepts exactly this and the next three for a compound predicate.
const char* const PMMLModelTags::XML_VAL_OR = "or";
const char* const PMMLModelTags::XML_VAL_AND = "and";
const char* const PMMLModelTags::XML_VAL_XOR = "xor";
const char* const PMMLModelTags::XML_VAL_SURROGATE = "surrogate";
// A set predicate takes only this or "isNotIn"; "and" or "or" on it is refused although the
// attribute has the same name.
const char* const PMMLModelTags::XML_VAL_ISIN = "isIn";
const char* const PMMLModelTags::XML_VAL_ISNOTIN = "isNotIn";

}  // namespace KVZantor_931
