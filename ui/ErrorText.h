#pragma once

#include <QString>

#include <exception>

namespace app::messages {

/// The operator's text of an error escaping a command: the server's message
/// for database errors, the sentence of file and settings errors. Kept apart
/// from the boxes so that whatever shows an error needs no database header.
QString errorText(const std::exception_ptr& error);

} // namespace app::messages
