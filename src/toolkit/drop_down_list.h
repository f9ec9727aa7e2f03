#pragma once

#include <QComboBox>
#include <functional>

#include "toolkit/dispatcher.h"
#include "toolkit/item_list.h"

namespace toolkit {

// A drop-down list without text entry. Entries keep the order they were added in, each
// with a 32-bit item data. Click is raised when the user chooses an entry (even the one
// already chosen), and inside a write of the selection from code when it changes it.
class DropDownList : public QComboBox, public ItemList {
 public:
  DropDownList(Dispatcher& dispatcher, QWidget* parent);

  void Clear() override;
  void AddItem(const std::string& text) override;
  [[nodiscard]] int16_t NewIndex() const override { return newIndex_; }
  [[nodiscard]] int32_t ItemData(int16_t index) const override;
  void SetItemData(int16_t index, int32_t data) override;

  [[nodiscard]] int16_t ListCount() const { return static_cast<int16_t>(count()); }
  // The selected entry, -1 when none.
  [[nodiscard]] int16_t ListIndex() const { return static_cast<int16_t>(currentIndex()); }
  // Selecting an entry beyond the last is a run-time failure.
  void SetListIndex(int16_t index);

  std::function<void()> Click;

 private:
  void CheckIndex(int16_t index, int16_t lowest) const;

  Dispatcher& dispatcher_;
  int16_t newIndex_ = -1;
};

}  // namespace toolkit
