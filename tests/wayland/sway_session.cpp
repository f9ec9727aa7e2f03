/*
 * Runs a headless sway as a child process and lets a test query, command and photograph it. Start
 * comes first: it writes the configuration, launches the compositor and waits for both of its
 * sockets, and the other calls depend on the paths it stores. Window lists and commands go through
 * Ask, which opens a new IPC connection for each request, so no connection outlives a call.
 * Pictures come from grim, run as a separate client on the Wayland socket. Sockets, logs and pixel
 * files all lie in the session's scratch folder.
 */
#include "sway_session.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <array>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/server_process.h"

namespace wayland_lane {
namespace {

using Clock = std::chrono::steady_clock;
// The message at the end of Start spells out this number, so change both together.
constexpr auto kStartTimeout = std::chrono::seconds(15);
constexpr auto kPollInterval = std::chrono::milliseconds(20);
constexpr const char* kSway = "/usr/bin/sway";
constexpr const char* kGrim = "/usr/bin/grim";
// The setpriv arguments in Start repeat this id as text and must match it.
constexpr uid_t kNobody = 65534;  // nobody and nogroup, on every Debian
constexpr uint32_t kRunCommand = 0;
constexpr uint32_t kGetTree = 4;
// Each IPC message, in either direction, starts with these six bytes without a NUL, followed by
// the body's length and the message type as two 32-bit numbers in the machine's byte order.
constexpr std::string_view kMagic = "i3-ipc";

// No input device but those the test adds, no Xwayland, no key bindings; the one output
// at a fixed place and size, so that the layout's pixels are the output's.
constexpr const char* kConfig =
    "xwayland disable\n"
    "output HEADLESS-1 resolution 1280x720 position 0 0\n"
    "focus_follows_mouse no\n";

// A file that cannot be opened gives an empty string, so Fail can quote a log that does not exist
// yet.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The socket check is needed because libwayland puts a lock file with the same prefix beside the
// socket. A folder that cannot be opened gives an empty iteration and so no result.
std::optional<std::filesystem::path> WaylandSocket(const std::filesystem::path& folder) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("wayland-") && entry.is_socket()) return entry.path();
  }
  return std::nullopt;
}

// A write may take only part of the data, so the loop goes on from where the last one stopped.
// Size 0 succeeds without a call, as for the empty payload of a tree request.
bool WriteAll(int fd, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t written = write(fd, bytes, size);
    if (written <= 0) return false;
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

// A stream socket may deliver a reply in pieces. A read of 0 means the other end closed before the
// full size came, which counts as failure.
bool ReadAll(int fd, void* data, std::size_t size) {
  auto* bytes = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t got = read(fd, bytes, size);
    if (got <= 0) return false;
    bytes += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

// A missing member reads as 0, so an absent rectangle comes out empty.
QRect RectOf(const QJsonObject& object) {
  return {object["x"].toInt(), object["y"].toInt(), object["width"].toInt(),
          object["height"].toInt()};
}

// Walks the tree depth first and adds each node that belongs to the process. Nodes without a pid
// read as -1 and match no real process, but their children are still searched.
void CollectViews(const QJsonObject& node, pid_t pid, std::vector<SwaySession::View>& views) {
  if (node["pid"].toInt(-1) == pid) {
    // The window_rect is relative to the node's own rect, so it is shifted by that corner to get
    // layout coordinates.
    const QRect outer = RectOf(node["rect"].toObject());
    const QRect inner = RectOf(node["window_rect"].toObject()).translated(outer.topLeft());
    const QRect title = RectOf(node["deco_rect"].toObject());
    // The surface keeps its own size; in a larger space, sway centres it there.
    QRect surface = RectOf(node["geometry"].toObject());
    // Only the size of geometry is used. A 400x300 surface in an inner area of 600x500 at (100,
    // 50) lands at (200, 150).
    surface.moveCenter(inner.center());
    views.push_back({node["id"].toVariant().toLongLong(), node["app_id"].toString().toStdString(),
                     node["name"].toString().toStdString(), surface,
                     title.isEmpty() ? outer : outer.united(title),
                     node["type"].toString() == "floating_con"});
  }
  // Floating windows hang in a list of their own, so both lists must be walked, tiled ones first.
  for (const char* children : {"nodes", "floating_nodes"}) {
    for (const QJsonValue child : node[children].toArray()) {
      CollectViews(child.toObject(), pid, views);
    }
  }
}

}  // namespace

SwaySession::SwaySession() = default;

// The destructor's body runs before the members are destroyed, so sway is stopped while folder_
// still exists.
SwaySession::~SwaySession() { testing_support::StopServer(pid_); }

// Returns false in every case, so that Start can record the reason and leave in one statement.
bool SwaySession::Fail(const std::string& what) {
  failure_ = what + "; sway said: " + ReadFile(folder_.Path() / "sway.log");
  return false;
}

bool SwaySession::Start() {
  const std::filesystem::path run = folder_.Path() / "run";
  std::filesystem::create_directory(run);
  // The XDG specification wants the runtime folder open to its owner alone, whatever the umask
  // gave it.
  std::filesystem::permissions(run, std::filesystem::perms::owner_all);
  const std::filesystem::path config = folder_.Write("config", kConfig);
  // This path is chosen here and passed in SWAYSOCK, so Ask knows it beforehand; the Wayland
  // socket is named by sway and has to be searched for.
  ipc_ = run / "ipc.sock";
  std::vector<std::string> arguments{kSway, "-c", config.string()};
  if (getuid() == 0) {
    for (const auto& path : {folder_.Path(), run, config}) {
      if (chown(path.c_str(), kNobody, kNobody) != 0)
        return Fail("cannot give nobody " + path.string());
    }
    // The death signal is set again after the change of user, which clears it.
    arguments.insert(arguments.begin(), {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                         "--clear-groups", "--pdeathsig", "KILL"});
  }
  // A list given here replaces the test's own environment, so a desktop session's display or sway
  // socket cannot leak in.
  pid_ = testing_support::StartServer(
      arguments, folder_.Path() / "sway.log",
      {"PATH=/usr/bin:/bin", "HOME=" + folder_.Path().string(), "XDG_RUNTIME_DIR=" + run.string(),
       "SWAYSOCK=" + ipc_.string(), "WLR_BACKENDS=headless", "WLR_RENDERER=pixman",
       "WLR_LIBINPUT_NO_DEVICES=1"});
  if (pid_ < 0) return Fail("cannot start sway");
  const auto deadline = Clock::now() + kStartTimeout;
  while (Clock::now() < deadline) {
    // This waitpid also reaps the process. Its id may then be reused, so pid_ is reset to keep the
    // destructor from signalling a stranger.
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      return Fail("sway ended at start");
    }
    // The socket file alone is not enough: sway must also answer a tree request before the session
    // counts as started.
    if (const auto socket = WaylandSocket(run); socket && Ask(kGetTree, "")) {
      socket_ = *socket;
      return true;
    }
    std::this_thread::sleep_for(kPollInterval);
  }
  return Fail("sway did not answer within 15 s");
}

