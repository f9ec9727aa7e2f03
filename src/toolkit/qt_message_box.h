#pragma once

#include <QPointer>
#include <QWidget>

#include "toolkit/message_box.h"

namespace toolkit {

// The real message box: modal for the whole application, title "Virelo", one OK button,
// no icon.
class QtMessageBox : public MessageBox {
 public:
  void SetParent(QWidget* parent) { parent_ = parent; }
  void Show(std::string_view prompt) override;

 private:
  QPointer<QWidget> parent_;
};

}  // namespace toolkit
