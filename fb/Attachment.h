#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace Firebird {
class IAttachment;
}

namespace fb {

namespace detail {
struct AttachmentState;
}

/// Who connects. The connection always talks WIN1251 (lc_ctype), whatever
/// the machine's locale; every string crosses this layer through our 1251 codec.
struct ConnectionParams {
    QString user = QStringLiteral("SYSDBA");
    QString password;
    /// SQL role; empty for none.
    QString role;
};

/// How a new database is laid out. The default character set is always WIN1251.
struct CreateOptions {
    /// Page size in bytes: 4096, 8192 or 16384.
    int pageSize = 8192;
};

/// One attachment to a database.
///
/// Location: a path without a host ("/srv/db/orvel.fdb") is opened by the
/// embedded engine inside this process (no server needed; the file must be
/// free of other processes); "host:path" ("localhost:/srv/db/orvel.fdb",
/// "10.0.0.5:/srv/db/orvel.fdb") goes to a server, which then needs the file
/// to be readable and writable by its own user.
///
/// Move-only. The destructor detaches and ignores failures; transactions and
/// statements made from it keep working only while it stays attached (after
/// `detach()` they fail with fb::Error instead of crashing). The open
/// transactions must be committed or rolled back before `detach()`, which
/// otherwise fails like the server does ("cannot disconnect database with open
/// transactions"); `forceDetach()` rolls them back first.
class Attachment {
public:
    /// Attaches to an existing database. Throws fb::Error with the server's
    /// message (unknown file, login refused, server unreachable).
    static Attachment attach(const QString& location, const ConnectionParams& params);

    /// Creates a new database (default character set WIN1251, SQL dialect 3)
    /// and returns the attachment to it. Throws fb::Error when the file exists
    /// or cannot be written.
    static Attachment create(const QString& location, const ConnectionParams& params,
                             const CreateOptions& options = {});

    Attachment(Attachment&& other) noexcept;
    Attachment& operator=(Attachment&& other) noexcept;
    Attachment(const Attachment&) = delete;
    Attachment& operator=(const Attachment&) = delete;
    ~Attachment();

    /// True until `detach()`, `forceDetach()` or `dropDatabase()` succeeded.
    bool isAttached() const;

    /// Detaches. Throws fb::Error while transactions of this attachment are active.
    void detach();

    /// Rolls back every active transaction made from this attachment, then
    /// detaches; never throws (the maintenance commands close the shared
    /// connection this way before they take the database off-line).
    void forceDetach() noexcept;

    /// Rolls back this attachment's active transactions, deletes the database
    /// file and detaches. Throws fb::Error when other attachments exist
    /// ("object in use"); the attachment then stays attached.
    void dropDatabase();

    /// The location as given to attach/create.
    const QString& location() const;

    /// True when the location names no host (embedded engine).
    bool isEmbedded() const;

    /// The user and password the attachment was opened with, for the server
    /// tools of the maintenance commands (which pass them in the child's
    /// environment). Never log or show the password.
    const ConnectionParams& params() const;

    /// Number of attachments to this database, this one included, as the
    /// database information reports it (isc_info_user_names). std::nullopt
    /// when the information could not be read: the maintenance check treats
    /// that as "none", but callers can tell it apart.
    /// Note: a non-SYSDBA user who does not own the database sees only itself.
    std::optional<int> attachmentCount() const noexcept;

    /// Current value of a generator (GEN_ID(name, 0)), read in a short
    /// read-only transaction of its own. `name` must be a plain identifier
    /// (letters, digits, "_", "$"; compared without regard to case) and is
    /// checked before it goes into the SQL text. Throws fb::Error when the
    /// generator does not exist.
    std::int64_t generatorValue(const QString& name);

    /// Sets a generator's value (SET GENERATOR), committed at once in a
    /// transaction of its own. Same rules for `name` as above.
    void setGenerator(const QString& name, std::int64_t value);

    /// Runs one statement without parameters, verbatim (PSQL bodies
    /// included), in a write transaction of its own, committed at once.
    /// Meant for DDL and one-off maintenance statements; throws fb::Error.
    void execute(const QString& sql);

    /// The client library's interface, for what this layer does not cover.
    /// Owned by the attachment; nullptr once detached.
    Firebird::IAttachment* handle() const;

    /// Internal shared state used by Transaction and Statement.
    const std::shared_ptr<detail::AttachmentState>& state() const { return m_state; }

private:
    explicit Attachment(std::shared_ptr<detail::AttachmentState> state);
    std::shared_ptr<detail::AttachmentState> m_state;
};

/// True when `name` is a plain SQL identifier (letter first, then letters,
/// digits, "_" or "$", at most 63 characters): the only names this layer
/// builds into SQL text.
bool isPlainIdentifier(const QString& name);

} // namespace fb
