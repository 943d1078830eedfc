#include "frontend/three_valued.h"

#include <string>
#include <vector>

#include "frontend/element_walk.h"
#include "host/element_lines.h"
#include "host/pmml_tags.h"
#include "host/translator.h"
#include "host/zt_exception.h"

namespace ruleset_frontend {

namespace {

namespace xc = XERCES_CPP_NAMESPACE;
using KVZantor_931::BaseTranslator;
using Tags = KVZantor_931::PMMLModelTags;

bool IsNamed(const xc::DOMElement* element, const char* name) {
  return BaseTranslator::IsEqual(BaseTranslator::GetElementName(element), name);
}

bool AttributeIs(const xc::DOMElement* element, const char* name, const char* value) {
  return BaseTranslator::IsEqual(BaseTranslator::GetAttribute(element, name), value);
}

bool IsConstant(const xc::DOMElement* element) {
  return IsNamed(element, Tags::XML_ELE_TRUE) || IsNamed(element, Tags::XML_ELE_FALSE);
}

std::vector<xc::DOMElement*> Members(xc::DOMElement* compound) {
  std::vector<xc::DOMElement*> members;
  for (xc::DOMElement* child = BaseTranslator::GetFirstChildElt(compound); child != nullptr;
       child = BaseTranslator::GetNextSiblingElt(child)) {
    if (IsPredicate(child)) members.push_back(child);
  }
  return members;
}

std::u16string Ascii(const char* text) {
  return std::u16string(text, text + std::char_traits<char>::length(text));
}

std::u16string FieldOf(const xc::DOMElement* predicate) {
  const XMLCh* field = BaseTranslator::GetAttribute(predicate, Tags::XML_ATT_FIELD);
  return field != nullptr ? std::u16string(field) : std::u16string();
}

// The names of the DataDictionary's ordinal fields. The plug-in orders a
// missing value of one below every category: lessThan and lessOrEqual are
// true on it.
using FieldNames = std::vector<std::u16string>;

FieldNames OrdinalFields(xc::DOMElement* root) {
  FieldNames names;
  for (xc::DOMElement* dictionary = BaseTranslator::GetFirstChildElt(root); dictionary != nullptr;
       dictionary = BaseTranslator::GetNextSiblingElt(dictionary)) {
    if (!IsNamed(dictionary, Tags::XML_ELE_DATADICTIONARY)) continue;
    for (xc::DOMElement* field = BaseTranslator::GetFirstChildElt(dictionary); field != nullptr;
         field = BaseTranslator::GetNextSiblingElt(field)) {
      const XMLCh* name = BaseTranslator::GetAttribute(field, Tags::XML_ATT_NAME);
      if (IsNamed(field, Tags::XML_ELE_DATAFIELD) && name != nullptr &&
          AttributeIs(field, Tags::XML_ATT_OPTYPE, "ordinal")) {
        names.emplace_back(name);
      }
    }
  }
  return names;
}

// Whether the comparison `op` of `predicate` is true on a missing value in
// the plug-in: notEqual, isNotIn, and lessThan / lessOrEqual of an ordinal
// field.
bool TrueOnMissing(const xc::DOMElement* predicate, const std::string& op,
                   const FieldNames& ordinals) {
  if (op == Tags::XML_VAL_OPERATOR_NOTEQUAL || op == Tags::XML_VAL_ISNOTIN) return true;
  if (op != Tags::XML_VAL_OPERATOR_LESSTHAN && op != Tags::XML_VAL_OPERATOR_LESSOREQUAL) {
    return false;
  }
  const XMLCh* field = BaseTranslator::GetAttribute(predicate, Tags::XML_ATT_FIELD);
  if (field == nullptr) return false;
  for (const std::u16string& name : ordinals) {
    if (name == field) return true;
  }
  return false;
}

// Whether the predicate reads differently under the two logics, or is a
// compound the plug-in refuses and the standard reads.
bool NeedsRewrite(xc::DOMElement* predicate, const FieldNames& ordinals) {
  if (IsNamed(predicate, Tags::XML_ELE_PREDICATE)) {
    const XMLCh* op = BaseTranslator::GetAttribute(predicate, Tags::XML_ATT_OPERATOR);
    return op != nullptr && TrueOnMissing(predicate, BaseTranslator::ToString(op), ordinals);
  }
  if (IsNamed(predicate, Tags::XML_ELE_SETPREDICATE)) {
    return AttributeIs(predicate, Tags::XML_ATT_BOOLEANOPERATOR, Tags::XML_VAL_ISNOTIN);
  }
  if (!IsNamed(predicate, Tags::XML_ELE_COMPOUNDPREDICATE)) return false;
  if (AttributeIs(predicate, Tags::XML_ATT_BOOLEANOPERATOR, Tags::XML_VAL_XOR) ||
      AttributeIs(predicate, Tags::XML_ATT_BOOLEANOPERATOR, Tags::XML_VAL_SURROGATE)) {
    return true;
  }
  int others = 0;
  bool needs = false;
  for (xc::DOMElement* member : Members(predicate)) {
    if (!IsConstant(member)) ++others;
    needs = NeedsRewrite(member, ordinals) || needs;
  }
  return needs || others < 2;
}

std::size_t CountElements(const xc::DOMElement* element) {
  std::size_t count = 1;
  for (const xc::DOMElement* child = BaseTranslator::GetFirstChildElt(element); child != nullptr;
       child = BaseTranslator::GetNextSiblingElt(child)) {
    count += CountElements(child);
  }
  return count;
}

// Which two-valued predicate of an element's three-valued value v is built.
enum Sense { kTrue, kFalse, kNotTrue, kNotFalse, kUnknown, kKnown };

Sense Complement(Sense sense) {
  switch (sense) {
    case kTrue: return kNotTrue;
    case kFalse: return kNotFalse;
    case kNotTrue: return kTrue;
    case kNotFalse: return kFalse;
    case kUnknown: return kKnown;
    case kKnown: break;
  }
  return kUnknown;
}

// A built predicate: a constant, or a new element not yet in the tree.
struct Piece {
  int constant = -1;  // 0 false, 1 true, -1 `element`
  xc::DOMElement* element = nullptr;
};

Piece Constant(bool value) { return Piece{value ? 1 : 0, nullptr}; }

// Builds the two-valued predicates of one rule predicate.
class Builder {
 public:
  Builder(xc::DOMElement* like, std::size_t limit, const FieldNames& ordinals)
      : m_ordinals(ordinals),
        m_document(like->getOwnerDocument()),
        m_namespace(like->getNamespaceURI()),
        m_prefix(like->getPrefix() != nullptr ? std::u16string(like->getPrefix()) + u":"
                                              : std::u16string()),
        m_limit(limit) {}

