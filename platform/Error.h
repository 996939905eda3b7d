#pragma once

#include <QString>

#include <stdexcept>

namespace platform {

/// An error whose message is a complete Russian sentence, ready for the
/// error box. Specific errors derive from it.
class Error : public std::runtime_error {
public:
    explicit Error(const QString& message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {
    }
    QString message() const { return m_message; }

private:
    QString m_message;
};

/// A file that could not be read or written; the message names the file.
class FileError : public Error {
public:
    using Error::Error;
};

} // namespace platform
