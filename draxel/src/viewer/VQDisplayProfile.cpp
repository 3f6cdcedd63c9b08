/*
 * Reads the colour profile from the first X screen's root window and watches that property for
 * changes. Both halves find the connection through Qt and identify the property by its atom. The
 * watcher sits in Qt's native event stream and only emits a signal; it carries no data, so a
 * receiver calls rootWindowProfile() to get the new bytes.
 */
#include "viewer/VQDisplayProfile.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>

namespace {
// Null before the application object exists and when Qt runs on a platform other than X11.
xcb_connection_t *xConnection() {
  auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

// The profile property's atom; made when asked to, so a watcher can wait for
// a property no one has set yet.
xcb_atom_t profileAtom(xcb_connection_t *connection, bool onlyIfExists) {
  static const char name[] = "_ICC_PROFILE";
  // xcb replies are allocated with malloc and belong to the caller, so they are freed with
  // std::free.
  xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, onlyIfExists ? 1 : 0, sizeof(name) - 1, name), nullptr);
  if (!atom) return XCB_ATOM_NONE;
  const xcb_atom_t value = atom->atom;
  std::free(atom);
  return value;
}
} // namespace

namespace VQDisplayProfile {

QByteArray rootWindowProfile() {
  xcb_connection_t *connection = xConnection();
  if (!connection) return {};
  const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  if (!screen) return {};
  const xcb_atom_t profileAtom = ::profileAtom(connection, true);
  if (profileAtom == XCB_ATOM_NONE) return {};
  // Profiles are small; 16 MB (in 32-bit units) bounds what a property may claim.
  xcb_get_property_reply_t *reply = xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, screen->root, profileAtom, XCB_GET_PROPERTY_TYPE_ANY, 0, 4u << 20),
      nullptr);
  if (!reply) return {};
  QByteArray bytes;
  // ICC data is a byte string; a property stored in 16-bit or 32-bit items is ignored and the
  // result stays empty.
  if (reply->format == 8)
    bytes = QByteArray(static_cast<const char *>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
  std::free(reply);
  return bytes;
}

} // namespace VQDisplayProfile

VQDisplayProfileWatcher::VQDisplayProfileWatcher(uint32_t root, uint32_t atom) : root_(root), atom_(atom) {}

// The outcome of the first call is kept for the run, null included, so the first call has to come
// after the application object is created.
VQDisplayProfileWatcher *VQDisplayProfileWatcher::shared() {
  static VQDisplayProfileWatcher *watcher = [] () -> VQDisplayProfileWatcher * {
    xcb_connection_t *connection = xConnection();
    const xcb_screen_t *screen = connection ? xcb_setup_roots_iterator(xcb_get_setup(connection)).data : nullptr;
    const xcb_atom_t atom = screen ? profileAtom(connection, false) : XCB_ATOM_NONE;
    if (atom == XCB_ATOM_NONE) return nullptr;
    // Property changes of the root window, added to what this connection
    // already hears from it (Qt listens there too).
    uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    if (xcb_get_window_attributes_reply_t *attributes =
            xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, screen->root), nullptr)) {
      // Setting the event mask replaces this client's whole mask on the window. Without merging
      // the old bits, Qt would stop receiving the root events it had asked for.
      mask |= attributes->your_event_mask;
      std::free(attributes);
    }
    xcb_change_window_attributes(connection, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);
    auto *made = new VQDisplayProfileWatcher(screen->root, atom);
    made->setParent(qGuiApp);
    qGuiApp->installNativeEventFilter(made);
    return made;
  }();
  return watcher;
}

bool VQDisplayProfileWatcher::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) {
  if (eventType != "xcb_generic_event_t" || !message) return false;
  const auto *event = static_cast<const xcb_generic_event_t *>(message);
  // The top bit of response_type marks events sent by another client, so it is masked off before
  // comparing.
  if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
  const auto *change = static_cast<const xcb_property_notify_event_t *>(message);
  if (change->window == root_ && change->atom == atom_) emit profileChanged();
  // False lets Qt go on handling the event, whether or not it was the watched property.
  return false;
}