  // False when the predicate holds something this reading does not know
  // (an unknown operator, an empty compound): it is then left as written,
  // for the plug-in to judge. Throws past the element bound.
  bool Build(xc::DOMElement* predicate, Sense sense, Piece& piece) {
    piece = Eval(predicate, sense);
    return !m_unknown;
  }

  // The element of `piece`, a new True or False for a constant.
  xc::DOMElement* ElementOf(const Piece& piece) {
    if (piece.constant < 0) return piece.element;
    return NewElement(piece.constant == 1 ? Tags::XML_ELE_TRUE : Tags::XML_ELE_FALSE);
  }

 private:
  xc::DOMElement* NewElement(const char* name) {
    Count(1);
    return m_document->createElementNS(m_namespace, (m_prefix + Ascii(name)).c_str());
  }

  void Count(std::size_t elements) {
    m_count += elements;
    if (m_count > m_limit) throw OverBound{};
  }

  // A copy of a simple or set predicate with its operator set to `op`.
  Piece Leaf(xc::DOMElement* predicate, const char* attribute, const char* op) {
    auto* copy = static_cast<xc::DOMElement*>(predicate->cloneNode(true));
    Count(CountElements(copy));
    copy->setAttribute(Ascii(attribute).c_str(), Ascii(op).c_str());
    return Piece{-1, copy};
  }

