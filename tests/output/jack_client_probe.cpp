// jack_client_probe: joins the JACK server named by the environment as a client, if one runs,
// and leaves it. The status is 0 where it joined, 1 where no server let it; a signal ends it
// where libjack crashes, as on a broken database of its own.
#include <jack/jack.h>

int main() {
  jack_set_error_function([](const char* /*message*/) {});
  jack_status_t status{};
  jack_client_t* client = jack_client_open("virelo-probe", JackNoStartServer, &status);
  if (client == nullptr) return 1;
  jack_client_close(client);
  return 0;
}
