#pragma once

// The one reduce-motion switch. Off by default; while on, page transitions show their new
// content at once and hover highlights appear without fading. The application follows the
// desktop's setting through the desktop portal; tests set the switch directly.

class QDBusConnection;

namespace pelorin::ReduceMotion {

bool enabled();
void setEnabled(bool reduced);

// Reads the desktop's wish through the portal's Settings interface on `bus` and follows its
// changes: "org.freedesktop.appearance" "reduced-motion" where the portal offers it, else GNOME's
// "org.gnome.desktop.interface" "enable-animations". Asynchronous; without a portal (or with
// neither setting) the switch keeps its value. Call once, on the GUI thread, after the
// application object exists.
void followDesktop(const QDBusConnection& bus);

} // namespace pelorin::ReduceMotion
