/*
 * Wraps a Qt combo box so that Click follows the rules of the dispatcher. A user's choice arrives
 * through Qt's activated signal, which a selection made from code does not send, so SetListIndex
 * raises Click itself. Qt's own signals are blocked while code changes the entries or the
 * selection.
 */
#include "toolkit/drop_down_list.h"

#include <QSignalBlocker>
#include <limits>

#include "runtime/runtime_failure.h"

namespace toolkit {

DropDownList::DropDownList(Dispatcher& dispatcher, QWidget* parent)
    : QComboBox(parent), dispatcher_(dispatcher) {
  setEditable(false);
  setInsertPolicy(QComboBox::InsertAtBottom);
  connect(this, &QComboBox::activated, this, [this] {
    dispatcher_.Raise([this] {
      if (Click) Click();
    });
  });
}

void DropDownList::Clear() {
  const QSignalBlocker quiet(this);
  clear();
  newIndex_ = -1;
}

void DropDownList::AddItem(const std::string& text) {
  // Entries are counted in 16 bits: one more than 32767 has no count.
  if (count() == std::numeric_limits<int16_t>::max()) throw runtime::RuntimeFailure::Overflow();
  // Qt selects the first entry added to an empty list; this list keeps "none selected".
  const QSignalBlocker quiet(this);
  // For an empty list this is -1, and restoring it below undoes Qt's automatic selection of entry
  // 0.
  const int selected = currentIndex();
  addItem(QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size())), 0);
  setCurrentIndex(selected);
  newIndex_ = static_cast<int16_t>(count() - 1);
}

// `lowest` is 0 for item data and -1 for the selection, where -1 means none: with 3 entries, 0 to
// 2 pass for both and -1 only for the selection.
void DropDownList::CheckIndex(int16_t index, int16_t lowest) const {
  if (index < lowest || index >= count()) throw runtime::RuntimeFailure::InvalidListIndex(index);
}

int32_t DropDownList::ItemData(int16_t index) const {
  CheckIndex(index, 0);
  return itemData(index).toInt();
}

void DropDownList::SetItemData(int16_t index, int32_t data) {
  CheckIndex(index, 0);
  setItemData(index, data);
}

void DropDownList::SetListIndex(int16_t index) {
  CheckIndex(index, -1);
  if (index == currentIndex()) return;
  {
    const QSignalBlocker quiet(this);
    setCurrentIndex(index);
  }
  // Raised after the selection is in place, so the handler reads the new ListIndex.
  dispatcher_.Raise([this] {
    if (Click) Click();
  });
}

}  // namespace toolkit
