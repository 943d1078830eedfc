// The one table of error and status codes with their message texts.
// "%1", "%2", ... stand for the arguments the raiser passes, in order.
#include <cstddef>

#include "host/zt_exception.h"

namespace KVZantor_931 {

namespace {

// One row of the table. Both members are plain values, so the whole table can be constexpr; the
// texts are string literals, which live as long as the program and can be handed out as bare
// pointers.
struct ErrorText {
  long code;
  const char* text;
};

// The order of rows matters only if a code appears twice, when the earlier row hides the later.
// Placeholders need not stand in number order: "%2 has fewer than two predicate members such as
// %1" prints the second argument first, and so does the kErrBadArray text. A raiser must therefore
// pass its arguments by number and not in the order of the sentence.
constexpr ErrorText kErrorTexts[] = {
    // Scoring status.
    {90029, "no case record was given to score"},

    // Translation of rule-set documents.
    {260115, "the number of %1 elements differs from the number of %2 elements"},
    {260281, "the model is marked not scorable (attribute %1) in %2"},
    {260299, "target field %1 is continuous; a rule set needs a categorical target"},
    {260183, "negative value \"%1\" of attribute %2"},
    {260153, "unrecognised value \"%1\" of attribute %2 in %3"},
    {260253, "cost type \"%1\" (attribute %2) needs a target that stores strings, but %3 does not"},
    {260152, "value \"%1\" of attribute %2 is not recognised or not accepted"},
    {260272, "%1: a second predicate in one %2"},
    {260176, "%2 has fewer than two predicate members such as %1"},
    {260212, "attribute %1 must not be given with operator %2"},
    {260171, "an empty value needs attribute %1 to be %2"},
    {260157, "the condition on field %1 admits no value or more than one value"},
    {260127, "value \"%1\" is not a category of ordinal field %2"},
    {260224, "operator %1 leaves no category of ordinal field %2"},

    // The host's own failures.
    {kErrMissingAttribute, "missing attribute %1 in %2"},
    {kErrMissingElement, "missing element %1 in %2"},
    {kErrBadNumber, "\"%1\" is %3 (%2)"},
    {kErrUnknownField, "unknown field \"%1\" in %2"},
    {kErrBadArray, "malformed Array for field %2: %1"},
    {kErrUnknownEncoding, "unknown encoding \"%1\""},
    {kErrXmlNotWellFormed, "XML is not well-formed: %1 at line %2, column %3"},
    {kErrBadAttributeValue, "unrecognised value \"%1\" of attribute %2 in %3"},
    {kErrTranscoding, "cannot transcode text: %1"},
    {kErrDocumentTooDeep, "elements are nested deeper than %1 levels"},
    {kErrInputTooLarge, "%1 is larger than %2 bytes"},
    {kErrCannotRead, "cannot read %1: %2"},
    {kErrBadInteger, "\"%1\" is not a decimal integer in range (%2)"},
    {kErrIncompleteCostElement, "incomplete cost element %1"},
    {kErrDuplicateField, "field \"%1\" is declared twice in %2"},
    {kErrDocumentOverLimit, "the document has more than %2 %1"},
    {kErrOutOfMemory, "out of memory while %1"},
    {kErrValueDoesNotFit, "value \"%1\" of attribute %2 does not fit the %3 field \"%4\""},
    {kErrTreatmentsDisagree,
     "the MiningFields of field \"%1\" disagree on attribute %2; one treatment per field is read"},
    {kErrUnsupportedExpression, "expression element %1 is not supported"},
    {kErrUnknownFunction, "function \"%1\" is %2"},
    {kErrDerivedFieldCycle, "derived fields read each other in a cycle: %1"},
    {kErrBadExpression, "%1 in %2"},
    {kErrNoTargetVariable, "cost type \"%1\" (attribute %2) needs a target variable, but there is none"},
};

}  // namespace

// Scans the table from the top and returns the template with its placeholders still in it. The
// pointer refers to static storage, so the caller must not free it.
const char* ScoreContext::ZTErrorFormater::GetTemplate(long code) {
  for (const ErrorText& entry : kErrorTexts) {
    if (entry.code == code) return entry.text;
  }
  // Null tells the caller that the code has no text here, so the result has to be checked before
  // use.
  return nullptr;
}

}  // namespace KVZantor_931