  // isMissing or isNotMissing of the field `predicate` reads (a predicate
  // that names none is left for the plug-in to judge).
  Piece MissingTest(xc::DOMElement* predicate, bool missing) {
    const XMLCh* field = BaseTranslator::GetAttribute(predicate, Tags::XML_ATT_FIELD);
    if (field == nullptr) {
      m_unknown = true;
      return Constant(false);
    }
    xc::DOMElement* test = NewElement(Tags::XML_ELE_PREDICATE);
    test->setAttribute(Ascii(Tags::XML_ATT_FIELD).c_str(), field);
    test->setAttribute(Ascii(Tags::XML_ATT_OPERATOR).c_str(),
                       Ascii(missing ? Tags::XML_VAL_OPERATOR_ISMISSING
                                     : Tags::XML_VAL_OPERATOR_ISNOTMISSING)
                           .c_str());
    return Piece{-1, test};
  }

  // and / or of `pieces`, with constants folded and one piece kept as it is.
  Piece Combine(bool isAnd, const std::vector<Piece>& pieces) {
    std::vector<xc::DOMElement*> kept;
    for (const Piece& piece : pieces) {
      if (piece.constant < 0) {
        kept.push_back(piece.element);
      } else if ((piece.constant == 1) != isAnd) {
        return Constant(!isAnd);  // false under and, true under or
      }
    }
    if (kept.empty()) return Constant(isAnd);
    if (kept.size() == 1) return Piece{-1, kept.front()};
    return Piece{-1, NewCompound(isAnd ? Tags::XML_VAL_AND : Tags::XML_VAL_OR, kept)};
  }

  // A compound of `members`. The plug-in refuses a set predicate that
  // follows another predicate of its field among one compound's members,
  // so a simple predicate of a field that a member set predicate reads
  // goes into a compound of its own: an or of it and a copy.
  xc::DOMElement* NewCompound(const char* op, std::vector<xc::DOMElement*> members) {
    std::vector<std::u16string> setFields;
    for (xc::DOMElement* member : members) {
      if (IsNamed(member, Tags::XML_ELE_SETPREDICATE)) {
        setFields.push_back(FieldOf(member));
      }
    }
    for (xc::DOMElement*& member : members) {
      if (setFields.empty() || !IsNamed(member, Tags::XML_ELE_PREDICATE)) continue;
      const std::u16string field = FieldOf(member);
      bool shared = false;
      for (const std::u16string& other : setFields) shared = shared || other == field;
      if (!shared) continue;
      auto* copy = static_cast<xc::DOMElement*>(member->cloneNode(true));
      Count(1);
      member = NewCompound(Tags::XML_VAL_OR, {member, copy});
    }
    xc::DOMElement* compound = NewElement(Tags::XML_ELE_COMPOUNDPREDICATE);
    compound->setAttribute(Ascii(Tags::XML_ATT_BOOLEANOPERATOR).c_str(), Ascii(op).c_str());
    for (xc::DOMElement* member : members) compound->appendChild(member);
    return compound;
  }
  Piece And(const std::vector<Piece>& pieces) { return Combine(true, pieces); }
  Piece Or(const std::vector<Piece>& pieces) { return Combine(false, pieces); }

  // The parity of the members' two-valued predicates (member i in sense
  // senses[i]), each of which is never unknown: the plug-in's xor, with
  // constants folded; an odd count of true constants negates it, through
  // the complement of one member.
  Piece Parity(const std::vector<xc::DOMElement*>& members, std::vector<Sense> senses) {
    bool flip = false;
    std::vector<Piece> kept;
    std::vector<std::size_t> keptIndex;
    for (std::size_t i = 0; i < members.size(); ++i) {
      const Piece piece = Eval(members[i], senses[i]);
      if (piece.constant < 0) {
        kept.push_back(piece);
        keptIndex.push_back(i);
      } else if (piece.constant == 1) {
        flip = !flip;
      }
    }
    if (kept.empty()) return Constant(flip);
    if (flip) kept.front() = Eval(members[keptIndex.front()], Complement(senses[keptIndex.front()]));
    if (kept.size() == 1) return kept.front();
    std::vector<xc::DOMElement*> elements;
    for (const Piece& piece : kept) elements.push_back(piece.element);
    return Piece{-1, NewCompound(Tags::XML_VAL_XOR, elements)};
  }

