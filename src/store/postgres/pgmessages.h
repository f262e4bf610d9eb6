// What is said about a server address and a server that does not serve: the address with any
// password masked, and libpq's reasons told in Chinese, its own text only as details.
#pragma once

#include <QString>

// The address as messages show it: every password it may hold masked, whether libpq can read
// the address or not: the one after the user name (up to the last "@"), and the value of every
// parameter whose name, percent-decoded, is "password".
QString ShownServerAddress(const QString& uri);

// text (a message, or a reason libpq gave about uri) with every password uri may hold masked:
// the address itself shown as ShownServerAddress shows it, then each password it may hold,
// as written and percent-decoded, wherever it still appears.
QString MaskServerSecrets(const QString& text, const QString& uri);

// The message for an address libpq cannot read; reason is libpq's, kept (masked) as details.
QString UnreadableAddressMessage(const QString& uri, const QString& reason);

// How a failed connection attempt was answered.
enum class ServerAnswer {
    None,     // nothing answered (no such host, timeout, nothing listens)
    Rejected, // the server answers but accepts no connection now (starting, shutting down)
    Refused,  // the server answered and did not let this login in
    BadAddress,
};

// The message for a connection to uri that did not open: what happened and what to do, in
// Chinese, told from libpq's reason (English, or its Chinese translation) and the answer;
// libpq's text, masked, only as details.
QString ServerOpenFailureMessage(const QString& uri, ServerAnswer answer, const QString& reason);

// The details part that ends a message: technical text, masked for uri, after a blank line.
QString DetailsPart(const QString& technical, const QString& uri = QString());
