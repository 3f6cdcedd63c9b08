#include "viewer/VQDisplayProfile.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>

namespace VQDisplayProfile {

QByteArray rootWindowProfile() {
  auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
  if (!connection) return {};
  const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  if (!screen) return {};
  static const char name[] = "_ICC_PROFILE";
  xcb_intern_atom_reply_t *atom =
      xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, sizeof(name) - 1, name), nullptr);
  if (!atom) return {};
  const xcb_atom_t profileAtom = atom->atom;
  std::free(atom);
  if (profileAtom == XCB_ATOM_NONE) return {};
  // Profiles are small; 16 MB (in 32-bit units) bounds what a property may claim.
  xcb_get_property_reply_t *reply = xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, screen->root, profileAtom, XCB_GET_PROPERTY_TYPE_ANY, 0, 4u << 20),
      nullptr);
  if (!reply) return {};
  QByteArray bytes;
  if (reply->format == 8)
    bytes = QByteArray(static_cast<const char *>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
  std::free(reply);
  return bytes;
}

} // namespace VQDisplayProfile
