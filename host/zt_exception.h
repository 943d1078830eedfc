// ZTException: the error a translation raises. It carries a numeric code
// and 8-bit text arguments; its message is the host's text for the code
// with the arguments filled in, for example
//   error 260153: unrecognised value "firsthit" of attribute criterion in RuleSelectionMethod
// The texts of all codes live in one table (host/error_messages.cc).
// An exception is a plain value; the table is constant, so formatting is
// thread-safe.
#ifndef KVHOST_ZT_EXCEPTION_H_
#define KVHOST_ZT_EXCEPTION_H_

#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "host/export.h"

namespace KVZantor_931 {

// Codes of the host's own failures; the translator's codes (260xxx) are
// listed with their texts in the same table.
enum HostErrorCode : long {
  kErrMissingAttribute = 100001,   // (attribute, element)
  kErrMissingElement = 100002,     // (element, parent element)
  kErrBadNumber = 100003,          // (text, where, NumericValue::DescribeRefusal)
  kErrUnknownField = 100004,       // (field, element)
  kErrBadArray = 100005,           // (detail, field)
  kErrUnknownEncoding = 100006,    // (encoding)
  kErrXmlNotWellFormed = 100007,   // (message, line, column)
  kErrBadAttributeValue = 100008,  // (value, attribute, element)
  kErrTranscoding = 100009,        // (detail)
  kErrDocumentTooDeep = 100010,    // (limit)
  kErrInputTooLarge = 100011,      // (what, limit)
  kErrCannotRead = 100012,         // (source, reason)
  kErrBadInteger = 100013,         // (text, where)
  kErrIncompleteCostElement = 100014,  // (element)
  kErrNoTargetVariable = 100015,   // (cost type, attribute)
  kErrDuplicateField = 100016,     // (field, element)
  kErrDocumentOverLimit = 100017,  // (what, limit)
  kErrOutOfMemory = 100018,        // (while doing what)
  kErrValueDoesNotFit = 100019,    // (value, attribute, data type, field)
  kErrTreatmentsDisagree = 100020, // (field, attribute)
  kErrUnsupportedExpression = 100021,  // (element)
  kErrUnknownFunction = 100022,    // (function, why)
  kErrDerivedFieldCycle = 100023,  // (fields)
  kErrBadExpression = 100024,      // (detail, element)
};

class KVHOST_API ScoreContext {
 public:
  // Turns a code and its arguments into the message text.
  class KVHOST_API ZTErrorFormater {
   public:
    std::string Format(long code, const std::vector<std::string>& args) const;
    // The template of a code ("%1", "%2", ... stand for the arguments), or
    // null for a code the table does not hold.
    static const char* GetTemplate(long code);
  };
};

KVHOST_API extern const ScoreContext::ZTErrorFormater gErrorFormater;

class KVHOST_API ZTException : public std::exception {
 public:
  // Keeps the address of `formater`, which must outlive the exception and
  // its copies (gErrorFormater, a static, does).
  explicit ZTException(const ScoreContext::ZTErrorFormater& formater);
  ZTException(const ZTException&) = default;
  ZTException& operator=(const ZTException&) = default;
  ~ZTException() override;

  // Sets the code and the arguments; the message is formatted at once.
  template <class... Args>
  void PutErrorMessage(long code, const Args&... args) {
    PutErrorMessageList(code, std::vector<std::string>{std::string(args)...});
  }
  void PutErrorMessageList(long code, std::vector<std::string> args);

  // Where in the document the error is, for a reader ("rule r7 of rule
  // set 1, line 40"); empty when no place was told. Not part of the
  // message.
  void SetLocation(std::string location) { m_location = std::move(location); }
  const std::string& GetLocation() const { return m_location; }

  long GetErrorCode() const { return m_code; }
  const std::vector<std::string>& GetArguments() const { return m_args; }
  const std::string& GetMessage() const { return m_message; }
  const char* what() const noexcept override { return m_message.c_str(); }

 private:
  const ScoreContext::ZTErrorFormater* m_formater;
  long m_code = 0;
  std::vector<std::string> m_args;
  std::string m_message;
  std::string m_location;
};

// Builds and throws a ZTException with `code` and `args`.
template <class... Args>
[[noreturn]] void ThrowZTException(long code, const Args&... args) {
  ZTException e(gErrorFormater);
  e.PutErrorMessage(code, args...);
  throw e;
}

}  // namespace KVZantor_931

#endif  // KVHOST_ZT_EXCEPTION_H_
