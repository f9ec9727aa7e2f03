#include "toolkit/qt_process.h"

#include <dlfcn.h>

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>

namespace toolkit {

namespace {

constexpr int kFailureStatus = 1;

QtMessageHandler gQtHandler = nullptr;

// Qt 6.5 and later add this hint whenever their xcb plugin fails to start, also when the
// library is installed and it is the display that cannot be reached: then it sends the user
// the wrong way, and it is left out.
bool MisleadingCursorHint(QtMsgType type, const QString& message) {
  if (type != QtWarningMsg || !message.startsWith(QStringLiteral("From 6.5.0, xcb-cursor0")))
    return false;
  void* library = dlopen("libxcb-cursor.so.0", RTLD_LAZY | RTLD_LOCAL);
  if (library == nullptr) return false;
  dlclose(library);
  return true;
}

void EndAtFatalMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (MisleadingCursorHint(type, message)) return;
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
