// The text of errors as every front end words them: text quoted from the
// input or the document shown with its control characters escaped, and
// the description of a translation error. Thread-safe: no shared state.
#ifndef FRONTEND_ERROR_TEXT_H_
#define FRONTEND_ERROR_TEXT_H_

#include <string>
#include <string_view>

#include "host/zt_exception.h"

namespace ruleset_frontend {

// `text` with every control character written as an escape, so that text
// quoted from the input (a cell, a field name, a value of the document) is
// shown and never acted on by the terminal: bytes below 0x20 and 0x7F
// become \xHH, the C1 controls U+0080 to U+009F (in UTF-8) \u00HH, and a
// byte 0x80 to 0x9F that is no part of a UTF-8 character (a C1 control of
// an 8-bit terminal) \xHH. Other text, valid UTF-8 or not, is kept.
std::string EscapeControlBytes(std::string_view text);

// "error CODE: TEXT" for a translation error. The host's message already
// starts that way; a message that does not is given the prefix. When the
// translator told where the error is, a second line "  where: PLACE"
// follows (rule, rule set, line). Both lines are escaped.
std::string DescribeZtException(const KVZantor_931::ZTException& e);

}  // namespace ruleset_frontend

#endif  // FRONTEND_ERROR_TEXT_H_
