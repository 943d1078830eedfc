/*
 * Keeps the texts, their entries and the hash table in step while codes are handed out. Adding
 * looks the text up first and appends only when it is absent, so a text has one entry and its
 * first code stays. Entries are not removed or reordered, which lets the table hold bare entry
 * numbers and be rebuilt from m_entries alone.
 */
#include "host/value_encoder.h"

namespace KVZantor_931 {

// Out-of-line definitions: callers take the codes by reference (EXPECT_EQ
// does), and a DLL exports only the static members it defines itself.
constexpr int ValueEncoder::kMissingCode;
constexpr int ValueEncoder::kUnknownCode;

// The result refers either to the value's own text or to scratch, so both must outlive its use.
const std::string& ValueEncoder::TextOf(const ScoreValue& value, std::string& scratch) {
  if (value.GetKind() == ScoreValue::kStringValue) {
    return static_cast<const StringValue&>(value).GetText();
  }
  scratch = value.GetString();
  return scratch;
}

// Needs a power-of-two table with a free slot, or the mask and the probing fail. Texts are not
// compared, since the caller has ruled out duplicates.
void ValueEncoder::PlaceInTable(std::size_t entry) {
  const std::size_t mask = m_table.size() - 1;
  std::size_t slot = static_cast<std::size_t>(m_entries[entry].hash) & mask;
  while (m_table[slot] != 0) slot = (slot + 1) & mask;
  m_table[slot] = static_cast<std::uint32_t>(entry + 1);
}

void ValueEncoder::RebuildTable(std::size_t slots) {
  m_table.assign(slots, 0);
  for (std::size_t i = 0; i < m_entries.size(); ++i) PlaceInTable(i);
}

void ValueEncoder::AddEntry(const std::string& text, std::uint64_t prefix, std::uint64_t hash,
                            int code) {
  // The offset is the buffer's size before the append, so the entry must be pushed first.
  m_entries.push_back(Entry{prefix, hash, m_bytes.size(), text.size(), code});
  m_bytes.append(text);
  const std::size_t count = m_entries.size();
  // Keeps the table at most half full. The first entry makes 32 slots, enough for 16 entries; the
  // 17th needs 34, so slots doubles to 64 and the table gets 128.
  if (count * 2 > m_table.size()) {
    std::size_t slots = 16;
    while (slots < count * 2) slots *= 2;
    RebuildTable(slots * 2);
  } else {
    PlaceInTable(count - 1);
  }
}

int ValueEncoder::Encode(const ScoreValue& value) const {
  std::string scratch;
  return Encode(TextOf(value, scratch));
}

int ValueEncoder::EncodeOrAdd(const std::string& text) {
  const std::uint64_t prefix = TextPrefix(text.data(), text.size());
  const std::uint64_t hash = HashText(text.data(), text.size());
  const long entry = FindEntry(text.data(), text.size(), prefix, hash);
  // A text registered as missing is found here too: it returns -1 and uses up no code.
  if (entry >= 0) return m_entries[static_cast<std::size_t>(entry)].code;
  const int code = m_nextCode++;
  AddEntry(text, prefix, hash, code);
  return code;
}

std::vector<std::string> ValueEncoder::GetTextsByCode() const {
  std::vector<std::string> texts(static_cast<std::size_t>(m_nextCode > 0 ? m_nextCode : 0));
  for (const Entry& entry : m_entries) {
    // Missing texts have code -1 and no place in the result.
    if (entry.code < 0 || static_cast<std::size_t>(entry.code) >= texts.size()) continue;
    texts[static_cast<std::size_t>(entry.code)] = m_bytes.substr(entry.offset, entry.length);
  }
  return texts;
}

void ValueEncoder::AddMissing(const std::string& text) {
  // A text that already has a category code keeps it, so that code i stays
  // the category at position i.
  const std::uint64_t prefix = TextPrefix(text.data(), text.size());
  const std::uint64_t hash = HashText(text.data(), text.size());
  if (FindEntry(text.data(), text.size(), prefix, hash) < 0) {
    AddEntry(text, prefix, hash, kMissingCode);
  }
}

}  // namespace KVZantor_931
