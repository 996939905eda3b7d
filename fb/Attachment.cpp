/*
 * Opens, tracks and ends one database attachment through the client library's dispatcher, and runs
 * small self-contained statements on it. attach and create both go through open(), which returns
 * an AttachmentState that the Attachment holds and that Transaction and Statement share. Clearing
 * its handle is what isAttached() reads, and it is what makes checked() throw for them afterwards.
 * Move assignment and the destructor end the current attachment with forceDetach before its state
 * is let go.
 */
#include "fb/Attachment.h"

#include "fb/Internal.h"
#include "fb/Statement.h"
#include "fb/Transaction.h"

#include <QFile>
#include <QRegularExpression>

#include <ibase.h>

#include <algorithm>

namespace fb {

namespace {

// Sent as lc_ctype on every attachment, and used as the default character set of a created
// database.
constexpr char kCharset[] = "WIN1251";

// The file name as the client library reads it: host part as is, path in
// the file system's encoding.
QByteArray locationBytes(const QString& location)
{
    return QFile::encodeName(location);
}

// A non-null create selects createDatabase and adds page size, character set and dialect. A
// failure of either call throws at status.check() before any state is built.
std::shared_ptr<detail::AttachmentState> open(const QString& location, const ConnectionParams& params,
                                              const CreateOptions* create)
{
    detail::ParameterBlock dpb(Firebird::IXpbBuilder::DPB);
    dpb.insertCredentials(params);
    dpb.insertString(isc_dpb_lc_ctype, kCharset);
    if (create) {
        dpb.insertInt(isc_dpb_page_size, create->pageSize);
        dpb.insertString(isc_dpb_set_db_charset, kCharset);
        dpb.insertInt(isc_dpb_sql_dialect, 3);
    }
    const unsigned length = dpb.length();
    const unsigned char* buffer = dpb.data();
    // Failures of the inserts and of the buffer calls collect in the block's own status and are
    // thrown here.
    dpb.check();

    const QByteArray file = locationBytes(location);
    detail::Status status;

    Firebird::IAttachment* handle = create
        ? detail::provider()->createDatabase(&status, file.constData(), length, buffer)
        : detail::provider()->attachDatabase(&status, file.constData(), length, buffer);
    status.check();

    auto state = std::make_shared<detail::AttachmentState>();
    state->handle = handle;
    state->location = location;
    state->params = params;
    return state;
}

void checkIdentifier(const QString& name)
{
    if (!isPlainIdentifier(name))
        throw Error(QStringLiteral("Not a plain identifier: \"%1\"").arg(name));
}

} // namespace

namespace detail {

Firebird::IAttachment* AttachmentState::checked() const
{
    if (!handle)
        throw Error(QStringLiteral("The database is not attached"));
    return handle;
}

void AttachmentState::rollbackAll() noexcept
{
    for (const auto& weak : transactions)
        if (auto tr = weak.lock())
            tr->rollbackQuietly();
    transactions.clear();
}

} // namespace detail

bool isPlainIdentifier(const QString& name)
{
    // A letter, then up to 62 letters, digits, "_" or "$": "GEN_1" matches, while "1GEN" and
    // "gen-1" do not.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]{0,62}$"));
    return pattern.match(name).hasMatch();
}

Attachment::Attachment(std::shared_ptr<detail::AttachmentState> state)
    : m_state(std::move(state))
{
}

Attachment Attachment::attach(const QString& location, const ConnectionParams& params)
{
    return Attachment(open(location, params, nullptr));
}

Attachment Attachment::create(const QString& location, const ConnectionParams& params,
                              const CreateOptions& options)
{
    return Attachment(open(location, params, &options));
}

Attachment::Attachment(Attachment&& other) noexcept = default;

Attachment& Attachment::operator=(Attachment&& other) noexcept
{
    // Self-assignment is skipped, since forceDetach would otherwise end the attachment that is
    // being kept. In every other case the current attachment is ended first, so its handle is not
    // left attached.
    if (this != &other) {
        forceDetach();
        m_state = std::move(other.m_state);
    }
    return *this;
}

Attachment::~Attachment()
{
    forceDetach();
}

bool Attachment::isAttached() const
{
    return m_state && m_state->handle;
}

void Attachment::detach()
{
    Firebird::IAttachment* handle = m_state ? m_state->checked() : nullptr;
    if (!handle)
        throw Error(QStringLiteral("The database is not attached"));
    detail::Status status;
    handle->detach(&status); // releases the interface on success
    status.check();
    // Cleared only after check() passed, so a failed detach leaves the attachment usable.
    m_state->handle = nullptr;
}

void Attachment::forceDetach() noexcept
{
    if (!isAttached())
        return;
    m_state->rollbackAll();
    detail::Status status;
    m_state->handle->detach(&status);
    if (status.failed())
        m_state->handle->release(); // the link is gone; free what the client holds
    m_state->handle = nullptr;
}

void Attachment::dropDatabase()
{
    if (!isAttached())
        throw Error(QStringLiteral("The database is not attached"));
    // Open transactions are rolled back even when the drop then fails.
    m_state->rollbackAll();
    detail::Status status;
    m_state->handle->dropDatabase(&status); // releases the interface on success
    status.check();
    m_state->handle = nullptr;
}

namespace {
// Lets location() and params() return a reference even for a moved-from Attachment that has no
// state.
const detail::AttachmentState& stateOrEmpty(const std::shared_ptr<detail::AttachmentState>& state)
{
    static const detail::AttachmentState empty;
    return state ? *state : empty;
}
} // namespace

const QString& Attachment::location() const
{
    return stateOrEmpty(m_state).location;
}

bool Attachment::isEmbedded() const
{
    // "host:path" names a server; "/path", "C:\path" (one letter) and a
    // path with "/" before the first ":" do not.
    const QString& loc = location();
    // "/srv/a.fdb" (no colon, -1) and "C:\a.fdb" (colon at 1) are embedded. "localhost:/srv/a.fdb"
    // has the colon at 9 and no "/" before it, so it names a server. "/srv/x:y.fdb" has "/" before
    // the colon, so it is embedded.
    const qsizetype colon = loc.indexOf(QLatin1Char(':'));
    if (colon <= 1)
        return true;
    return loc.left(colon).contains(QLatin1Char('/'));
}

const ConnectionParams& Attachment::params() const
{
    return stateOrEmpty(m_state).params;
}

std::optional<int> Attachment::attachmentCount() const noexcept
{
    if (!isAttached())
        return std::nullopt;
    try {
        const unsigned char items[] = {isc_info_user_names, isc_info_end};
        std::vector<unsigned char> buffer(32000); // the remote protocol carries at most 64K - 1
        detail::Status status;
        m_state->handle->getInfo(&status, sizeof items, items, static_cast<unsigned>(buffer.size()),
                                 buffer.data());
        if (status.failed())
            return std::nullopt;
        int count = 0;
        std::size_t pos = 0;
        // Each entry is a one-byte tag, a two-byte length and that many bytes, and each
        // isc_info_user_names entry is one attachment: tag, 5, 0, five bytes, then isc_info_end
        // gives 1. Any other tag, truncation or running past the buffer gives std::nullopt.
        while (pos < buffer.size()) {
            const unsigned char item = buffer[pos++];
            if (item == isc_info_end)
                return count;
            if (item == isc_info_truncated || pos + 2 > buffer.size())
                return std::nullopt;
            const std::size_t length = static_cast<std::size_t>(
                isc_portable_integer(buffer.data() + pos, 2));
            pos += 2 + length;
            if (item == isc_info_user_names)
                ++count;
            else
                return std::nullopt;
        }
        return std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
}

std::int64_t Attachment::generatorValue(const QString& name)
{
    checkIdentifier(name);
    Transaction transaction(*this, TransactionOptions::readOnlyCommitted());
    Statement statement(transaction,
                        QStringLiteral("select gen_id(%1, 0) from rdb$database").arg(name),
                        Syntax::Verbatim);
    statement.execute();
    if (!statement.fetch())
        throw Error(QStringLiteral("No value of generator %1").arg(name));
    // A NULL result reads as 0.
    const std::int64_t value = statement.getInt64(0).value_or(0);
    transaction.commit();
    return value;
}

void Attachment::setGenerator(const QString& name, std::int64_t value)
{
    checkIdentifier(name);
    // The value goes in as a formatted number, so only the checked name shapes the statement.
    execute(QStringLiteral("set generator %1 to %2").arg(name).arg(value));
}

void Attachment::execute(const QString& sql)
{
    Transaction transaction(*this, TransactionOptions::write());
    Statement statement(transaction, sql, Syntax::Verbatim);
    statement.execute();
    statement.close();
    transaction.commit();
}

Firebird::IAttachment* Attachment::handle() const
{
    return m_state ? m_state->handle : nullptr;
}

} // namespace fb
