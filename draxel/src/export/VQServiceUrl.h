#pragma once
// Which service addresses the uploaders and the sign-in may talk to. Part of
// the network module.

#include <QUrl>

// True for https, and for http to a loopback address (the tests' services).
bool isSecureServiceUrl(const QUrl &url);
