// KVScore::KVStatus: the outcome of a scoring call. A default-constructed
// status means success; one built from a code carries that error code.
// Plain value type, safe to copy between threads.
#ifndef KVHOST_STATUS_H_
#define KVHOST_STATUS_H_

#include "host/export.h"

namespace KVScore {

class KVHOST_API KVStatus {
 public:
  KVStatus() = default;
  // `code` is the error code; `flag` is kept for callers that want it back.
  KVStatus(long code, bool flag) : m_code(code), m_flag(flag), m_isError(true) {}

  bool IsError() const { return m_isError; }
  long GetErrorCode() const { return m_code; }
  bool GetFlag() const { return m_flag; }

 private:
  long m_code = 0;
  bool m_flag = false;
  bool m_isError = false;
};

}  // namespace KVScore

#endif  // KVHOST_STATUS_H_
