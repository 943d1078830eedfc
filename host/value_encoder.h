// ValueEncoder: the text-to-code table of a string field, which puts the
// field's texts on the model's value scale.
#ifndef KVHOST_VALUE_ENCODER_H_
#define KVHOST_VALUE_ENCODER_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "host/export.h"
#include "host/score_value.h"

namespace KVZantor_931 {

// Text-to-code encoder of a string field. Declared valid values get codes
// 0, 1, 2, ... in declaration order; other texts met while translating get
// the next free codes (EncodeOrAdd); declared missing values encode to -1.
// While scoring, Encode never grows the table: an unknown text gets
// kUnknownCode, which no category or predicate value has.
//
// The texts sit back to back in one buffer and are found through an
// open-addressing table of entry numbers (power-of-two size, at most half
// full, linear probing) keyed by a hash of the text; an entry keeps the
// hash, the length and the first eight bytes, so a look-up of a short text
// compares words only.
class KVHOST_API ValueEncoder {
 public:
  static constexpr int kMissingCode = -1;
  static constexpr int kUnknownCode = -2;

  // Code of `text`, or kUnknownCode. Read-only, safe for concurrent readers.
  int Encode(const std::string& text) const { return EncodeText(text.data(), text.size()); }
  // The same for the `size` bytes at `data`, which need not be a string.
  inline int EncodeText(const char* data, std::size_t size) const;
  // Code of a value: its text for a string value, else its GetString().
  int Encode(const ScoreValue& value) const;
  // Code of `text`, adding it with the next free code when it is unknown.
  int EncodeOrAdd(const std::string& text);
  // Registers `text` as a missing-value text (code -1).
  void AddMissing(const std::string& text);
  // Number of codes handed out (declared values and added texts).
  int GetCodeCount() const { return m_nextCode; }
  // The text of every code from 0 to GetCodeCount() - 1, by code.
  std::vector<std::string> GetTextsByCode() const;
  // The text a value is encoded by: its own text for a string value, else
  // its GetString(); `scratch` holds a text that had to be made.
  static const std::string& TextOf(const ScoreValue& value, std::string& scratch);

 private:
  struct Entry {
    std::uint64_t prefix;  // the first eight bytes, zero-padded
    std::uint64_t hash;
    std::size_t offset;  // of the text in m_bytes
    std::size_t length;
    int code;
  };
  // Hash of a text for the table: eight bytes at a time, each word folded
  // in by a multiply and a shift; the length is part of the seed so that
  // texts padded with zero bytes differ. The look-up is inline so that the
  // scoring loop makes no call for it.
  static std::uint64_t HashText(const char* data, std::size_t size) {
    constexpr std::uint64_t kMul = 0x9E3779B97F4A7C15ull;
    std::uint64_t h = 0xC2B2AE3D27D4EB4Full ^ (static_cast<std::uint64_t>(size) * kMul);
    while (size >= 8) {
      std::uint64_t word;
      std::memcpy(&word, data, 8);
      h = (h ^ word) * kMul;
      h ^= h >> 29;
      data += 8;
      size -= 8;
    }
    h = (h ^ TextPrefix(data, size)) * kMul;
    h ^= h >> 32;
    h *= 0xD6E8FEB86659FD93ull;
    h ^= h >> 32;
    return h;
  }
  // The first eight bytes of a text as one word, zero-padded.
  static std::uint64_t TextPrefix(const char* data, std::size_t size) {
    std::uint64_t word = 0;
    if (size >= 8) {
      std::memcpy(&word, data, 8);
      return word;
    }
    for (std::size_t i = 0; i < size; ++i) {
      word |= static_cast<std::uint64_t>(static_cast<unsigned char>(data[i])) << (8 * i);
    }
    return word;
  }
  // Entry number of the text, or -1.
  long FindEntry(const char* data, std::size_t size, std::uint64_t prefix,
                 std::uint64_t hash) const {
    if (m_table.empty()) return -1;
    const std::size_t mask = m_table.size() - 1;
    for (std::size_t slot = static_cast<std::size_t>(hash) & mask;; slot = (slot + 1) & mask) {
      const std::uint32_t number = m_table[slot];
      if (number == 0) return -1;
      const Entry& entry = m_entries[number - 1];
      if (entry.hash == hash && entry.prefix == prefix && entry.length == size &&
          (size <= 8 ||
           std::memcmp(m_bytes.data() + entry.offset + 8, data + 8, size - 8) == 0)) {
        return static_cast<long>(number - 1);
      }
    }
  }
  // Appends a text known to be absent.
  void AddEntry(const std::string& text, std::uint64_t prefix, std::uint64_t hash, int code);
  void PlaceInTable(std::size_t entry);
  void RebuildTable(std::size_t slots);

  std::string m_bytes;
  std::vector<Entry> m_entries;      // in the order the texts were added
  std::vector<std::uint32_t> m_table;  // entry number + 1; 0 is a free slot
  int m_nextCode = 0;
};

inline int ValueEncoder::EncodeText(const char* data, std::size_t size) const {
  const long entry = FindEntry(data, size, TextPrefix(data, size), HashText(data, size));
  return entry < 0 ? kUnknownCode : m_entries[static_cast<std::size_t>(entry)].code;
}

}  // namespace KVZantor_931

#endif  // KVHOST_VALUE_ENCODER_H_
