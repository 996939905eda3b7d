#pragma once

#include <memory>
#include <optional>

namespace Firebird {
class ITransaction;
}

namespace fb {

class Attachment;

namespace detail {
struct AttachmentState;
struct TransactionState;
}

/// Isolation of a transaction.
enum class Isolation {
    /// Sees every row committed by others up to the moment of each statement.
    ReadCommitted,
    /// Snapshot: sees the database as it was when the transaction started.
    Snapshot,
    /// Snapshot with table stability (locks the tables it touches).
    SnapshotTableStability,
};

/// The parameter block of a transaction as a small value object.
struct TransactionOptions {
    bool readOnly = false;
    Isolation isolation = Isolation::ReadCommitted;
    /// Read committed only: read the latest committed version of a row
    /// instead of failing on a row another transaction is changing.
    bool recordVersion = true;
    /// Wait for a conflicting lock instead of failing at once.
    bool wait = true;
    /// With `wait`: give up after this many seconds (lock time-out error);
    /// std::nullopt waits for as long as it takes.
    std::optional<int> lockTimeoutSeconds;

    /// The reading transaction (`ibtrReadOnly`): read-only, read committed,
    /// record version, no wait. It sees what the polling service commits while
    /// it stays open, and as a read-only read-committed transaction it never
    /// holds back garbage collection.
    static TransactionOptions readOnlyCommitted();

    /// The writing transactions (`Tr2`, `tr3`, batches): read committed,
    /// record version, wait with a lock time-out of 10 seconds.
    static TransactionOptions write();
};

/// A transaction of one attachment. Several may be active at once on the same
/// attachment.
///
/// Move-only and RAII: an active transaction is rolled back by the destructor
/// unless it was committed. A transaction object outlives its server
/// transaction: after commit or rollback it is inactive and can be started
/// again with the same options, which gives the writing commands their
/// pattern "start when inactive (`ensureStarted`), commit at the end of the
/// unit of work (`commit`)". Statements made on it follow it across restarts.
///
/// Commit and rollback close the open cursors of its statements; a
/// commitRetaining keeps them open and the transaction active.
class Transaction {
public:
    /// Makes the transaction and, unless `start` is false, starts it.
    /// Throws fb::Error when the attachment is detached or the server refuses.
    explicit Transaction(Attachment& attachment,
                         const TransactionOptions& options = TransactionOptions::write(),
                         bool start = true);

    Transaction(Transaction&& other) noexcept;
    Transaction& operator=(Transaction&& other) noexcept;
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    /// Rolls back when still active; failures are ignored.
    ~Transaction();

    /// Starts the transaction. Throws fb::Error when it is already active.
    void start();

    /// Starts the transaction when it is not active; does nothing otherwise.
    void ensureStarted();

    /// True between a start and the next commit or rollback.
    bool isActive() const;

    /// Commits and ends the transaction. Throws fb::Error when inactive or
    /// when the server refuses (the transaction then stays active, so the
    /// caller can roll it back).
    void commit();

    /// Commits the work done so far and keeps the transaction (and its open
    /// cursors) active with a new snapshot of committed data.
    void commitRetaining();

    /// Rolls back and ends the transaction. Throws fb::Error when inactive.
    void rollback();

    /// Rolls back when active; never throws.
    void rollbackQuietly() noexcept;

    const TransactionOptions& options() const;

    /// The client library's interface while active, else nullptr.
    Firebird::ITransaction* handle() const;

    /// Internal shared state used by Statement.
    const std::shared_ptr<detail::TransactionState>& state() const { return m_state; }

private:
    std::shared_ptr<detail::TransactionState> m_state;
};

} // namespace fb
