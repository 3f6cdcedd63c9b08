#pragma once
// One bounded HTTP GET, for the program's small reads from the web (the
// update check, web icons). Runs in the network module.

#include <QByteArray>
#include <QUrl>

struct VQHttpLimits {
  int transferTimeoutMs = 10000; // a transfer that stalls this long fails
  int wholeTimeoutMs = 0;        // the whole exchange, 0 for no limit
  qsizetype maxBytes = 1 << 20;  // a longer body fails
};

// The body of a successful answer (HTTP status 2xx); empty after an error,
// a timeout or a body over the cap, and when the network module cannot be
// loaded. Blocks the caller, running an event loop of its own on its thread.
QByteArray VQHttpGet(const QUrl &url, const VQHttpLimits &limits);

// The module's side.
struct VQHttpService {
  QByteArray (*get)(const QUrl &url, const VQHttpLimits &limits);
};
#define VQ_HTTP_SERVICE_ENTRY "vq_http_service"
