/*
 * Prepares one SQL text in a transaction, binds values to its parameters, runs it and reads the
 * result columns. The constructor parses `:name` markers (unless the syntax is Verbatim), prepares
 * the text, and maps each marker the server reports to a distinct parameter, so a repeated name
 * shares one value. The setters store a Bound per parameter, and execute turns them into an input
 * message through prepareInput. A select then opens a cursor; any other statement executes into a
 * one-row output buffer. fetch fills outBuffer, and the getters read cells out of it by the
 * offsets in `columns`, converting between types. StatementState keeps all of this behind m_d and
 * records the transaction generation, so a cursor that outlives its transaction is released rather
 * than closed.
 */
#include "fb/Statement.h"

#include "fb/Internal.h"
#include "fb/Transaction.h"

#include "platform/Cp1251.h"

#include <ibase.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace fb {

namespace detail {

namespace {

// Text parameters are sent tagged with kCharsetWin1251 and byte parameters with kCharsetOctets.
// kMaxVarChar caps the length of any VARCHAR parameter slot.
constexpr unsigned kCharsetOctets = 1;
constexpr unsigned kCharsetWin1251 = 52;
constexpr unsigned kMaxVarChar = 32765;

// ISC_DATE counts days from 1858-11-17 (modified Julian day).
constexpr qint64 kJulianDayOfDateZero = 2400001;

ISC_DATE toIscDate(const QDate& date)
{
    // For example, 1858-11-18 has Julian day 2400002 and becomes 1.
    return static_cast<ISC_DATE>(date.toJulianDay() - kJulianDayOfDateZero);
}

QDate fromIscDate(ISC_DATE date)
{
    return QDate::fromJulianDay(date + kJulianDayOfDateZero);
}

// ISC_TIME counts 1/10000 s from midnight.
ISC_TIME toIscTime(const QTime& time)
{
    // Milliseconds times ten: 12:00:00.500 is 43200500 ms, which becomes 432005000. fromIscTime
    // divides by ten, so any tenths of a millisecond are dropped on the way back.
    return static_cast<ISC_TIME>(time.msecsSinceStartOfDay()) * 10;
}

QTime fromIscTime(ISC_TIME time)
{
    return QTime::fromMSecsSinceStartOfDay(static_cast<int>(time / 10));
}

// An exponent of zero or less gives 1; for example, 3 gives 1000.
std::int64_t powerOfTen(int exponent)
{
    std::int64_t p = 1;
    while (exponent-- > 0)
        p *= 10;
    return p;
}

} // namespace

// The value bound to one distinct parameter. `kind` decides which fields count: Int32, Int64 and
// Bool use `integer`, Double uses `real`, String and Bytes use `bytes`, and Timestamp uses both
// `date` and `time`.
struct Bound {
    enum Kind : unsigned char { Null, Int32, Int64, Double, String, Bytes, Date, Time, Timestamp, Bool };
    Kind kind = Null;
    std::int64_t integer = 0;
    double real = 0;
    QByteArray bytes; // String: already in 1251
    ISC_DATE date = 0;
    ISC_TIME time = 0;
};

// One output column as describe() read it from the server's metadata; `offset` and `nullOffset`
// locate its value and its null flag in outBuffer.
struct Column {
    unsigned type = 0;
    int scale = 0;
    unsigned length = 0;
    unsigned offset = 0;
    unsigned nullOffset = 0;
    int subType = 0;
    unsigned charSet = 0;
    QString name;
};

struct StatementState {
    std::shared_ptr<TransactionState> transaction;
    QString sql;
    Firebird::IStatement* handle = nullptr;
    unsigned type = 0;

    QStringList names;             // distinct parameters
    // With `:a, :b, :a` the names are [a, b] and this vector is [0, 1, 0]; the values vector holds
    // one Bound per name.
    std::vector<int> markerParam;  // marker -> distinct parameter
    std::vector<Bound> values;     // per distinct parameter
    Firebird::IMessageMetadata* inMeta = nullptr;
    std::vector<unsigned> inTypes; // per marker, as the server described it
    Firebird::IMessageMetadata* builtMeta = nullptr;
    // One byte per marker for its kind, plus a length bucket for VARCHAR text. A differing
    // signature forces builtMeta and inBuffer to be rebuilt.
    QByteArray builtSignature;
    std::vector<unsigned char> inBuffer;

    Firebird::IMessageMetadata* outMeta = nullptr;
    std::vector<Column> columns;
    std::vector<unsigned char> outBuffer;

    Firebird::IResultSet* cursor = nullptr;
    // Copied from the transaction's generation when the cursor opens; a mismatch later means the
    // transaction ended since then.
    std::uint64_t cursorGeneration = 0;
    bool rowCurrent = false;
    // Set when a non-select with output already filled outBuffer during execute, so the next fetch
    // reports that single row once without touching the server.
    bool pendingRow = false;
    std::int64_t affected = 0;

    ~StatementState();

