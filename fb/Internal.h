#pragma once
// Plumbing shared by the files of the database layer; not for callers.

#include "fb/Attachment.h"
#include "fb/Error.h"
#include "fb/Transaction.h"

#include <firebird/Interface.h>

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace fb::detail {

Firebird::IMaster* master();
Firebird::IUtil* util();
Firebird::IProvider* provider();

/// The fb::Error of a failed status vector.
Error errorFromStatus(Firebird::IStatus* status);

/// A status object for one call sequence; `check()` turns a failure into fb::Error.
class Status {
public:
    Status();
    ~Status();
    Status(const Status&) = delete;
    Status& operator=(const Status&) = delete;

    Firebird::CheckStatusWrapper* operator&() { return &m_wrapper; }
    bool failed() const { return (m_wrapper.getState() & Firebird::IStatus::STATE_ERRORS) != 0; }
    void check();
    void clear() { m_wrapper.init(); }

private:
    Firebird::IStatus* m_status;
    Firebird::CheckStatusWrapper m_wrapper;
};

/// Releases a reference-counted interface at the end of a scope.
template <class T>
struct ReleaseOnExit {
    T* object;
    ~ReleaseOnExit()
    {
        if (object)
            object->release();
    }
};

/// A parameter block of attachment (DPB) or service attachment (SPB),
/// disposed at the end of its scope. Builder failures surface at `check()`.
class ParameterBlock {
public:
    explicit ParameterBlock(unsigned kind);
    ~ParameterBlock();
    ParameterBlock(const ParameterBlock&) = delete;
    ParameterBlock& operator=(const ParameterBlock&) = delete;

    /// User, password and role, in the system's encoding (the tags are the
    /// same in both kinds).
    void insertCredentials(const ConnectionParams& params);
    void insertString(unsigned char tag, const char* value);
    void insertInt(unsigned char tag, int value);
    void check() { m_status.check(); }
    unsigned length();
    const unsigned char* data();

private:
    Status m_status;
    Firebird::IXpbBuilder* m_builder;
};

struct TransactionState;

struct AttachmentState {
    Firebird::IAttachment* handle = nullptr;
    QString location;
    ConnectionParams params;
    std::vector<std::weak_ptr<TransactionState>> transactions;

    Firebird::IAttachment* checked() const;
    void rollbackAll() noexcept;
};

struct TransactionState {
    std::shared_ptr<AttachmentState> attachment;
    TransactionOptions options;
    Firebird::ITransaction* handle = nullptr;
    /// Counts the ends (commit, rollback) so that a statement knows its
    /// cursor died with the transaction that opened it.
    std::uint64_t generation = 0;

    Firebird::ITransaction* checked() const;
    void rollbackQuietly() noexcept;
};

/// The transaction parameter block of `options`.
std::vector<unsigned char> transactionParameterBlock(const TransactionOptions& options);

/// Starts a transaction on `attachment` with `options`; the caller owns it.
Firebird::ITransaction* startTransaction(Firebird::IAttachment* attachment,
                                         const TransactionOptions& options);

/// Position just after the string literal, quoted identifier or comment that
/// starts at `pos`, or `pos` when none starts there. An unterminated one runs
/// to the end of the text.
qsizetype skipLiteralOrComment(const QString& text, qsizetype pos);

/// The statement's text as the server reads it (1251).
QByteArray sqlBytes(const QString& sql);

/// The statement's first line, shortened for messages.
QString firstLine(const QString& sql);

} // namespace fb::detail
