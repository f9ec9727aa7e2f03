#include "toolkit/qt_process.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>

namespace toolkit {

namespace {

constexpr int kFailureStatus = 1;

QtMessageHandler gQtHandler = nullptr;

void EndAtFatalMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (gQtHandler != nullptr) {
    gQtHandler(type, context, message);
  } else {
    static_cast<void>(std::fprintf(stderr, "%s\n", qPrintable(message)));
  }
  // Nothing of the program runs yet: no thread, no device, no file.
  if (type == QtFatalMsg) std::_Exit(kFailureStatus);
}

}  // namespace

void QtProcess::End(int status) {
  ended_ = true;
  status_ = status;
  QCoreApplication::exit(status);
}

std::unique_ptr<QApplication> StartApplication(int& argc, char** argv) {
  gQtHandler = qInstallMessageHandler(EndAtFatalMessage);
  auto application = std::make_unique<QApplication>(argc, argv);
  qInstallMessageHandler(gQtHandler);
  return application;
}

}  // namespace toolkit
