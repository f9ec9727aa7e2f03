#pragma once

#include <sys/types.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QRect>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/scratch_folder.h"

namespace wayland_lane {

// A headless sway of the test's own, on one output of kWidth × kHeight with no input devices
// but those the test adds. sway refuses to run as root: as root the test runs it as the
// user nobody, in a folder that user owns. The compositor stops with the session, by the
// process id the session got when it started it.
class SwaySession {
 public:
  static constexpr int kWidth = 1280;
  static constexpr int kHeight = 720;

  struct View {
    long id;
    std::string appId;
    std::string title;
    QRect content;  // the client's surface in the layout, inside the compositor's border
    QRect frame;    // with the border and the title bar
    bool floating;
  };

  SwaySession();
  ~SwaySession();
  SwaySession(const SwaySession&) = delete;
  SwaySession& operator=(const SwaySession&) = delete;

  // Starts sway and waits, bounded, until its Wayland and IPC sockets answer. false: see
  // Failure().
  bool Start();
  [[nodiscard]] const std::string& Failure() const { return failure_; }
  // The path of the Wayland socket, for WAYLAND_DISPLAY.
  [[nodiscard]] const std::filesystem::path& Socket() const { return socket_; }

  // The toplevel windows of process `pid`, in the order the compositor shows them.
  [[nodiscard]] std::vector<View> ViewsOf(pid_t pid);
  // Runs a sway command (as swaymsg does); true when sway carried it out.
  bool Command(const std::string& command);
  // Takes a picture of a part of the layout with grim; true when the file was written.
  bool Screenshot(const std::filesystem::path& png, QRect part);
  // The pixels of a part of the layout, as a PPM file holds them; empty when grim failed.
  std::string Pixels(QRect part);

 private:
  std::optional<QJsonDocument> Ask(uint32_t type, const std::string& payload);
  bool Grim(const std::vector<std::string>& options, QRect part, const std::filesystem::path& out);
  bool Fail(const std::string& what);

  testing_support::ScratchFolder folder_;
  std::filesystem::path socket_;
  std::filesystem::path ipc_;
  pid_t pid_ = -1;
  std::string failure_;
};

}  // namespace wayland_lane
