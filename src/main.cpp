// Virelo: a small desktop MIDI piano. It takes no command line and keeps no state.
#include <QApplication>
#include <QIcon>

#include <filesystem>
#include <memory>

#include "midi/output/audio/audio_period_setting.h"
#include "midi/output/ports/default_route.h"
#include "midi/output/system_output_layer.h"
#include "toolkit/qt_key_state.h"
#include "toolkit/qt_message_box.h"
#include "toolkit/qt_process.h"
#include "window/form1.h"

int main(int argc, char* argv[]) {
  const std::unique_ptr<QApplication> application = toolkit::StartApplication(argc, argv);
  QApplication::setOrganizationName(QStringLiteral("Virelo"));
  QApplication::setApplicationName(QStringLiteral("Virelo"));
  QApplication::setApplicationVersion(QStringLiteral("1.00"));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/virelo.xpm")));
  QApplication::setDesktopFileName(QStringLiteral("virelo"));

  // The data files lie beside the program itself.
  const std::filesystem::path programFolder = QCoreApplication::applicationDirPath().toStdString();
  midi::output::SystemOutputLayer output(programFolder, midi::output::DefaultPortSetting(),
                                         {.periodSize = midi::output::AudioPeriodSetting()});
  toolkit::QtMessageBox messageBox;
  toolkit::QtKeyState keyState;
  toolkit::QtProcess process;

  window::Form1 form({output, messageBox, keyState, process, programFolder});
  messageBox.SetParent(&form.form);
  form.Show();
  if (process.Ended()) return process.Status();
  return QApplication::exec();
}
