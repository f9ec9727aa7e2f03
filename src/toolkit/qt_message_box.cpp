#include "toolkit/qt_message_box.h"

#include <QMessageBox>

namespace toolkit {

void QtMessageBox::Show(std::string_view prompt) {
  // Before the window is shown the box has no parent to sit on.
  QWidget* parent = parent_ != nullptr && parent_->isVisible() ? parent_.data() : nullptr;
  QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Virelo"),
                  QString::fromLocal8Bit(prompt.data(), static_cast<qsizetype>(prompt.size())),
                  QMessageBox::Ok, parent);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

}  // namespace toolkit
