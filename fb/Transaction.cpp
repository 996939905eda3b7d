/*
 * Builds a Firebird transaction parameter block from TransactionOptions and wraps the client's
 * ITransaction in a TransactionState that the Transaction object shares through a shared_ptr. Each
 * Transaction adds its state to the attachment's list of weak references when it is constructed,
 * and prunes expired entries from that list at the same time. The state's handle is nullptr
 * whenever no server transaction is open: start requires it to be null, while commit and rollback
 * require it to be set. Every way of ending a transaction clears the handle and increments the
 * state's generation counter.
 */
#include "fb/Transaction.h"

#include "fb/Attachment.h"
#include "fb/Internal.h"

#include <ibase.h>

#include <algorithm>

namespace fb {

// No wait means a lock conflict fails at once. lockTimeoutSeconds stays unset, and it would be
// ignored anyway without wait.
TransactionOptions TransactionOptions::readOnlyCommitted()
{
    TransactionOptions options;
    options.readOnly = true;
    options.isolation = Isolation::ReadCommitted;
    options.recordVersion = true;
    options.wait = false;
    return options;
}

// The 10-second timeout reaches the server as an isc_tpb_lock_timeout item appended by
// transactionParameterBlock.
TransactionOptions TransactionOptions::write()
{
    TransactionOptions options;
    options.readOnly = false;
    options.isolation = Isolation::ReadCommitted;
    options.recordVersion = true;
    options.wait = true;
    options.lockTimeoutSeconds = 10;
    return options;
}

namespace detail {

// The block is the version byte, then the access mode, then the isolation item (read committed
// also carries its record-version flag), then the wait mode, and for a waiting transaction with a
// timeout a final item made of tag, length 4 and value. For write() the block ends with
// isc_tpb_wait, isc_tpb_lock_timeout, 4, 10, 0, 0, 0.
std::vector<unsigned char> transactionParameterBlock(const TransactionOptions& options)
{
    std::vector<unsigned char> tpb{isc_tpb_version3};
    tpb.push_back(options.readOnly ? isc_tpb_read : isc_tpb_write);
    switch (options.isolation) {
    case Isolation::ReadCommitted:
        tpb.push_back(isc_tpb_read_committed);
        tpb.push_back(options.recordVersion ? isc_tpb_rec_version : isc_tpb_no_rec_version);
        break;
    case Isolation::Snapshot:
        tpb.push_back(isc_tpb_concurrency);
        break;
    case Isolation::SnapshotTableStability:
        tpb.push_back(isc_tpb_consistency);
        break;
    }
    tpb.push_back(options.wait ? isc_tpb_wait : isc_tpb_nowait);
    // The timeout is written only for a waiting transaction. Values below one are raised to one,
    // so 0 or -5 both give a one-second timeout.
    if (options.wait && options.lockTimeoutSeconds) {
        const auto seconds = static_cast<std::uint32_t>(std::max(1, *options.lockTimeoutSeconds));
        tpb.push_back(isc_tpb_lock_timeout);
        tpb.push_back(4);
        // Least significant byte first: 10 seconds becomes the bytes 10, 0, 0, 0.
        for (int shift = 0; shift < 32; shift += 8)
            tpb.push_back(static_cast<unsigned char>(seconds >> shift));
    }
    return tpb;
}

// The status is checked only after the call, so a refused start throws fb::Error and no handle is
// returned.
Firebird::ITransaction* startTransaction(Firebird::IAttachment* attachment, const TransactionOptions& options)
{
    const std::vector<unsigned char> tpb = transactionParameterBlock(options);
    Status status;
    Firebird::ITransaction* handle =
        attachment->startTransaction(&status, static_cast<unsigned>(tpb.size()), tpb.data());
    status.check();
    return handle;
}

Firebird::ITransaction* TransactionState::checked() const
{
    if (!handle)
        throw Error(QStringLiteral("The transaction is not active"));
    return handle;
}

// The handle is cleared and the generation advanced even when the server refuses the rollback, so
// the state always ends inactive. On failure the interface is released here, because rollback only
// releases it on success.
void TransactionState::rollbackQuietly() noexcept
{
    if (!handle)
        return;
    Status status;
    handle->rollback(&status); // releases the interface on success
    if (status.failed())
        handle->release();
    handle = nullptr;
    ++generation;
}

} // namespace detail

// The attachment is checked before anything is registered, so a detached attachment throws without
// touching any list. The state is registered even when start is false, and expired weak entries
// are removed on every construction so the list does not grow with dead transactions.
Transaction::Transaction(Attachment& attachment, const TransactionOptions& options, bool start)
    : m_state(std::make_shared<detail::TransactionState>())
{
    m_state->attachment = attachment.state();
    m_state->options = options;
    if (!m_state->attachment)
        throw Error(QStringLiteral("The database is not attached"));
    auto& list = m_state->attachment->transactions;
    list.erase(std::remove_if(list.begin(), list.end(), [](const auto& w) { return w.expired(); }),
               list.end());
    list.push_back(m_state);
    if (start)
        this->start();
}

Transaction::Transaction(Transaction&& other) noexcept = default;

// The transaction this object held is rolled back before it takes over the other's state. The
// moved-from object keeps a null m_state, which isActive, handle, rollbackQuietly and the
// destructor all check for.
Transaction& Transaction::operator=(Transaction&& other) noexcept
{
    if (this != &other) {
        if (m_state)
            m_state->rollbackQuietly();
        m_state = std::move(other.m_state);
    }
    return *this;
}

Transaction::~Transaction()
{
    if (m_state)
        m_state->rollbackQuietly();
}

void Transaction::start()
{
    if (m_state->handle)
        throw Error(QStringLiteral("The transaction is already active"));
    // The server transaction is started with the options stored at construction, so a restart
    // after commit or rollback behaves like the first start.
    m_state->handle = detail::startTransaction(m_state->attachment->checked(), m_state->options);
}

void Transaction::ensureStarted()
{
    if (!m_state->handle)
        start();
}

bool Transaction::isActive() const
{
    return m_state && m_state->handle;
}

// The handle is cleared only after status.check() passes. When the server refuses the commit, the
// exception leaves the handle set, so the transaction stays active and can still be rolled back.
void Transaction::commit()
{
    Firebird::ITransaction* handle = m_state->checked();
    detail::Status status;
    handle->commit(&status); // releases the interface on success
    status.check();
    m_state->handle = nullptr;
    ++m_state->generation;
}

// Handle and generation stay unchanged, because the same server transaction continues.
void Transaction::commitRetaining()
{
    detail::Status status;
    m_state->checked()->commitRetaining(&status);
    status.check();
}

// As with commit, a refused rollback throws before the handle is cleared, so the transaction stays
// active.
void Transaction::rollback()
{
    Firebird::ITransaction* handle = m_state->checked();
    detail::Status status;
    handle->rollback(&status);
    status.check();
    m_state->handle = nullptr;
    ++m_state->generation;
}

void Transaction::rollbackQuietly() noexcept
{
    if (m_state)
        m_state->rollbackQuietly();
}

const TransactionOptions& Transaction::options() const
{
    return m_state->options;
}

Firebird::ITransaction* Transaction::handle() const
{
    return m_state ? m_state->handle : nullptr;
}

} // namespace fb
