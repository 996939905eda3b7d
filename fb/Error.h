#pragma once

#include <QString>

#include <stdexcept>
#include <vector>

namespace fb {

/// The one exception of the database layer. Raised for every failure the
/// server or the client library reports (with the status vector's codes) and
/// for misuse of the layer itself (unknown parameter name, statement run in
/// an inactive transaction, bad script), where the codes are 0.
///
/// `what()` is UTF-8 and equals `message()`; the message is the server's text
/// decoded from 1251, one line per status vector entry, as the error box shows it.
class Error : public std::runtime_error {
public:
    /// A failure of the layer itself: no server codes.
    explicit Error(const QString& message);

    /// A failure with the codes of a status vector.
    Error(const QString& message, std::vector<long> gdsCodes, int sqlCode, QString sqlState);

    /// The same failure with `prefix` and a line break put before the message
    /// (the script runner names the failing statement this way).
    Error withPrefix(const QString& prefix) const;

    /// The server's message text, decoded from 1251.
    const QString& message() const { return m_message; }

    /// The first gds code of the status vector (for example isc_unique_key_violation
    /// or isc_lock_conflict from `iberror.h`); 0 when the layer raised the error.
    long errorCode() const { return m_gdsCodes.empty() ? 0 : m_gdsCodes.front(); }

    /// Every gds code of the status vector in order (a constraint violation
    /// carries the generic code first and the specific one after it).
    const std::vector<long>& gdsCodes() const { return m_gdsCodes; }

    /// True when `code` is anywhere in the status vector.
    bool hasCode(long code) const;

    /// The legacy SQLCODE (for example -803 for a duplicate key); 0 when unknown.
    int sqlCode() const { return m_sqlCode; }

    /// The five-character SQLSTATE (for example "23000"); empty when unknown.
    const QString& sqlState() const { return m_sqlState; }

private:
    QString m_message;
    std::vector<long> m_gdsCodes;
    int m_sqlCode = 0;
    QString m_sqlState;
};

} // namespace fb