  // Each member in `sense`.
  std::vector<Piece> EachIn(const std::vector<xc::DOMElement*>& members, Sense sense) {
    std::vector<Piece> pieces;
    for (xc::DOMElement* member : members) pieces.push_back(Eval(member, sense));
    return pieces;
  }

  Piece Eval(xc::DOMElement* predicate, Sense sense) {
    if (IsNamed(predicate, Tags::XML_ELE_TRUE) || IsNamed(predicate, Tags::XML_ELE_FALSE)) {
      const bool value = IsNamed(predicate, Tags::XML_ELE_TRUE);
      switch (sense) {
        case kTrue: case kNotFalse: return Constant(value);
        case kFalse: case kNotTrue: return Constant(!value);
        case kUnknown: return Constant(false);
        case kKnown: return Constant(true);
      }
    }
    if (IsNamed(predicate, Tags::XML_ELE_PREDICATE)) return EvalSimple(predicate, sense);
    if (IsNamed(predicate, Tags::XML_ELE_SETPREDICATE)) return EvalSet(predicate, sense);
    if (IsNamed(predicate, Tags::XML_ELE_COMPOUNDPREDICATE)) return EvalCompound(predicate, sense);
    m_unknown = true;
    return Constant(false);
  }

  // A comparison whose true and false predicates are `isTrue` and
  // `isFalse` (each false on a missing value).
  Piece EvalComparison(xc::DOMElement* predicate, Sense sense, const Piece& isTrue,
                       const Piece& isFalse) {
    switch (sense) {
      case kTrue: return isTrue;
      case kFalse: return isFalse;
      case kNotTrue: return Or({MissingTest(predicate, true), isFalse});
      case kNotFalse: return Or({MissingTest(predicate, true), isTrue});
      case kUnknown: return MissingTest(predicate, true);
      case kKnown: break;
    }
    return MissingTest(predicate, false);
  }

  Piece EvalSimple(xc::DOMElement* predicate, Sense sense) {
    const XMLCh* op = BaseTranslator::GetAttribute(predicate, Tags::XML_ATT_OPERATOR);
    const bool isMissing = BaseTranslator::IsEqual(op, Tags::XML_VAL_OPERATOR_ISMISSING);
    if (isMissing || BaseTranslator::IsEqual(op, Tags::XML_VAL_OPERATOR_ISNOTMISSING)) {
      // Never unknown.
      if (sense == kUnknown || sense == kKnown) return Constant(sense == kKnown);
      const bool same = sense == kTrue || sense == kNotFalse;
      return MissingTest(predicate, same == isMissing);
    }
    // Each comparison and the one that is true exactly where it is false
    // on a present value.
    static const char* const kOpposites[][2] = {
        {Tags::XML_VAL_OPERATOR_EQUAL, Tags::XML_VAL_OPERATOR_NOTEQUAL},
        {Tags::XML_VAL_OPERATOR_NOTEQUAL, Tags::XML_VAL_OPERATOR_EQUAL},
        {Tags::XML_VAL_OPERATOR_LESSTHAN, Tags::XML_VAL_OPERATOR_GREATEROREQUAL},
        {Tags::XML_VAL_OPERATOR_GREATEROREQUAL, Tags::XML_VAL_OPERATOR_LESSTHAN},
        {Tags::XML_VAL_OPERATOR_LESSOREQUAL, Tags::XML_VAL_OPERATOR_GREATERTHAN},
        {Tags::XML_VAL_OPERATOR_GREATERTHAN, Tags::XML_VAL_OPERATOR_LESSOREQUAL},
    };
    for (const auto& pair : kOpposites) {
      if (!BaseTranslator::IsEqual(op, pair[0])) continue;
      if (sense == kUnknown || sense == kKnown) {
        return MissingTest(predicate, sense == kUnknown);
      }
      return EvalComparison(predicate, sense, Guarded(predicate, Tags::XML_ATT_OPERATOR, pair[0]),
                            Guarded(predicate, Tags::XML_ATT_OPERATOR, pair[1]));
    }
    m_unknown = true;
    return Constant(false);
  }

