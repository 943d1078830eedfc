// Values of the host framework: numbers, texts and date-times. A value is
// immutable after construction except through the Set operations that the
// case record uses to refill its slots. Not thread-safe to mutate.
#ifndef KVHOST_SCORE_VALUE_H_
#define KVHOST_SCORE_VALUE_H_

#include <string>
#include <string_view>

#include "host/export.h"

namespace KVZantor_931 {

class KVHOST_API ScoreValue {
 public:
  enum ValueKind { kNumericValue = 0, kStringValue = 1, kDateTimeValue = 2 };

  virtual ~ScoreValue();
  // A new value equal to this one; the caller owns it.
  virtual ScoreValue* Clone() const = 0;
  // Same kind and same content (numbers by ==, texts byte by byte).
  virtual bool operator==(const ScoreValue& other) const = 0;
  // The number of a numeric or date-time value; the system-missing value
  // for a text.
  virtual double GetDouble() const = 0;
  // The text of the value; numbers as a default-state std::ostream writes
  // them (1.0 gives "1", 0.25 gives "0.25").
  virtual std::string GetString() const = 0;
  virtual ValueKind GetKind() const = 0;

  bool operator!=(const ScoreValue& other) const { return !(*this == other); }
};

class KVHOST_API NumericValue : public ScoreValue {
 public:
  explicit NumericValue(double value = GetSysmisValue()) : m_value(value) {}
  // Parses `text` as a decimal number (the whole text, surrounding XML white
  // space allowed); text that is not a finite number gives the
  // system-missing value. Never throws.
  explicit NumericValue(const std::string& text);

  ScoreValue* Clone() const override;
  bool operator==(const ScoreValue& other) const override;
  double GetDouble() const override { return m_value; }
  std::string GetString() const override;
  ValueKind GetKind() const override { return kNumericValue; }
  void SetDouble(double value) { m_value = value; }

  // The lowest finite double: below every field value; its negation lies
  // above every cost.
  static double GetSysmisValue();
  static bool IsSystemMissingValue(double value) { return value == GetSysmisValue(); }
  static double GetInfinity();
  // Strict parse of a whole text as a finite decimal number (leading and
  // trailing XML white space allowed; no nan, inf, hex or out-of-range).
  static bool TryParse(std::string_view text, double& out);
  // What is wrong with a text that TryParse refuses, as the end of the
  // sentence "TEXT is ...": "not a finite decimal number", or for a
  // decimal number too large or too close to zero for a double (1e400,
  // 1e-400) that it is out of range.
  static const char* DescribeRefusal(std::string_view text);
  // The number of a boolean text: true 1 and false 0, in any letter case;
  // false for any other text.
  static bool TryParseBoolean(std::string_view text, double& out);
  // Formats like a default-state std::ostream (six significant digits).
  static std::string Format(double value);

 private:
  double m_value;
};

class KVHOST_API StringValue : public ScoreValue {
 public:
  explicit StringValue(std::string text = std::string()) : m_text(std::move(text)) {}

  ScoreValue* Clone() const override;
  bool operator==(const ScoreValue& other) const override;
  double GetDouble() const override;
  std::string GetString() const override { return m_text; }
  ValueKind GetKind() const override { return kStringValue; }
  const std::string& GetText() const { return m_text; }
  void SetText(std::string_view text) { m_text.assign(text.data(), text.size()); }

 private:
  std::string m_text;
};

// A point in time as seconds since 1970-01-01T00:00:00 (no time zone).
class KVHOST_API DateTimeValue : public ScoreValue {
 public:
  explicit DateTimeValue(double seconds) : m_seconds(seconds) {}

  ScoreValue* Clone() const override;
  bool operator==(const ScoreValue& other) const override;
  double GetDouble() const override { return m_seconds; }
  // "YYYY-MM-DD" at midnight, else "YYYY-MM-DDThh:mm:ss" (a time of day
  // comes back on 1970-01-01); fractional seconds, years outside 0..9999
  // and non-finite numbers are written as the plain number.
  std::string GetString() const override;
  ValueKind GetKind() const override { return kDateTimeValue; }

  // Parses "YYYY-MM-DD", "hh:mm:ss" (seconds since midnight) or
  // "YYYY-MM-DDThh:mm:ss"; false when the text is none of these.
  static bool TryParse(std::string_view text, double& seconds);

 private:
  double m_seconds;
};

}  // namespace KVZantor_931

#endif  // KVHOST_SCORE_VALUE_H_
