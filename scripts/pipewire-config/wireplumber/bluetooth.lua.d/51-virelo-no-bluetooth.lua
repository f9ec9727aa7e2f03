-- A private PipeWire has no Bluetooth to look after. WirePlumber 0.4 would otherwise ask
-- systemd-logind about the user's seat for it, and where no logind runs (a container, a
-- fresh root) it gives up and exits.
bluez_monitor.enabled = false
