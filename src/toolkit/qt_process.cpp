#include "toolkit/qt_process.h"

#include <QCoreApplication>

namespace toolkit {

void QtProcess::End(int status) {
  ended_ = true;
  status_ = status;
  QCoreApplication::exit(status);
}

}  // namespace toolkit
