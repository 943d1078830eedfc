#include "host/zt_exception.h"

#include <utility>

namespace KVZantor_931 {

const ScoreContext::ZTErrorFormater gErrorFormater;

// "error CODE: " followed by the code's template with "%N" replaced by the
// N-th argument (1-based; a placeholder without an argument becomes empty).
// A code without a template gives "error CODE" and the arguments joined by
// ", ".
std::string ScoreContext::ZTErrorFormater::Format(long code,
                                                  const std::vector<std::string>& args) const {
  std::string message = "error " + std::to_string(code);
  const char* text = GetTemplate(code);
  if (text == nullptr) {
    for (std::size_t i = 0; i < args.size(); ++i) message += (i == 0 ? ": " : ", ") + args[i];
    return message;
  }
  message += ": ";
  for (const char* p = text; *p != '\0'; ++p) {
    if (p[0] == '%' && p[1] >= '1' && p[1] <= '9') {
      std::size_t index = static_cast<std::size_t>(p[1] - '1');
      if (index < args.size()) message += args[index];
      ++p;
    } else {
      message += *p;
    }
  }
  return message;
}

ZTException::ZTException(const ScoreContext::ZTErrorFormater& formater)
    : m_formater(&formater) {}

ZTException::~ZTException() = default;

void ZTException::PutErrorMessageList(long code, std::vector<std::string> args) {
  m_code = code;
  m_args = std::move(args);
  m_message = m_formater->Format(m_code, m_args);
}

}  // namespace KVZantor_931