// Gives no value when the connection, the sending or the reading fails. A body that is not JSON
// gives a null document instead, which callers see as an empty object or array.
std::optional<QJsonDocument> SwaySession::Ask(uint32_t type, const std::string& payload) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The address is zeroed and one byte is left out of the copy, so the path stays NUL-terminated.
  // It has to fit in the remaining bytes.
  std::strncpy(address.sun_path, ipc_.c_str(), sizeof(address.sun_path) - 1);
  std::optional<QJsonDocument> answer;
  // Used twice: it carries the request's length and type, then is overwritten by the reply's,
  // whose first number sizes the body.
  std::array<uint32_t, 2> header{static_cast<uint32_t>(payload.size()), type};
  std::array<char, kMagic.size()> magic{};
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
      WriteAll(fd, kMagic.data(), kMagic.size()) && WriteAll(fd, header.data(), sizeof(header)) &&
      WriteAll(fd, payload.data(), payload.size()) && ReadAll(fd, magic.data(), magic.size()) &&
      ReadAll(fd, header.data(), sizeof(header))) {
    QByteArray body(static_cast<qsizetype>(header[0]), '\0');
    if (ReadAll(fd, body.data(), header[0])) answer = QJsonDocument::fromJson(body);
  }
  close(fd);
  return answer;
}

// An unanswered request gives the same empty list as a process without windows.
std::vector<SwaySession::View> SwaySession::ViewsOf(pid_t pid) {
  std::vector<View> views;
  if (const auto tree = Ask(kGetTree, "")) CollectViews(tree->object(), pid, views);
  return views;
}

// sway answers with one result for each command in the string. Only the first is looked at, so
// pass a single command per call.
bool SwaySession::Command(const std::string& command) {
  const auto answer = Ask(kRunCommand, command);
  return answer && answer->array().size() > 0 && answer->array()[0].toObject()["success"].toBool();
}

// The part becomes one argument in grim's form: x 10, y 20, width 300 and height 200 give "10,20
// 300x200". The call blocks until grim exits, so the file is complete when it returns true.
bool SwaySession::Grim(const std::vector<std::string>& options, QRect part,
                       const std::filesystem::path& out) {
  std::vector<std::string> arguments{kGrim};
  arguments.insert(arguments.end(), options.begin(), options.end());
  arguments.insert(arguments.end(),
                   {"-g",
                    std::to_string(part.x()) + "," + std::to_string(part.y()) + " " +
                        std::to_string(part.width()) + "x" + std::to_string(part.height()),
                    out.string()});
  const pid_t grim =
      testing_support::StartServer(arguments, folder_.Path() / "grim.log",
                                   {"PATH=/usr/bin:/bin", "WAYLAND_DISPLAY=" + socket_.string()});
  int status = 0;
  return grim > 0 && waitpid(grim, &status, 0) == grim && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

bool SwaySession::Screenshot(const std::filesystem::path& png, QRect part) {
  return Grim({}, part, png);
}

// Each call overwrites the same file, and the pixels are read back before returning.
std::string SwaySession::Pixels(QRect part) {
  const std::filesystem::path ppm = folder_.Path() / "pixels.ppm";
  return Grim({"-t", "ppm"}, part, ppm) ? ReadFile(ppm) : "";
}

}  // namespace wayland_lane
