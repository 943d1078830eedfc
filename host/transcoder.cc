#include "host/transcoder.h"

#include <xercesc/util/TransService.hpp>

#include "host/zt_exception.h"

namespace KVZantor_931 {

ZantorTranscoder::ZantorTranscoder(const std::string& encoding) : m_encoding(encoding) {}
ZantorTranscoder::~ZantorTranscoder() = default;
std::string ZantorTranscoder::transcodeTo(const char16_t*) const { return std::string(); }

}  // namespace KVZantor_931
