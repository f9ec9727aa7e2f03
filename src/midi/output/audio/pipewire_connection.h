#pragma once

#include <pipewire/extensions/metadata.h>
#include <pipewire/pipewire.h>

#include <memory>

namespace midi::output {

// What the graph runs at, as the daemon's "settings" metadata says; 0 where it says nothing.
struct GraphSettings {
  int clockRate = 0;
  int forceRate = 0;  // 0 unless forced
  int minQuantum = 0;
  int maxQuantum = 0;
  int forceQuantum = 0;

  // The rate the graph runs at.
  [[nodiscard]] int Rate() const { return forceRate > 0 ? forceRate : clockRate; }
  // The period a node that asks for `frames` gets: the graph never runs below its floor
  // (a virtual machine's is 1024) nor off a forced quantum.
  [[nodiscard]] int QuantumFor(int frames) const;
};

// One connection to a PipeWire daemon on a thread loop: it reads the graph's settings and
// says when the daemon has answered and when it has gone. Made, used and destroyed on the
// loop's thread or under its lock; the listener is called there too.
class PipeWireConnection {
 public:
  class Listener {
   public:
    // The daemon has answered, with the graph's settings.
    virtual void Answered(const GraphSettings& settings) = 0;
    // The daemon has gone or broke the connection: this connection is of no more use. Called
    // from inside the connection's own event, so the listener destroys it only later.
    virtual void Lost() = 0;

   protected:
    ~Listener() = default;
  };

  // Null when no daemon takes the connection (no socket, or nobody listening on it). A
  // daemon that takes it but hangs simply answers later.
  static std::unique_ptr<PipeWireConnection> Open(pw_context* context, Listener& listener);
  ~PipeWireConnection();
  PipeWireConnection(const PipeWireConnection&) = delete;
  PipeWireConnection& operator=(const PipeWireConnection&) = delete;

  [[nodiscard]] pw_core* Core() const { return core_; }

 private:
  PipeWireConnection(pw_core* core, Listener& listener);
  void Done(uint32_t id, int seq);
  void Error(uint32_t id);
  void Global(uint32_t id, const char* type, const spa_dict* props);
  void Property(uint32_t subject, const char* key, const char* value);

  pw_core* core_;
  Listener& listener_;
  pw_registry* registry_ = nullptr;
  pw_metadata* settingsMetadata_ = nullptr;
  spa_hook coreHook_{};
  spa_hook registryHook_{};
  spa_hook metadataHook_{};
  int pendingSync_ = 0;
  bool settingsAsked_ = false;
  bool lost_ = false;
  GraphSettings settings_;
};

}  // namespace midi::output