  Piece EvalSet(xc::DOMElement* predicate, Sense sense) {
    const XMLCh* op = BaseTranslator::GetAttribute(predicate, Tags::XML_ATT_BOOLEANOPERATOR);
    const bool isIn = BaseTranslator::IsEqual(op, Tags::XML_VAL_ISIN);
    if (!isIn && !BaseTranslator::IsEqual(op, Tags::XML_VAL_ISNOTIN)) {
      m_unknown = true;
      return Constant(false);
    }
    if (sense == kUnknown || sense == kKnown) return MissingTest(predicate, sense == kUnknown);
    const char* same = isIn ? Tags::XML_VAL_ISIN : Tags::XML_VAL_ISNOTIN;
    const char* other = isIn ? Tags::XML_VAL_ISNOTIN : Tags::XML_VAL_ISIN;
    return EvalComparison(predicate, sense, Guarded(predicate, Tags::XML_ATT_BOOLEANOPERATOR, same),
                          Guarded(predicate, Tags::XML_ATT_BOOLEANOPERATOR, other));
  }

  // The comparison with operator `op`, false on a missing value: those the
  // plug-in finds true there (TrueOnMissing) are guarded by isNotMissing.
  Piece Guarded(xc::DOMElement* predicate, const char* attribute, const char* op) {
    const Piece leaf = Leaf(predicate, attribute, op);
    if (!TrueOnMissing(predicate, op, m_ordinals)) return leaf;
    return And({MissingTest(predicate, false), leaf});
  }

  Piece EvalCompound(xc::DOMElement* compound, Sense sense) {
    const std::vector<xc::DOMElement*> members = Members(compound);
    if (members.empty()) {
      m_unknown = true;
      return Constant(false);
    }
    const XMLCh* op = BaseTranslator::GetAttribute(compound, Tags::XML_ATT_BOOLEANOPERATOR);
    const bool isAnd = BaseTranslator::IsEqual(op, Tags::XML_VAL_AND);
    if (isAnd || BaseTranslator::IsEqual(op, Tags::XML_VAL_OR)) {
      switch (sense) {
        case kTrue: return Combine(isAnd, EachIn(members, kTrue));
        case kFalse: return Combine(!isAnd, EachIn(members, kFalse));
        case kNotTrue: return Combine(!isAnd, EachIn(members, kNotTrue));
        case kNotFalse: return Combine(isAnd, EachIn(members, kNotFalse));
        case kUnknown:
          return And({EvalCompound(compound, kNotTrue), EvalCompound(compound, kNotFalse)});
        case kKnown: break;
      }
      return Or({EvalCompound(compound, kTrue), EvalCompound(compound, kFalse)});
    }
    if (BaseTranslator::IsEqual(op, Tags::XML_VAL_XOR)) return EvalXor(members, sense);
    if (BaseTranslator::IsEqual(op, Tags::XML_VAL_SURROGATE)) {
      return EvalSurrogate(members, 0, sense);
    }
    m_unknown = true;
    return Constant(false);
  }

  // xor: unknown when a member is; otherwise the parity of the true members.
  Piece EvalXor(const std::vector<xc::DOMElement*>& members, Sense sense) {
    if (sense == kUnknown) return Or(EachIn(members, kUnknown));
    if (sense == kKnown) return And(EachIn(members, kKnown));
    std::vector<Sense> odd(members.size(), kTrue);
    std::vector<Sense> even = odd;
    even.front() = kFalse;  // where every member is known: the negated parity
    switch (sense) {
      case kTrue: return And({And(EachIn(members, kKnown)), Parity(members, odd)});
      case kFalse: return And({And(EachIn(members, kKnown)), Parity(members, even)});
      case kNotTrue: return Or({Or(EachIn(members, kUnknown)), Parity(members, even)});
      default: break;
    }
    return Or({Or(EachIn(members, kUnknown)), Parity(members, odd)});
  }

