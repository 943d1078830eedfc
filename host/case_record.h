// ScoreCaseRecord: the values of one case, laid out by field position.
// Built once for a layout (the field names) and refilled case by case; the
// slots keep their value objects and string capacity, so refilling does not
// allocate once texts have reached their longest length. One thread fills
// and scores a record at a time.
#ifndef KVHOST_CASE_RECORD_H_
#define KVHOST_CASE_RECORD_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/export.h"
#include "host/score_value.h"

namespace KVZantor_931 {

class KVHOST_API ScoreCaseRecord {
 public:
  // A record without a layout; it is not ready until SetLayout.
  ScoreCaseRecord() = default;
  explicit ScoreCaseRecord(const std::vector<std::string>& fieldNames);
  virtual ~ScoreCaseRecord();
  ScoreCaseRecord(const ScoreCaseRecord&) = delete;
  ScoreCaseRecord& operator=(const ScoreCaseRecord&) = delete;

  // Fixes the layout; every slot starts without a value; the record is
  // ready afterwards.
  void SetLayout(const std::vector<std::string>& fieldNames);
  // Readiness: true once a layout is set (tests may override it).
  bool IsReady() const { return m_ready; }
  void SetReady(bool ready) { m_ready = ready; }

  // Position of the field `name`, or -1.
  int GetFieldIndex(const std::string& name) const;
  int GetFieldCount() const { return static_cast<int>(m_slots.size()); }

  // The value at `position`, or null when the slot is empty or the
  // position is -1 or out of range. Valid until the slot is refilled.
  const ScoreValue* GetValue(int position) const;

  // What the slot at `position` holds; kEmptySlot also for -1 and positions
  // out of range. With GetSlotNumber and GetSlotText a per-case loop reads a
  // slot inline, without a call into the library or a virtual call.
  enum SlotKind { kEmptySlot = 0, kNumberSlot = 1, kTextSlot = 2, kDateTimeSlot = 3 };
  SlotKind GetSlotKind(int position) const {
    if (position < 0 || static_cast<std::size_t>(position) >= m_slots.size()) return kEmptySlot;
    return m_slots[static_cast<std::size_t>(position)].kind;
  }
  // The number of a number or date-time slot (seconds for a date-time);
  // only for a position whose kind is kNumberSlot or kDateTimeSlot.
  double GetSlotNumber(int position) const {
    const Slot& slot = m_slots[static_cast<std::size_t>(position)];
    return slot.kind == kDateTimeSlot ? slot.dateTime.DateTimeValue::GetDouble()
                                      : slot.number.NumericValue::GetDouble();
  }
  // The text of a text slot; only for a position whose kind is kTextSlot.
  const std::string& GetSlotText(int position) const {
    return m_slots[static_cast<std::size_t>(position)].text.GetText();
  }

  void SetNumber(int position, double value);
  void SetText(int position, std::string_view text);
  void SetDateTime(int position, double seconds);
  void SetNoValue(int position);
  // Empties every slot.
  void Clear();

 private:
  struct Slot {
    SlotKind kind = kEmptySlot;
    NumericValue number;
    StringValue text;
    DateTimeValue dateTime{0.0};
  };
  std::vector<Slot> m_slots;
  std::unordered_map<std::string, int> m_positions;
  bool m_ready = false;
};

}  // namespace KVZantor_931

#endif  // KVHOST_CASE_RECORD_H_
