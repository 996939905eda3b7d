#include "fb/Internal.h"

#include "platform/Cp1251.h"

#include <ibase.h>

namespace fb::detail {

Firebird::IMaster* master()
{
    static Firebird::IMaster* const instance = Firebird::fb_get_master_interface();
    return instance;
}

Firebird::IUtil* util()
{
    static Firebird::IUtil* const instance = master()->getUtilInterface();
    return instance;
}

Firebird::IProvider* provider()
{
    // The dispatcher picks the remote provider for "host:path" and the
    // embedded engine for a bare path; kept for the life of the process.
    static Firebird::IProvider* const instance = master()->getDispatcher();
    return instance;
}

Error errorFromStatus(Firebird::IStatus* status)
{
    const ISC_STATUS* vector = status->getErrors();

    std::vector<long> codes;
    for (const ISC_STATUS* p = vector; *p != isc_arg_end;) {
        const ISC_STATUS kind = *p++;
        if (kind == isc_arg_gds)
            codes.push_back(static_cast<long>(*p));
        // A counted string takes two slots (length, pointer); the rest one.
        p += (kind == isc_arg_cstring) ? 2 : 1;
    }

    QString message;
    const ISC_STATUS* cursor = vector;
    char buffer[1024];
    while (fb_interpret(buffer, sizeof buffer, &cursor) > 0) {
        if (!message.isEmpty())
            message += QLatin1Char('\n');
        // Texts the server passes on (exception messages, names) arrive in
        // the connection's character set, WIN1251.
        message += platform::cp1251::decode(QByteArray(buffer));
    }
    if (message.isEmpty())
        message = QStringLiteral("Unknown database error");

    char state[6] = {};
    fb_sqlstate(state, vector);
    return Error(message, std::move(codes), static_cast<int>(isc_sqlcode(vector)),
                 QString::fromLatin1(state));
}

Status::Status()
    : m_status(master()->getStatus())
    , m_wrapper(m_status)
{
}

Status::~Status()
{
    m_status->dispose();
}

void Status::check()
{
    if (failed()) {
        Error error = errorFromStatus(&m_wrapper);
        m_wrapper.init();
        throw error;
    }
}

ParameterBlock::ParameterBlock(unsigned kind)
    : m_builder(util()->getXpbBuilder(&m_status, kind, nullptr, 0))
{
    m_status.check();
}

ParameterBlock::~ParameterBlock()
{
    m_builder->dispose();
}

void ParameterBlock::insertCredentials(const ConnectionParams& params)
{
    // The client library reads the strings of a parameter block in the
    // system's encoding and hands them to the server converted: a password
    // with Cyrillic letters then means to the server what it means to the
    // server's tools (isql-fb, gbak), which get it in the same encoding.
    if (!params.user.isEmpty())
        insertString(isc_dpb_user_name, params.user.toLocal8Bit().constData());
    if (!params.password.isEmpty())
        insertString(isc_dpb_password, params.password.toLocal8Bit().constData());
    if (!params.role.isEmpty())
        insertString(isc_dpb_sql_role_name, params.role.toLocal8Bit().constData());
}

void ParameterBlock::insertString(unsigned char tag, const char* value)
{
    m_builder->insertString(&m_status, tag, value);
}

void ParameterBlock::insertInt(unsigned char tag, int value)
{
    m_builder->insertInt(&m_status, tag, value);
}

unsigned ParameterBlock::length()
{
    return m_builder->getBufferLength(&m_status);
}

const unsigned char* ParameterBlock::data()
{
    return m_builder->getBuffer(&m_status);
}

QByteArray sqlBytes(const QString& sql)
{
    return platform::cp1251::encode(sql);
}

QString firstLine(const QString& sql)
{
    QString line = sql.trimmed().section(QLatin1Char('\n'), 0, 0).trimmed();
    if (line.size() > 100)
        line = line.left(97) + QStringLiteral("...");
    return line;
}

} // namespace fb::detail