    bool attached() const { return transaction->attachment->handle != nullptr; }
    void closeCursor() noexcept;
    Bound& param(int index);
    int indexOf(const QString& name) const;
    void prepareInput(Firebird::IAttachment* att, Firebird::ITransaction* tra);
    const Column& column(int index) const;
    const unsigned char* cell(int index) const; // nullptr for NULL
    QByteArray readBlob(const unsigned char* id) const;
    [[noreturn]] void cannotConvert(int index, const char* target) const;
};

// The cursor is closed first, because it belongs to the statement. The statement is freed on the
// server only while the attachment lives; otherwise just the client object is released. All three
// metadata objects are released last.
StatementState::~StatementState()
{
    closeCursor();
    const bool live = attached();
    if (handle) {
        if (live) {
            Status status;
            handle->free(&status); // releases the interface on success
            if (status.failed())
                handle->release();
        } else {
            handle->release();
        }
    }
    for (Firebird::IMessageMetadata* meta : {inMeta, builtMeta, outMeta})
        if (meta)
            meta->release();
}

void StatementState::closeCursor() noexcept
{
    rowCurrent = false;
    pendingRow = false;
    if (!cursor)
        return;
    // A cursor dies with the transaction that opened it; only the client's
    // object is left to free then.
    if (attached() && transaction->handle && transaction->generation == cursorGeneration) {
        Status status;
        cursor->close(&status); // releases the interface on success
        if (status.failed())
            cursor->release();
    } else {
        cursor->release();
    }
    cursor = nullptr;
}

Bound& StatementState::param(int index)
{
    if (index < 0 || index >= static_cast<int>(values.size()))
        throw Error(QStringLiteral("Parameter index %1 out of range in: %2").arg(index).arg(firstLine(sql)));
    return values[static_cast<std::size_t>(index)];
}

int StatementState::indexOf(const QString& name) const
{
    // Matching ignores case, and an empty name, which stands for a plain `?`, never matches, so
    // every positional marker stays a parameter of its own.
    for (int i = 0; i < names.size(); ++i)
        if (!names.at(i).isEmpty() && names.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QByteArray StatementState::readBlob(const unsigned char* idBytes) const
{
    Firebird::IAttachment* att = transaction->attachment->checked();
    Firebird::ITransaction* tra = transaction->checked();
    ISC_QUAD id;
    // The cell holds the 8-byte blob id, copied out because the buffer gives no alignment for
    // ISC_QUAD.
    std::memcpy(&id, idBytes, sizeof id);
    Status status;
    Firebird::IBlob* blob = att->openBlob(&status, tra, &id, 0, nullptr);
    status.check();
    QByteArray out;
    char buffer[32768];
    for (;;) {
        unsigned length = 0;
        // Reads pieces of up to 32768 bytes. RESULT_SEGMENT means a segment larger than the
        // buffer, with the rest coming next, so both it and RESULT_OK append and continue. Any
        // other result ends the loop.
        const int result = blob->getSegment(&status, sizeof buffer, buffer, &length);
        if (status.failed()) {
            blob->release();
            status.check();
        }
        if (result != Firebird::IStatus::RESULT_OK && result != Firebird::IStatus::RESULT_SEGMENT)
            break;
        out.append(buffer, static_cast<qsizetype>(length));
    }
    blob->close(&status);
    if (status.failed())
        blob->release();
    return out;
}

void StatementState::prepareInput(Firebird::IAttachment* att, Firebird::ITransaction* tra)
{
    const std::size_t count = markerParam.size();
    if (count == 0)
        return;

    // Each value travels with its own type; the server converts it to the
    // parameter's. The message layout is rebuilt only when the kinds change.
    QByteArray signature;
    // Example: a 300-byte string gets the bucket (300 / 256 + 1) * 256 = 512. A later 400-byte
    // value reuses the same layout, while 600 bytes gives 768 and a rebuild.
    for (std::size_t i = 0; i < count; ++i) {
        const Bound& v = values[static_cast<std::size_t>(markerParam[i])];
        const bool toBlob = inTypes[i] == SQL_BLOB;
        signature.append(static_cast<char>(v.kind));
        if ((v.kind == Bound::String || v.kind == Bound::Bytes) && !toBlob) {
            // The 2-byte length prefix and the cap of kMaxVarChar leave no room for longer text; a
            // longer value has to go to a BLOB parameter.
            if (v.bytes.size() > static_cast<qsizetype>(kMaxVarChar))
                throw Error(QStringLiteral("Text of %1 bytes is too long for a parameter in: %2")
                                .arg(v.bytes.size())
                                .arg(firstLine(sql)));
            const unsigned length = std::min<unsigned>(kMaxVarChar, (static_cast<unsigned>(v.bytes.size()) / 256 + 1) * 256);
            signature.append(reinterpret_cast<const char*>(&length), sizeof length);
        }
    }

    Status status;
    // The builder starts from the server's input metadata, so a slot that this loop leaves alone
    // keeps the type the server described.
    if (!builtMeta || signature != builtSignature) {
        Firebird::IMetadataBuilder* builder = inMeta->getBuilder(&status);
        status.check();
        ReleaseOnExit<Firebird::IMetadataBuilder> releaser{builder};
        for (unsigned i = 0; i < count; ++i) {
            const Bound& v = values[static_cast<std::size_t>(markerParam[i])];
            const bool toBlob = inTypes[i] == SQL_BLOB;
            // Each call leaves its error in `status`; they are all checked once after the loop.
            auto set = [&](unsigned type, unsigned length) {
                builder->setType(&status, i, type);
                builder->setLength(&status, i, length);
                builder->setScale(&status, i, 0);
                builder->setSubType(&status, i, 0);
            };
            switch (v.kind) {
            // A NULL keeps the server's described type; only its null flag is set below.
            case Bound::Null:
                break;
            case Bound::Int32: set(SQL_LONG, 4); break;
            case Bound::Int64: set(SQL_INT64, 8); break;
            case Bound::Double: set(SQL_DOUBLE, 8); break;
            case Bound::Date: set(SQL_TYPE_DATE, 4); break;
            case Bound::Time: set(SQL_TYPE_TIME, 4); break;
            case Bound::Timestamp: set(SQL_TIMESTAMP, 8); break;
            case Bound::Bool:
                // A flag column of the old schema is a SMALLINT: true goes as 1.
                if (inTypes[i] == SQL_BOOLEAN)
                    set(SQL_BOOLEAN, 1);
                else
                    set(SQL_LONG, 4);
                break;
            case Bound::String:
            case Bound::Bytes:
                // A value going to a BLOB parameter keeps the server's blob type; its slot
                // receives a blob id in the fill loop.
                if (!toBlob) {
                    const unsigned length = std::min<unsigned>(kMaxVarChar, (static_cast<unsigned>(v.bytes.size()) / 256 + 1) * 256);
                    set(SQL_VARYING, length);
                    builder->setCharSet(&status, i, v.kind == Bound::String ? kCharsetWin1251 : kCharsetOctets);
                }
                break;
            }
        }
        status.check();
        Firebird::IMessageMetadata* meta = builder->getMetadata(&status);
        status.check();
        if (builtMeta)
            builtMeta->release();
        builtMeta = meta;
        builtSignature = signature;
        inBuffer.assign(builtMeta->getMessageLength(&status), 0);
        status.check();
    }

    // Zeroed on every run so that no bytes of a previous value remain in padding or unused slot
    // space.
    std::fill(inBuffer.begin(), inBuffer.end(), 0);
    for (unsigned i = 0; i < count; ++i) {
        const Bound& v = values[static_cast<std::size_t>(markerParam[i])];
        unsigned char* data = inBuffer.data() + builtMeta->getOffset(&status, i);
        auto* nullFlag = reinterpret_cast<short*>(inBuffer.data() + builtMeta->getNullOffset(&status, i));
        status.check();
        *nullFlag = v.kind == Bound::Null ? -1 : 0;
        switch (v.kind) {
        case Bound::Null:
            break;
        case Bound::Int32: {
            const auto x = static_cast<std::int32_t>(v.integer);
            std::memcpy(data, &x, sizeof x);
            break;
        }
        case Bound::Int64: std::memcpy(data, &v.integer, sizeof v.integer); break;
        case Bound::Double: std::memcpy(data, &v.real, sizeof v.real); break;
        case Bound::Date: std::memcpy(data, &v.date, sizeof v.date); break;
        case Bound::Time: std::memcpy(data, &v.time, sizeof v.time); break;
        case Bound::Timestamp: {
            ISC_TIMESTAMP ts{v.date, v.time};
            std::memcpy(data, &ts, sizeof ts);
            break;
        }
        case Bound::Bool:
            if (inTypes[i] == SQL_BOOLEAN) {
                *data = v.integer ? 1 : 0;
            } else {
                const std::int32_t x = v.integer ? 1 : 0;
                std::memcpy(data, &x, sizeof x);
            }
            break;
        case Bound::String:
        case Bound::Bytes:
            if (inTypes[i] == SQL_BLOB) {
                ISC_QUAD id{};
                Firebird::IBlob* blob = att->createBlob(&status, tra, &id, 0, nullptr);
                status.check();
                // Written in segments of 32767 bytes: 70000 bytes go as 32767, 32767 and 4466.
                // After a failed putSegment the loop stops and the blob is released.
                for (qsizetype pos = 0; pos < v.bytes.size() && !status.failed(); pos += 32767) {
                    const auto chunk = static_cast<unsigned>(std::min<qsizetype>(32767, v.bytes.size() - pos));
                    blob->putSegment(&status, chunk, v.bytes.constData() + pos);
                }
                if (!status.failed())
                    blob->close(&status); // releases the interface on success
                if (status.failed()) {
                    blob->release();
                    status.check();
                }
                std::memcpy(data, &id, sizeof id);
            } else {
                // Fits in 16 bits because the length was checked against kMaxVarChar, and the
                // slot, sized to the bucket, holds at least this many bytes after the 2-byte
                // prefix.
                const auto length = static_cast<std::uint16_t>(v.bytes.size());
                std::memcpy(data, &length, sizeof length);
                std::memcpy(data + 2, v.bytes.constData(), length);
            }
            break;
        }
    }
}

const Column& StatementState::column(int index) const
{
    if (index < 0 || index >= static_cast<int>(columns.size()))
        throw Error(QStringLiteral("Column index %1 out of range in: %2").arg(index).arg(firstLine(sql)));
    return columns[static_cast<std::size_t>(index)];
}

const unsigned char* StatementState::cell(int index) const
{
    // column() checks the index first; a read before fetch, or after fetch has returned false,
    // throws.
    const Column& c = column(index);
    if (!rowCurrent)
        throw Error(QStringLiteral("No current row in: %1").arg(firstLine(sql)));
    short nullFlag;
    std::memcpy(&nullFlag, outBuffer.data() + c.nullOffset, sizeof nullFlag);
    return nullFlag ? nullptr : outBuffer.data() + c.offset;
}

void StatementState::cannotConvert(int index, const char* target) const
{
    // Indexes `columns` without a check; every caller has already passed the index through cell()
    // or column().
    throw Error(QStringLiteral("Column %1 cannot be read as %2 in: %3")
                    .arg(columns[static_cast<std::size_t>(index)].name, QLatin1String(target), firstLine(sql)));
}

} // namespace detail

namespace {

using detail::Bound;
using detail::Column;

bool isIntegerType(unsigned type)
{
    return type == SQL_SHORT || type == SQL_LONG || type == SQL_INT64;
}

// The default case stands for SQL_INT64; callers reach it only after isIntegerType.
std::int64_t rawInteger(const Column& c, const unsigned char* p)
{
    switch (c.type) {
    case SQL_SHORT: {
        std::int16_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    case SQL_LONG: {
        std::int32_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    default: {
        std::int64_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    }
}

// Only SQL_FLOAT is 4 bytes; SQL_DOUBLE and SQL_D_FLOAT are read as an 8-byte double.
double rawDouble(const Column& c, const unsigned char* p)
{
    if (c.type == SQL_FLOAT) {
        float v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    double v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Text of CHAR and VARCHAR as stored, padding included.
QByteArray rawText(const Column& c, const unsigned char* p)
{
    // CHAR occupies exactly c.length bytes; VARCHAR starts with a 2-byte length followed by the
    // bytes.
    if (c.type == SQL_TEXT)
        return QByteArray(reinterpret_cast<const char*>(p), static_cast<qsizetype>(c.length));
    std::uint16_t length;
    std::memcpy(&length, p, sizeof length);
    return QByteArray(reinterpret_cast<const char*>(p + 2), length);
}

// A scaled integer as text with its decimals: -5 at scale -2 is "-0.05".
QString scaledText(std::int64_t raw, int scale)
{
    // A positive scale multiplies: 7 at scale 2 is "700".
    if (scale >= 0)
        return QString::number(raw * detail::powerOfTen(scale));
    const bool negative = raw < 0;
    QString digits = QString::number(raw).remove(QLatin1Char('-'));
    const int decimals = -scale;
    // Pads with zeros so that one digit stays before the point: 5 at scale -2 becomes "005", then
    // "0.05"; 12345 at scale -2 becomes "123.45".
    if (digits.size() <= decimals)
        digits = QString(decimals - digits.size() + 1, QLatin1Char('0')) + digits;
    digits.insert(digits.size() - decimals, QLatin1Char('.'));
    return negative ? QLatin1Char('-') + digits : digits;
}

// Drops the decimals of a scaled integer: 12345 at scale -2 has quotient 123 and rest 45, so it
// gives 123. For -150 at scale -2, the quotient is -1 and the rest -50, whose double equals the
// divisor 100, so it gives -2.
std::int64_t roundScaled(std::int64_t raw, int scale)
{
    if (scale >= 0)
        return raw * detail::powerOfTen(scale);
    const std::int64_t divisor = detail::powerOfTen(-scale);
    const std::int64_t quotient = raw / divisor;
    const std::int64_t rest = raw % divisor;
    // Half away from zero, as the server rounds.
    if (2 * (rest < 0 ? -rest : rest) >= divisor)
        return quotient + (raw < 0 ? -1 : 1);
    return quotient;
}

ColumnType columnTypeOf(const Column& c)
{
    switch (c.type) {
    // A negative scale makes any integer width a Numeric.
    case SQL_SHORT: return c.scale < 0 ? ColumnType::Numeric : ColumnType::SmallInt;
    case SQL_LONG: return c.scale < 0 ? ColumnType::Numeric : ColumnType::Integer;
    case SQL_INT64: return c.scale < 0 ? ColumnType::Numeric : ColumnType::BigInt;
    case SQL_FLOAT: return ColumnType::Float;
    case SQL_DOUBLE:
    case SQL_D_FLOAT: return ColumnType::Double;
    case SQL_TEXT: return ColumnType::Char;
    case SQL_VARYING: return ColumnType::VarChar;
    case SQL_TYPE_DATE: return ColumnType::Date;
    case SQL_TYPE_TIME: return ColumnType::Time;
    case SQL_TIMESTAMP: return ColumnType::Timestamp;
    case SQL_BLOB: return c.subType == 1 ? ColumnType::TextBlob : ColumnType::Blob;
    case SQL_BOOLEAN: return ColumnType::Boolean;
    default: return ColumnType::Other;
    }
}

std::vector<Column> describe(Firebird::IMessageMetadata* meta)
{
    detail::Status status;
    std::vector<Column> columns;
    const unsigned count = meta->getCount(&status);
    status.check();
    for (unsigned i = 0; i < count; ++i) {
        Column c;
        // Clears the low bit of the type code, which the client API sets on columns that allow
        // NULL, so comparisons against SQL_LONG and the others match either way.
        c.type = meta->getType(&status, i) & ~1u;
        c.scale = meta->getScale(&status, i);
        c.length = meta->getLength(&status, i);
        c.offset = meta->getOffset(&status, i);
        c.nullOffset = meta->getNullOffset(&status, i);
        c.subType = meta->getSubType(&status, i);
        c.charSet = meta->getCharSet(&status, i);
        const char* alias = meta->getAlias(&status, i);
        const char* field = meta->getField(&status, i);
        status.check();
        // The alias is used when present, otherwise the field name, so an expression column
        // without an alias may get an empty name.
        c.name = platform::cp1251::decode(QByteArray(alias && *alias ? alias : (field ? field : "")));
        columns.push_back(c);
    }
    return columns;
}

} // namespace

Statement::Statement(Transaction& transaction, const QString& sql, Syntax syntax)
    : m_d(std::make_unique<detail::StatementState>())
{
    auto& d = *m_d;
    d.transaction = transaction.state();
    d.sql = sql;

    ParsedSql parsed;
    if (syntax == Syntax::Named) {
        parsed = parseNamedParameters(sql);
    } else {
        parsed.sql = sql;
    }

    Firebird::IAttachment* att = d.transaction->attachment->checked();
    detail::Status status;
    const QByteArray text = detail::sqlBytes(parsed.sql);
    // The server prepares only inside a transaction; a statement made ahead
    // of its transaction's start borrows a short read-only one.
    Firebird::ITransaction* borrowed = nullptr;
    if (!d.transaction->handle)
        borrowed = detail::startTransaction(att, TransactionOptions::readOnlyCommitted());
    d.handle = att->prepare(&status, borrowed ? borrowed : d.transaction->handle, static_cast<unsigned>(text.size()),
                            text.constData(), SQL_DIALECT_V6, Firebird::IStatement::PREPARE_PREFETCH_METADATA);
    if (borrowed) {
        detail::Status end;
        borrowed->commit(&end);
        if (end.failed())
            borrowed->release();
    }
    // The prepare status is checked only after the borrowed transaction has ended, so it is ended
    // even when the prepare fails.
    status.check();
    d.type = d.handle->getType(&status);
    d.inMeta = d.handle->getInputMetadata(&status);
    d.outMeta = d.handle->getOutputMetadata(&status);
    status.check();

    const unsigned inCount = d.inMeta->getCount(&status);
    status.check();
    if (syntax == Syntax::Verbatim)
        parsed.markers = QStringList(static_cast<qsizetype>(inCount), QString());
    // A mismatch means the parser and the server found different markers, for example `:x` inside
    // a PSQL body prepared as Named.
    if (static_cast<unsigned>(parsed.markers.size()) != inCount)
        throw Error(QStringLiteral("The server sees %1 parameters, the text has %2 in: %3")
                        .arg(inCount)
                        .arg(parsed.markers.size())
                        .arg(detail::firstLine(sql)));
    for (unsigned i = 0; i < inCount; ++i) {
        d.inTypes.push_back(d.inMeta->getType(&status, i) & ~1u);
        const QString& name = parsed.markers.at(i);
        // A named marker reuses the index of an earlier marker with the same name (case ignored);
        // an empty name always appends a new parameter.
        int index = name.isEmpty() ? -1 : d.indexOf(name);
        if (index < 0) {
            index = static_cast<int>(d.names.size());
            d.names.append(name);
        }
        d.markerParam.push_back(index);
    }
    status.check();
    // Every parameter starts as NULL until a setter binds it.
    d.values.resize(static_cast<std::size_t>(d.names.size()));

    d.columns = describe(d.outMeta);
    d.outBuffer.assign(d.outMeta->getMessageLength(&status), 0);
    status.check();
}

Statement::Statement(Statement&& other) noexcept = default;
Statement& Statement::operator=(Statement&& other) noexcept = default;
Statement::~Statement() = default;

const QString& Statement::sql() const
{
    return m_d->sql;
}

int Statement::parameterCount() const
{
    return static_cast<int>(m_d->names.size());
}

QString Statement::parameterName(int index) const
{
    // Called only for its range check, which throws on a bad index.
    m_d->param(index);
    return m_d->names.at(index);
}

int Statement::parameterIndex(const QString& name) const
{
    return m_d->indexOf(name);
}

namespace {

// Resolves a name for the named setters and throws when no parameter has it; parameterIndex
// returns -1 instead.
int requireIndex(const detail::StatementState& d, const QString& name)
{
    const int index = d.indexOf(name);
    if (index < 0)
        throw Error(QStringLiteral("Unknown parameter :%1 in: %2").arg(name, detail::firstLine(d.sql)));
    return index;
}

Bound boundNull()
{
    return Bound{};
}

Bound boundInteger(Bound::Kind kind, std::int64_t value)
{
    Bound b;
    b.kind = kind;
    b.integer = value;
    return b;
}


} // namespace

void Statement::setNull(int index) { m_d->param(index) = boundNull(); }
void Statement::setNull(const QString& name) { setNull(requireIndex(*m_d, name)); }

void Statement::setInt32(int index, std::optional<std::int32_t> value)
{
    // std::nullopt binds NULL; the same holds for the other optional setters.
    m_d->param(index) = value ? boundInteger(Bound::Int32, *value) : boundNull();
}
void Statement::setInt32(const QString& name, std::optional<std::int32_t> value)
{
    setInt32(requireIndex(*m_d, name), value);
}

void Statement::setInt64(int index, std::optional<std::int64_t> value)
{
    m_d->param(index) = value ? boundInteger(Bound::Int64, *value) : boundNull();
}
void Statement::setInt64(const QString& name, std::optional<std::int64_t> value)
{
    setInt64(requireIndex(*m_d, name), value);
}

void Statement::setDouble(int index, std::optional<double> value)
{
    Bound b;
    if (value) {
        b.kind = Bound::Double;
        b.real = *value;
    }
    m_d->param(index) = b;
}
void Statement::setDouble(const QString& name, std::optional<double> value)
{
    setDouble(requireIndex(*m_d, name), value);
}

void Statement::setString(int index, const QString& value)
{
    Bound b;
    // A null QString binds NULL, while an empty but non-null one binds empty text. The text is
    // encoded to 1251 once, here.
    if (!value.isNull()) {
        b.kind = Bound::String;
        b.bytes = platform::cp1251::encode(value);
    }
    m_d->param(index) = b;
}
void Statement::setString(const QString& name, const QString& value)
{
    setString(requireIndex(*m_d, name), value);
}

void Statement::setDate(int index, const QDate& value)
{
    Bound b;
    if (value.isValid()) {
        b.kind = Bound::Date;
        b.date = detail::toIscDate(value);
    }
    m_d->param(index) = b;
}
void Statement::setDate(const QString& name, const QDate& value)
{
    setDate(requireIndex(*m_d, name), value);
}

void Statement::setTime(int index, const QTime& value)
{
    Bound b;
    if (value.isValid()) {
        b.kind = Bound::Time;
        b.time = detail::toIscTime(value);
    }
    m_d->param(index) = b;
}
void Statement::setTime(const QString& name, const QTime& value)
{
    setTime(requireIndex(*m_d, name), value);
}

void Statement::setTimestamp(int index, const QDateTime& value)
{
    Bound b;
    if (value.isValid()) {
        b.kind = Bound::Timestamp;
        b.date = detail::toIscDate(value.date());
        b.time = detail::toIscTime(value.time());
    }
    m_d->param(index) = b;
}
void Statement::setTimestamp(const QString& name, const QDateTime& value)
{
    setTimestamp(requireIndex(*m_d, name), value);
}

void Statement::setBlob(int index, const QByteArray& value)
{
    Bound b;
    // Bound as Bytes: it goes into a BLOB parameter as a blob, and into any other as VARCHAR with
    // the octets character set.
    if (!value.isNull()) {
        b.kind = Bound::Bytes;
        b.bytes = value;
    }
    m_d->param(index) = b;
}
void Statement::setBlob(const QString& name, const QByteArray& value)
{
    setBlob(requireIndex(*m_d, name), value);
}

void Statement::setValue(int index, const QVariant& value)
{
    m_d->param(index); // range check first
    // A null QVariant binds NULL whatever its type. Unsigned and long types go as Int64; types not
    // listed are bound as their toString() text.
    switch (value.isNull() ? QMetaType::UnknownType : value.typeId()) {
    case QMetaType::UnknownType: setNull(index); break;
    case QMetaType::Bool: m_d->param(index) = boundInteger(Bound::Bool, value.toBool() ? 1 : 0); break;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar: setInt32(index, value.toInt()); break;
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: setInt64(index, value.toLongLong()); break;
    case QMetaType::Float:
    case QMetaType::Double: setDouble(index, value.toDouble()); break;
    case QMetaType::QByteArray: setBlob(index, value.toByteArray()); break;
    case QMetaType::QDate: setDate(index, value.toDate()); break;
    case QMetaType::QTime: setTime(index, value.toTime()); break;
    case QMetaType::QDateTime: setTimestamp(index, value.toDateTime()); break;
    default: setString(index, value.toString()); break;
    }
}
void Statement::setValue(const QString& name, const QVariant& value)
{
    setValue(requireIndex(*m_d, name), value);
}

void Statement::clearParameters()
{
    for (Bound& b : m_d->values)
        b = boundNull();
}

void Statement::execute()
{
    auto& d = *m_d;
    Firebird::ITransaction* tra = d.transaction->checked();
    Firebird::IAttachment* att = d.transaction->attachment->checked();
    // Any open cursor and any row from an earlier run are dropped before the statement runs again.
    d.closeCursor();
    d.affected = 0;

    switch (d.type) {
    case isc_info_sql_stmt_start_trans:
    case isc_info_sql_stmt_commit:
    case isc_info_sql_stmt_rollback:
        throw Error(QStringLiteral("Transactions are ended through fb::Transaction, not by: %1")
                        .arg(detail::firstLine(d.sql)));
    default:
        break;
    }

    d.prepareInput(att, tra);
    // With no markers, nullptr is passed for both input metadata and buffer.
    Firebird::IMessageMetadata* inMeta = d.markerParam.empty() ? nullptr : d.builtMeta;
    unsigned char* inBuffer = d.markerParam.empty() ? nullptr : d.inBuffer.data();
    const bool hasOutput = !d.columns.empty();

    detail::Status status;
    if (isSelect()) {
        d.cursor = d.handle->openCursor(&status, tra, inMeta, inBuffer, d.outMeta, 0);
        status.check();
        // No row is read here; the first fetch reads it.
        d.cursorGeneration = d.transaction->generation;
        return;
    }
    d.handle->execute(&status, tra, inMeta, inBuffer, hasOutput ? d.outMeta : nullptr,
                      hasOutput ? d.outBuffer.data() : nullptr);
    status.check();
    if (hasOutput)
        d.rowCurrent = d.pendingRow = true;
    const ISC_UINT64 affected = d.handle->getAffectedRecords(&status);
    // When the server cannot report the count, affectedRows gives 0 rather than throwing.
    d.affected = status.failed() ? 0 : static_cast<std::int64_t>(affected);
}

bool Statement::fetch()
{
    auto& d = *m_d;
    // A non-select's single output row is reported once by this branch; the next fetch finds no
    // cursor and returns false.
    if (d.pendingRow) {
        d.pendingRow = false;
        return true;
    }
    d.rowCurrent = false;
    if (!d.cursor)
        return false;
    // The cursor died with its transaction (ended, restarted or detached), so only the client
    // object is released before the throw.
    if (!d.attached() || !d.transaction->handle || d.transaction->generation != d.cursorGeneration) {
        d.closeCursor();
        throw Error(QStringLiteral("The transaction of this statement ended; execute it again: %1")
                        .arg(detail::firstLine(d.sql)));
    }
    detail::Status status;
    const int result = d.cursor->fetchNext(&status, d.outBuffer.data());
    status.check();
    if (result == Firebird::IStatus::RESULT_OK) {
        d.rowCurrent = true;
        return true;
    }
    // At the end of the result set the cursor is closed right away, so later fetches return false
    // without a server call.
    d.closeCursor();
    return false;
}

void Statement::close()
{
    m_d->closeCursor();
}

bool Statement::hasRow() const
{
    return m_d->rowCurrent;
}

bool Statement::isSelect() const
{
    return m_d->type == isc_info_sql_stmt_select || m_d->type == isc_info_sql_stmt_select_for_upd;
}

std::int64_t Statement::affectedRows() const
{
    return m_d->affected;
}

std::vector<Row> Statement::fetchAll()
{
    // For a non-select with output this gives its one row, and for one without output an empty
    // list.
    execute();
    std::vector<Row> rows;
    while (fetch())
        rows.push_back(row());
    return rows;
}

int Statement::columnCount() const
{
    return static_cast<int>(m_d->columns.size());
}

QString Statement::columnName(int index) const
{
    return m_d->column(index).name;
}

QStringList Statement::columnNames() const
{
    QStringList names;
    for (const Column& c : m_d->columns)
        names.append(c.name);
    return names;
}

ColumnType Statement::columnType(int index) const
{
    return columnTypeOf(m_d->column(index));
}

int Statement::columnIndex(const QString& name) const
{
    // Case is ignored; with duplicate names the first column wins.
    for (std::size_t i = 0; i < m_d->columns.size(); ++i)
        if (m_d->columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

namespace {

int requireColumn(const Statement& s, const detail::StatementState& d, const QString& name)
{
    const int index = s.columnIndex(name);
    if (index < 0)
        throw Error(QStringLiteral("Unknown column %1 in: %2").arg(name, detail::firstLine(d.sql)));
    return index;
}

} // namespace

bool Statement::isNull(int index) const
{
    return m_d->cell(index) == nullptr;
}
bool Statement::isNull(const QString& name) const
{
    return isNull(requireColumn(*this, *m_d, name));
}

std::optional<std::int64_t> Statement::getInt64(int index) const
{
    const unsigned char* p = m_d->cell(index);
    if (!p)
        return std::nullopt;
    // Conversions: a scaled integer is rounded half away from zero (NUMERIC 12.50, stored as 1250
    // at scale -2, gives 13), a float is rounded, a boolean gives 0 or 1, and text is parsed after
    // trimming. Anything else throws.
    const Column& c = m_d->column(index);
    if (isIntegerType(c.type))
        return roundScaled(rawInteger(c, p), c.scale);
    if (c.type == SQL_FLOAT || c.type == SQL_DOUBLE || c.type == SQL_D_FLOAT) {
        const double v = std::round(rawDouble(c, p));
        // 9.2e18 lies just below the int64 maximum of about 9.22e18, so the cast that follows
        // stays in range.
        if (!std::isfinite(v) || std::fabs(v) >= 9.2e18)
            m_d->cannotConvert(index, "a 64-bit integer");
        return static_cast<std::int64_t>(v);
    }
    if (c.type == SQL_BOOLEAN)
        return *p ? 1 : 0;
    if (c.type == SQL_TEXT || c.type == SQL_VARYING) {
        bool ok = false;
        const qlonglong v = rawText(c, p).trimmed().toLongLong(&ok);
        if (ok)
            return v;
    }
    m_d->cannotConvert(index, "an integer");
}
std::optional<std::int64_t> Statement::getInt64(const QString& name) const
{
    return getInt64(requireColumn(*this, *m_d, name));
}

std::optional<std::int32_t> Statement::getInt32(int index) const
{
    const std::optional<std::int64_t> v = getInt64(index);
    if (!v)
        return std::nullopt;
    // Checks the int64 result of getInt64 against the 32-bit range, so a BIGINT of 3000000000
    // throws instead of wrapping.
    if (*v < std::numeric_limits<std::int32_t>::min() || *v > std::numeric_limits<std::int32_t>::max())
        m_d->cannotConvert(index, "a 32-bit integer");
    return static_cast<std::int32_t>(*v);
}
std::optional<std::int32_t> Statement::getInt32(const QString& name) const
{
    return getInt32(requireColumn(*this, *m_d, name));
}

std::optional<double> Statement::getDouble(int index) const
{
    const unsigned char* p = m_d->cell(index);
    if (!p)
        return std::nullopt;
    const Column& c = m_d->column(index);
    if (isIntegerType(c.type)) {
        const std::int64_t raw = rawInteger(c, p);
        // The raw integer is scaled into a double: 1250 at scale -2 gives 12.5.
        if (c.scale >= 0)
            return static_cast<double>(raw) * static_cast<double>(detail::powerOfTen(c.scale));
        return static_cast<double>(raw) / static_cast<double>(detail::powerOfTen(-c.scale));
    }
    if (c.type == SQL_FLOAT || c.type == SQL_DOUBLE || c.type == SQL_D_FLOAT)
        return rawDouble(c, p);
    if (c.type == SQL_TEXT || c.type == SQL_VARYING) {
        bool ok = false;
        const double v = rawText(c, p).trimmed().toDouble(&ok);
        if (ok)
            return v;
    }
    m_d->cannotConvert(index, "a number");
}
std::optional<double> Statement::getDouble(const QString& name) const
{
    return getDouble(requireColumn(*this, *m_d, name));
}

std::optional<QString> Statement::getString(int index) const
{
    const unsigned char* p = m_d->cell(index);
    if (!p)
        return std::nullopt;
    const Column& c = m_d->column(index);
    switch (c.type) {
    case SQL_TEXT: {
        QByteArray bytes = rawText(c, p);
        // CHAR is padded with spaces, so 'ab' in CHAR(5) arrives as "ab   " and comes back as
        // "ab". Octets data keeps its bytes, because spaces there may be data.
        if (c.charSet != detail::kCharsetOctets) {
            qsizetype end = bytes.size();
            while (end > 0 && bytes.at(end - 1) == ' ')
                --end;
            bytes.truncate(end);
        }
        return platform::cp1251::decode(bytes);
    }
    case SQL_VARYING:
        return platform::cp1251::decode(rawText(c, p));
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
        return scaledText(rawInteger(c, p), c.scale);
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        // The shortest text that reads back as the same double, so 0.1 is "0.1".
        return QString::number(rawDouble(c, p), 'g', QLocale::FloatingPointShortest);
    case SQL_BOOLEAN:
        return *p ? QStringLiteral("true") : QStringLiteral("false");
    case SQL_TYPE_DATE:
        // The date and time getters re-read the same cell, which is known to be non-NULL here, so
        // dereferencing their results is sound.
        return getDate(index)->toString(Qt::ISODate);
    case SQL_TYPE_TIME:
        return getTime(index)->toString(Qt::ISODateWithMs);
    case SQL_TIMESTAMP:
        return getDateTime(index)->toString(Qt::ISODateWithMs);
    case SQL_BLOB:
        return platform::cp1251::decode(m_d->readBlob(p));
    default:
        m_d->cannotConvert(index, "text");
    }
}
std::optional<QString> Statement::getString(const QString& name) const
{
    return getString(requireColumn(*this, *m_d, name));
}

std::optional<QDate> Statement::getDate(int index) const
{
    const unsigned char* p = m_d->cell(index);
    if (!p)
        return std::nullopt;
    const Column& c = m_d->column(index);
    if (c.type != SQL_TYPE_DATE && c.type != SQL_TIMESTAMP)
        m_d->cannotConvert(index, "a date");
    ISC_DATE date;
    std::memcpy(&date, p, sizeof date); // a timestamp starts with its date
    return detail::fromIscDate(date);
}
std::optional<QDate> Statement::getDate(const QString& name) const
{
    return getDate(requireColumn(*this, *m_d, name));
}

std::optional<QTime> Statement::getTime(int index) const
{
    const unsigned char* p = m_d->cell(index);
    if (!p)
        return std::nullopt;
    const Column& c = m_d->column(index);
    ISC_TIME time;
    if (c.type == SQL_TYPE_TIME)
        std::memcpy(&time, p, sizeof time);
    else if (c.type == SQL_TIMESTAMP)
        std::memcpy(&time, p + sizeof(ISC_DATE), sizeof time);
    else
        m_d->cannotConvert(index, "a time");
    return detail::fromIscTime(time);
}
std::optional<QTime> Statement::getTime(const QString& name) const
{
    return getTime(requireColumn(*this, *m_d, name));
}

std::optional<QDateTime> Statement::getDateTime(int index) const
{
    const unsigned char* p = m_d->cell(index);
    if (!p)
        return std::nullopt;
    const Column& c = m_d->column(index);
    if (c.type == SQL_TYPE_DATE)
        return QDateTime(*getDate(index), QTime(0, 0));
    if (c.type != SQL_TIMESTAMP)
        m_d->cannotConvert(index, "a timestamp");
    return QDateTime(*getDate(index), *getTime(index));
}
std::optional<QDateTime> Statement::getDateTime(const QString& name) const
{
    return getDateTime(requireColumn(*this, *m_d, name));
}

std::optional<QByteArray> Statement::getBlob(int index) const
{
    const unsigned char* p = m_d->cell(index);
    if (!p)
        return std::nullopt;
    const Column& c = m_d->column(index);
    if (c.type == SQL_BLOB)
        return m_d->readBlob(p);
    if (c.type == SQL_TEXT || c.type == SQL_VARYING)
        return rawText(c, p);
    m_d->cannotConvert(index, "bytes");
}
std::optional<QByteArray> Statement::getBlob(const QString& name) const
{
    return getBlob(requireColumn(*this, *m_d, name));
}

std::optional<bool> Statement::getBool(int index) const
{
    const unsigned char* p = m_d->cell(index);
    if (!p)
        return std::nullopt;
    const Column& c = m_d->column(index);
    if (c.type == SQL_BOOLEAN)
        return *p != 0;
    if (isIntegerType(c.type))
        return rawInteger(c, p) != 0;
    m_d->cannotConvert(index, "a boolean");
}
std::optional<bool> Statement::getBool(const QString& name) const
{
    return getBool(requireColumn(*this, *m_d, name));
}

QVariant Statement::value(int index) const
{
    if (isNull(index))
        return QVariant();
    // Integer columns come back as qlonglong, Numeric as double, TextBlob as decoded text, and an
    // Other column as an invalid QVariant, the same as NULL.
    switch (columnType(index)) {
    case ColumnType::SmallInt:
    case ColumnType::Integer:
    case ColumnType::BigInt: return QVariant::fromValue<qlonglong>(*getInt64(index));
    case ColumnType::Numeric:
    case ColumnType::Float:
    case ColumnType::Double: return *getDouble(index);
    case ColumnType::Char:
    case ColumnType::VarChar:
    case ColumnType::TextBlob: return *getString(index);
    case ColumnType::Date: return *getDate(index);
    case ColumnType::Time: return *getTime(index);
    case ColumnType::Timestamp: return *getDateTime(index);
    case ColumnType::Blob: return *getBlob(index);
    case ColumnType::Boolean: return *getBool(index);
    case ColumnType::Other: break;
    }
    return QVariant();
}
QVariant Statement::value(const QString& name) const
{
    return value(requireColumn(*this, *m_d, name));
}

Row Statement::row() const
{
    // Holds the current row's values in column order, with NULL as an invalid QVariant; like the
    // getters, it throws when there is no current row.
    Row r;
    r.reserve(columnCount());
    for (int i = 0; i < columnCount(); ++i)
        r.append(value(i));
    return r;
}

Firebird::IStatement* Statement::handle() const
{
    return m_d->handle;
}

} // namespace fb
