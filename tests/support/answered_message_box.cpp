#include "support/answered_message_box.h"

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

namespace testing_support {

void AnsweredMessageBox::Show(std::string_view prompt) {
  prompts.emplace_back(prompt);
  // Polls from inside the box's own event loop until the box is up, then answers it.
  QTimer user;
  user.setInterval(0);
  QObject::connect(&user, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) return;
    user.stop();
    if (whileOpen) whileOpen();
    QTest::keyClick(box, Qt::Key_Return);
  });
  user.start();
  box_.Show(prompt);
}

}  // namespace testing_support
