// Input latency inside the program: from a real mouse-move event handed to the keyboard
// widget to the output layer's send call, over a long sweep across the keys.
//
//   build/.../bench/window/input_latency_bench [moves]
#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <cstdio>
#include <cstdlib>

#include "bench_window.h"
#include "toolkit/qt_key_state.h"
#include "toolkit/twips.h"
#include "window/form1.h"
#include "window/key_geometry.h"

namespace {

QPoint KeyCentre(const window::Form1& form, int key) {
  const window::KeyRect rect = window::KeyGeometry(key);
  const QPoint client(toolkit::ToPixels(rect.left + rect.width / 2),
                      toolkit::ToPixels(rect.top + rect.height * 7 / 8));
  return form.Picture1->mapFrom(form.form.Client(), client);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const int moves = bench::ArgumentOr(argc, argv, 20000);

  bench::TimingOutputLayer layer(2 * static_cast<std::size_t>(moves) + 16);
  bench::SilentBox box;
  bench::NoEnd process;
  toolkit::QtKeyState keys;
  const bench::DataFolder data("End\r\n");
  window::Form1 form({layer, box, keys, process, data.Path(), toolkit::Timer::Clock::Manual});
  form.Show();
  if (!QTest::qWaitForWindowExposed(&form.form)) return 1;

  std::vector<double> latencies;
  latencies.reserve(static_cast<std::size_t>(moves));
  QTest::mousePress(form.Picture1, Qt::LeftButton, {}, KeyCentre(form, 0));
  for (int i = 0; i < moves; ++i) {
    // Up and down the white keys, so every move enters a new key.
    const int step = i % 74;
    const int white = step < 37 ? step + 1 : 73 - step;
    const int key = white / 7 * 12 + std::array{0, 2, 4, 5, 7, 9, 11}[white % 7];
    const QPointF at = KeyCentre(form, key);
    QMouseEvent move(QEvent::MouseMove, at, form.Picture1->mapToGlobal(at), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    const std::size_t before = layer.sends.size();
    const auto start = bench::Clock::now();
    QApplication::sendEvent(form.Picture1, &move);
    if (layer.sends.size() == before) continue;
    // The note-on is the second message of the pair: the key has sounded then.
    const auto sounded = layer.sends.back().at;
    latencies.push_back(std::chrono::duration<double, std::micro>(sounded - start).count());
  }
  const bench::Summary summary = bench::Summarise(latencies);
  std::printf("input latency, mouse move to note-on send, %zu sounding moves:\n", latencies.size());
  std::printf("  median %.2f us   p99 %.2f us   mean %.2f us\n", summary.median, summary.p99,
              summary.mean);
  return 0;
}
