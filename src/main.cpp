// Virelo: a small desktop MIDI piano. It takes no command line and keeps no state.
#include <QApplication>
#include <QIcon>

#include <cstdlib>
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
  // libjack starts a JACK server of its own for a client that does not ask it not to
  // (FluidSynth's JACK driver does not), and that server would take the sound card from
  // whatever plays on it. Like the MIDI ports, the synthesizer only joins a server that
  // already runs. A value the user set is kept. Set first, before any thread that could read
  // the environment at the same time (Qt's, libjack's, an audio driver's).
  setenv("JACK_NO_START_SERVER", "1", 0);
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
