#pragma once

#include <cstdint>
#include <string>

namespace toolkit {

// The members of a drop-down list that the device list is filled through.
class ItemList {
 public:
  virtual ~ItemList() = default;
  virtual void Clear() = 0;
  // Appends an entry at the end; entries are never sorted.
  virtual void AddItem(const std::string& text) = 0;
  // The position of the entry appended last.
  [[nodiscard]] virtual int16_t NewIndex() const = 0;
  [[nodiscard]] virtual int32_t ItemData(int16_t index) const = 0;
  virtual void SetItemData(int16_t index, int32_t data) = 0;
};

}  // namespace toolkit
