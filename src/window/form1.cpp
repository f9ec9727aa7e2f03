/*
 * Builds the window and wires its controls to the handlers. The constructor creates the controls,
 * then places them from the layout table, then connects them; the later two steps use pointers
 * that the first one sets. Show comes afterwards, when the Load handler is in place.
 */
#include "window/form1.h"

#include <QMenuBar>

#include <map>
#include <vector>

#include "toolkit/twips.h"
#include "window/key_geometry.h"
#include "window/window_look.h"

namespace window {

namespace {

// A key's position in this table is its index, the same one that KeyUnderPoint returns and
// DragOver passes on.
std::vector<toolkit::KeyRectangles::Key> KeyTable() {
  std::vector<toolkit::KeyRectangles::Key> keys;
  for (int i = 0; i < kKeyCount; ++i) {
    const KeyRect key = KeyGeometry(i);
    keys.push_back({QRect(key.left, key.top, key.width, key.height), key.black});
  }
  return keys;
}

// KeyUnderPoint searches this same order backwards, so the key painted on top is also the one hit.
std::vector<int> KeyStacking() {
  const auto order = StackingOrder();
  return {order.begin(), order.end()};
}

}  // namespace

// Members are built in the order the class declares them: dispatcher comes before the form and
// timers that take it, and midiErrorBoxes before midiOut.
Form1::Form1(const Platform& platform)
    : dispatcher(platform.messageBox, platform.process),
      midiErrorBoxes(platform.messageBox),
      midiOut(platform.output, midiErrorBoxes),
      form(dispatcher),
      Timer1(dispatcher, platform.clock),
      Timer2(dispatcher, platform.clock),
      messageBox_(platform.messageBox),
      keyState_(platform.keyState),
      programFolder_(platform.programFolder) {
  CreateControls();
  ApplyLayout();
  ConnectHandlers();
}

// Each control gets a Qt parent, which deletes it; the pointers held here don't own anything.
// Controls inside Frame1 and Frame2 are children of those frames, so their positions count from
// the frame's corner.
void Form1::CreateControls() {
  form.setWindowTitle(QStringLiteral("Virelo"));
  form.SetClient(kClientWidth, kClientHeight, ToQColor(kWindowBackground), LineTable());
  QMenu* mnu_File = form.menuBar()->addMenu(QStringLiteral("文件"));
  mnu_Close = new toolkit::MenuItem(dispatcher, QStringLiteral("关闭"), mnu_File);
  mnu_File->addAction(mnu_Close);

  QWidget* client = form.Client();
  Label3 = new toolkit::Label(dispatcher, drag, client);
  Command2 = new toolkit::CommandButton(dispatcher, client);
  Command1 = new toolkit::CommandButton(dispatcher, client);
  Frame1 = new QGroupBox(client);
  Label4_0 = new toolkit::Label(dispatcher, drag, Frame1);
  ComDevies = new toolkit::DropDownList(dispatcher, Frame1);
  Label4_1 = new toolkit::Label(dispatcher, drag, Frame1);
  ComSounds = new toolkit::DropDownList(dispatcher, Frame1);
  Frame2 = new QGroupBox(client);
  Label7 = new toolkit::Label(dispatcher, drag, Frame2);
  HScroll1 = new toolkit::HScrollBar(dispatcher, Frame2);
  Label2 = new toolkit::Label(dispatcher, drag, Frame2);
  Label5 = new toolkit::Label(dispatcher, drag, Frame2);
  HScroll2 = new toolkit::HScrollBar(dispatcher, Frame2);
  Label1 = new toolkit::Label(dispatcher, drag, client);
  Picture1 = new toolkit::KeyRectangles(dispatcher, drag, client, KeyTable(), KeyStacking(),
                                        KeyUnderPoint);

  // No Change handler is connected yet, so setting up the bars can't reach HScroll1_Change or
  // HScroll2_Change.
  HScroll1->setRange(0, 63);
  HScroll2->setRange(0, 127);
  for (auto* bar : {HScroll1, HScroll2}) {
    bar->setSingleStep(1);
    bar->setPageStep(1);
  }
  Timer1.SetInterval(100);
  Timer2.SetInterval(150);
}

void Form1::ApplyLayout() {
  // The keys must match the names used by Controls() and StackingFromBottom(), since at() throws
  // for a name that is absent. "Form1" stands for the client area, not the outer window.
  const std::map<std::string_view, QWidget*> byName{
      {"Form1", form.Client()}, {"Label3", Label3},      {"Command2", Command2},
      {"Command1", Command1},   {"Frame1", Frame1},      {"Label4(0)", Label4_0},
      {"ComDevies", ComDevies}, {"Label4(1)", Label4_1}, {"ComSounds", ComSounds},
      {"Frame2", Frame2},       {"Label7", Label7},      {"HScroll1", HScroll1},
      {"Label2", Label2},       {"Label5", Label5},      {"HScroll2", HScroll2},
      {"Label1", Label1},       {"Picture1", Picture1}};
  for (const ControlLayout& control : Controls()) {
    QWidget* widget = byName.at(control.name);
    widget->setGeometry(
        toolkit::ToPixels(control.left, control.top, control.width, control.height));
    ApplyLook(*widget, control);
  }
  // raise() lifts a widget above its siblings, so going from the bottom up leaves the last name on
  // top.
  for (const std::string_view name : StackingFromBottom()) byName.at(name)->raise();
  // Tab order: the keys take no focus; then as the window was laid out.
  Picture1->setFocusPolicy(Qt::NoFocus);
  // Each call puts its second widget right after its first, so the chain has to be built from
  // front to back.
  QWidget::setTabOrder(Command1, HScroll1);
  QWidget::setTabOrder(HScroll1, ComSounds);
  QWidget::setTabOrder(ComSounds, ComDevies);
  QWidget::setTabOrder(ComDevies, Command2);
  QWidget::setTabOrder(Command2, HScroll2);
}

void Form1::ConnectHandlers() {
  form.Load = [this] { Form_Load(); };
  form.Unload = [this] { Form_Unload(); };
  ComDevies->Click = [this] { ComDevies_Click(); };
  ComSounds->Click = [this] { ComSounds_Click(); };
  // The button and the menu item both close the form instead of calling Form_Unload themselves.
  Command1->Click = [this] { form.close(); };
  mnu_Close->Click = [this] { form.close(); };
  Command2->Click = [this] { Command2_Click(); };
  HScroll1->Change = [this] { HScroll1_Change(); };
  HScroll2->Change = [this] { HScroll2_Change(); };
  Picture1->DragOver = [this](int16_t index, float x, float y, auto dragState) {
    Picture1_DragOver(index, x, y, dragState);
  };
  Label1->MouseMove = [this](int16_t button, int16_t shift, float x, float y) {
    Label1_MouseMove(button, shift, x, y);
  };
  Timer1.Tick = [this] { Timer1_Timer(); };
  Timer2.Tick = [this] { Timer2_Timer(); };
  // Enabled last, once Tick is set. Timer2 is left disabled here.
  Timer1.SetEnabled(true);
}

void Form1::Show() { form.ShowAfterLoad(); }

}  // namespace window
