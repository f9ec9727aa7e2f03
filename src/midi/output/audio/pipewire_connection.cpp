/*
 * Connects to the PipeWire daemon and collects its graph settings through a chain of events. The
 * constructor hooks the core and the registry, then sends a sync. Global binds the settings
 * metadata if it is announced before the reply, Done then sends a second sync, and Property fills
 * settings_ until that reply lets Done call Answered. Without such metadata the first reply is
 * enough and the settings stay 0. An error on the core ends in Lost instead.
 */
#include "midi/output/audio/pipewire_connection.h"

#include <algorithm>
#include <charconv>
#include <string_view>

namespace midi::output {
namespace {

constexpr std::string_view kSettingsName = "settings";

// Zero stands for "not said", so a null value gives 0, and so does text that is no number or
// overflows an int, because from_chars then leaves the result untouched. Parsing stops at the
// first character that is no digit.
int Number(const char* value) {
  int number = 0;
  if (value == nullptr) return 0;
  const std::string_view text(value);
  std::from_chars(text.data(), text.data() + text.size(), number);
  return number;
}

}  // namespace

int GraphSettings::QuantumFor(int frames) const {
  // A forced quantum wins over both limits and the request. Otherwise the request is raised to the
  // minimum, then capped: 128 frames with limits of 1024 and 8192 give 1024. A maximum of 0 means
  // no cap.
  if (forceQuantum > 0) return forceQuantum;
  const int floor = std::max(minQuantum, frames);
  return maxQuantum > 0 ? std::min(floor, maxQuantum) : floor;
}

std::unique_ptr<PipeWireConnection> PipeWireConnection::Open(pw_context* context,
                                                             Listener& listener) {
  pw_core* core = pw_context_connect(context, nullptr, 0);
  if (core == nullptr) return nullptr;
  return std::unique_ptr<PipeWireConnection>(new PipeWireConnection(core, listener));
}

PipeWireConnection::PipeWireConnection(pw_core* core, Listener& listener)
    : core_(core), listener_(listener) {
  // PipeWire's event tables grow from release to release: only what is used is named.
  static const pw_core_events kCoreEvents = [] {
    // The table is static because a hook keeps a pointer to it, not a copy. Callbacks left null
    // are skipped.
    pw_core_events events{};
    events.version = PW_VERSION_CORE_EVENTS;
    events.done = [](void* data, uint32_t id, int seq) {
      static_cast<PipeWireConnection*>(data)->Done(id, seq);
    };
    events.error = [](void* data, uint32_t id, int /*seq*/, int /*res*/, const char* /*text*/) {
      static_cast<PipeWireConnection*>(data)->Error(id);
    };
    return events;
  }();
  static const pw_registry_events kRegistryEvents = [] {
    pw_registry_events events{};
    events.version = PW_VERSION_REGISTRY_EVENTS;
    events.global = [](void* data, uint32_t id, uint32_t /*permissions*/, const char* type,
                       uint32_t /*version*/, const spa_dict* props) {
      static_cast<PipeWireConnection*>(data)->Global(id, type, props);
    };
    return events;
  }();
  pw_core_add_listener(core_, &coreHook_, &kCoreEvents, this);
  registry_ = pw_core_get_registry(core_, PW_VERSION_REGISTRY, 0);
  pw_registry_add_listener(registry_, &registryHook_, &kRegistryEvents, this);
  // Every global the daemon has comes before the answer to this.
  pendingSync_ = pw_core_sync(core_, PW_ID_CORE, 0);
}

// Each hook is removed before its proxy goes, so no event reaches this object during teardown. The
// core comes last, since disconnecting it destroys the proxies that still belong to it.
PipeWireConnection::~PipeWireConnection() {
  if (settingsMetadata_ != nullptr) {
    spa_hook_remove(&metadataHook_);
    pw_proxy_destroy(reinterpret_cast<pw_proxy*>(settingsMetadata_));
  }
  spa_hook_remove(&registryHook_);
  pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry_));
  spa_hook_remove(&coreHook_);
  pw_core_disconnect(core_);
}

void PipeWireConnection::Done(uint32_t id, int seq) {
  // The core is shared through Core(), so replies to syncs sent by others can arrive here too;
  // only the awaited number counts.
  if (id != PW_ID_CORE || seq != pendingSync_) return;
  if (settingsMetadata_ != nullptr && !settingsAsked_) {
    // The bound settings send their values before the answer to this.
    settingsAsked_ = true;
    pendingSync_ = pw_core_sync(core_, PW_ID_CORE, 0);
    return;
  }
  listener_.Answered(settings_);
}

void PipeWireConnection::Error(uint32_t id) {
  // An error on the core itself is the connection's end: the daemon has gone (EPIPE) or
  // refuses this client. Errors on single objects are for their owners.
  if (id != PW_ID_CORE || lost_) return;
  // Set before the call, so the listener hears of the loss at most once per connection.
  lost_ = true;
  listener_.Lost();
}

void PipeWireConnection::Global(uint32_t id, const char* type, const spa_dict* props) {
  if (settingsMetadata_ != nullptr || std::string_view(type) != PW_TYPE_INTERFACE_Metadata) return;
  const char* name = props == nullptr ? nullptr : spa_dict_lookup(props, PW_KEY_METADATA_NAME);
  if (name == nullptr || name != kSettingsName) return;
  static constexpr pw_metadata_events kMetadataEvents = {
      .version = PW_VERSION_METADATA_EVENTS,
      .property =
          [](void* data, uint32_t subject, const char* key, const char* /*type*/,
             const char* value) {
            static_cast<PipeWireConnection*>(data)->Property(subject, key, value);
            return 0;
          },
  };
  settingsMetadata_ = static_cast<pw_metadata*>(
      pw_registry_bind(registry_, id, PW_TYPE_INTERFACE_Metadata, PW_VERSION_METADATA, 0));
  // With settingsMetadata_ still null, Done skips the second sync and answers with zeros.
  if (settingsMetadata_ == nullptr) return;
  pw_metadata_add_listener(settingsMetadata_, &metadataHook_, &kMetadataEvents, this);
}

void PipeWireConnection::Property(uint32_t subject, const char* key, const char* value) {
  // Settings that hold for the whole graph are stored under the core's id; other subjects are
  // ignored.
  if (subject != PW_ID_CORE || key == nullptr) return;
  const std::string_view name(key);
  if (name == "clock.rate") settings_.clockRate = Number(value);
  if (name == "clock.force-rate") settings_.forceRate = Number(value);
  if (name == "clock.min-quantum") settings_.minQuantum = Number(value);
  if (name == "clock.max-quantum") settings_.maxQuantum = Number(value);
  if (name == "clock.force-quantum") settings_.forceQuantum = Number(value);
}

}  // namespace midi::output
