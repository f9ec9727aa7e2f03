// The recorder's own bias: plays clicks whose playing time is known from the playback
// stream's latency and prints, for each, when the recorder says it was played minus when it
// was played ("bias_ms"). The table takes the median off every onset.
//
//   calibrate_recorder [CLICKS] [SOURCE]
#include <cstdio>
#include <iostream>
#include <string>

#include "click_player.h"
#include "clock.h"
#include "monitor_recorder.h"

int main(int argc, char** argv) {
  const int clicks = argc > 1 ? std::stoi(argv[1]) : 30;
  const std::string source = argc > 2 ? argv[2] : "@DEFAULT_MONITOR@";
  try {
    MonitorRecorder recorder(source);
    ClickPlayer player;
    SleepMs(1000);  // both streams have their timing by then
    for (int i = 0; i < clicks; ++i) {
      recorder.WaitQuiet(0.001f, 100, 5000);
      const double played = player.Click();
      const auto heard = recorder.OnsetAfter(played - 50, 0.1f, 1050);
      if (heard) std::printf("bias_ms %.3f\n", *heard - played);
      SleepMs(50 + 7 * (i % 5));  // not in step with the sink's blocks
    }
  } catch (const std::exception& error) {
    std::cerr << "calibrate_recorder: " << error.what() << '\n';
    return 1;
  }
  return 0;
}
