/*
 * Stores one value per field position and hands it back by position, with names resolved to
 * positions beforehand. SetLayout creates the slots; after that the setters and Clear only change
 * a slot's contents and its kind, and the kind alone decides which of the slot's value objects
 * counts.
 */
#include "host/case_record.h"

namespace KVZantor_931 {

ScoreCaseRecord::ScoreCaseRecord(const std::vector<std::string>& fieldNames) {
  SetLayout(fieldNames);
}

ScoreCaseRecord::~ScoreCaseRecord() = default;

void ScoreCaseRecord::SetLayout(const std::vector<std::string>& fieldNames) {
  // Clearing before the resize drops the old slots; resize alone would keep their values under the
  // new names.
  m_slots.clear();
  m_slots.resize(fieldNames.size());
  m_positions.clear();
  m_positions.reserve(fieldNames.size());
  for (size_t i = 0; i < fieldNames.size(); ++i) {
    // A repeated name keeps its first position.
    m_positions.emplace(fieldNames[i], static_cast<int>(i));
  }
  // A repeated name still has a slot of its own: with a, b, a there are three, and the last is
  // reached only by position 2.
  m_ready = true;
}

int ScoreCaseRecord::GetFieldIndex(const std::string& name) const {
  auto it = m_positions.find(name);
  return it == m_positions.end() ? -1 : it->second;
}

const ScoreValue* ScoreCaseRecord::GetValue(int position) const {
  // The -1 that GetFieldIndex returns for an unknown name may be passed straight in; the setters
  // ignore it in the same way.
  if (position < 0 || position >= static_cast<int>(m_slots.size())) return nullptr;
  const Slot& slot = m_slots[static_cast<size_t>(position)];
  switch (slot.kind) {
    case kNumberSlot:
      return &slot.number;
    case kTextSlot:
      return &slot.text;
    case kDateTimeSlot:
      return &slot.dateTime;
    case kEmptySlot:
      break;
  }
  return nullptr;
}

void ScoreCaseRecord::SetNumber(int position, double value) {
  if (position < 0 || position >= static_cast<int>(m_slots.size())) return;
  Slot& slot = m_slots[static_cast<size_t>(position)];
  slot.number.SetDouble(value);
  // The slot's other value objects keep their old contents, which the kind hides.
  slot.kind = kNumberSlot;
}

void ScoreCaseRecord::SetText(int position, std::string_view text) {
  if (position < 0 || position >= static_cast<int>(m_slots.size())) return;
  Slot& slot = m_slots[static_cast<size_t>(position)];
  slot.text.SetText(text);
  slot.kind = kTextSlot;
}

void ScoreCaseRecord::SetDateTime(int position, double seconds) {
  if (position < 0 || position >= static_cast<int>(m_slots.size())) return;
  Slot& slot = m_slots[static_cast<size_t>(position)];
  slot.dateTime = DateTimeValue(seconds);
  slot.kind = kDateTimeSlot;
}

void ScoreCaseRecord::SetNoValue(int position) {
  if (position < 0 || position >= static_cast<int>(m_slots.size())) return;
  m_slots[static_cast<size_t>(position)].kind = kEmptySlot;
}

// Layout and readiness stay as they are.
void ScoreCaseRecord::Clear() {
  for (Slot& slot : m_slots) slot.kind = kEmptySlot;
}

}  // namespace KVZantor_931