  // surrogate of members[first..]: the first member's value when it is
  // known, else the surrogate of the rest; the last member's value as it is.
  Piece EvalSurrogate(const std::vector<xc::DOMElement*>& members, std::size_t first,
                      Sense sense) {
    xc::DOMElement* head = members[first];
    if (first + 1 == members.size()) return Eval(head, sense);
    switch (sense) {
      case kTrue:
      case kFalse:
        return Or({Eval(head, sense),
                   And({Eval(head, kUnknown), EvalSurrogate(members, first + 1, sense)})});
      case kNotTrue:
      case kNotFalse:
        return And({Eval(head, sense),
                    Or({Eval(head, kKnown), EvalSurrogate(members, first + 1, sense)})});
      case kUnknown:
        return And({Eval(head, kUnknown), EvalSurrogate(members, first + 1, kUnknown)});
      case kKnown: break;
    }
    return Or({Eval(head, kKnown), EvalSurrogate(members, first + 1, kKnown)});
  }

 public:
  struct OverBound {};

 private:
  const FieldNames& m_ordinals;
  xc::DOMDocument* m_document;
  const XMLCh* m_namespace;
  std::u16string m_prefix;
  std::size_t m_limit;
  std::size_t m_count = 0;
  bool m_unknown = false;
};

// "SimpleRule ID, line N": where a rule is, for a refusal.
std::string PlaceOf(const xc::DOMElement* rule) {
  std::string place = BaseTranslator::ToString(BaseTranslator::GetElementName(rule));
  const XMLCh* id = BaseTranslator::GetAttribute(rule, Tags::XML_ATT_SIMPLERULE_ID);
  if (id != nullptr) place += " " + BaseTranslator::ToString(id);
  const long line = KVZantor_931::ElementLines::GetLine(rule);
  if (line > 0) place += ", line " + std::to_string(line);
  return place;
}

// Rewrites the predicate of `rule` when it needs it; returns whether it did.
bool RewriteRule(xc::DOMElement* rule, const FieldNames& ordinals) {
  xc::DOMElement* predicate = BaseTranslator::GetFirstChildElt(rule);
  while (predicate != nullptr && !IsPredicate(predicate)) {
    predicate = BaseTranslator::GetNextSiblingElt(predicate);
  }
  if (predicate == nullptr || !NeedsRewrite(predicate, ordinals)) return false;
  const std::size_t limit = kRewriteBaseElements + kRewriteGrowth * CountElements(predicate);
  Builder builder(predicate, limit, ordinals);
  Piece piece;
  try {
    if (!builder.Build(predicate, kTrue, piece)) return false;
    xc::DOMElement* replacement = builder.ElementOf(piece);
    // What replaces the predicate stands where it stood, for errors.
    const long line = KVZantor_931::ElementLines::GetLine(predicate);
    rule->replaceChild(replacement, predicate)->release();
    if (line > 0) {
      for (xc::DOMElement* made = replacement; made != nullptr;
           made = NextInDocumentOrder(made, replacement)) {
        KVZantor_931::ElementLines::SetLine(made, line);
      }
    }
  } catch (const Builder::OverBound&) {
    KVZantor_931::ZTException error(KVZantor_931::gErrorFormater);
    error.PutErrorMessage(KVZantor_931::kErrDocumentOverLimit,
                          "elements in one rule's predicate read with unknown missing values "
                          "(nested xor or surrogate compounds)",
                          std::to_string(limit));
    error.SetLocation(PlaceOf(rule));
    throw error;
  }
  return true;
}

}  // namespace

int RewriteThreeValued(xc::DOMDocument* document) {
  if (document == nullptr || document->getDocumentElement() == nullptr) return 0;
  // A rule's predicate is rewritten before the walk enters the rule.
  xc::DOMElement* const root = document->getDocumentElement();
  const FieldNames ordinals = OrdinalFields(root);
  return RewriteEachRule(root,
                         [&ordinals](xc::DOMElement* rule) { return RewriteRule(rule, ordinals); });
}

}  // namespace ruleset_frontend
