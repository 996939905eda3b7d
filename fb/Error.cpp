/*
 * Builds the layer's exception: the message is kept as a QString and also handed UTF-8 encoded to
 * std::runtime_error, so what() and message() say the same. withPrefix copies every code, the
 * SQLCODE and the SQLSTATE, and changes only the text.
 */
#include "fb/Error.h"

#include <algorithm>
#include <utility>

namespace fb {

Error::Error(const QString& message)
    : std::runtime_error(message.toStdString())
    , m_message(message)
{
}

Error::Error(const QString& message, std::vector<long> gdsCodes, int sqlCode, QString sqlState)
    : std::runtime_error(message.toStdString())
    , m_message(message)
    , m_gdsCodes(std::move(gdsCodes))
    , m_sqlCode(sqlCode)
    , m_sqlState(std::move(sqlState))
{
}

Error Error::withPrefix(const QString& prefix) const
{
    return Error(prefix + QLatin1Char('\n') + m_message, m_gdsCodes, m_sqlCode, m_sqlState);
}

bool Error::hasCode(long code) const
{
    return std::find(m_gdsCodes.begin(), m_gdsCodes.end(), code) != m_gdsCodes.end();
}

} // namespace fb
