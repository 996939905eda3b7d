/*
 * Imports house meter-registration data from spreadsheet or CSV files in six kinds, and exports a
 * house's channels back to CSV. runImport checks the path and kind and gets the operator's
 * confirmation; for kind 3 it also resolves the gateway's concentrator by IP. It then reads the
 * file through readFileLines into numbered FileLine rows cut or padded to a per-kind column count,
 * and passes them to one import function. Every import feeds its rows through readLines, which
 * skips comment rows and collects one report line per fault. Kinds 1–5 run inside dm.writeUnit and
 * prepare their statements once for all rows, while kind 0 hands each row to addRadioZuv.
 * runExport writes a semicolon-separated file under DBase and returns its path.
 */
#include "registry/zuv/RegistrationFiles.h"

#include "registry/zuv/SheetReader.h"
#include "registry/zuv/ZuvRules.h"
#include "registry/zuv/ZuvStore.h"

#include "data/Tdm.h"
#include "db/Codes.h"
#include "platform/Cp1251.h"
#include "platform/Format.h"
#include "platform/Paths.h"
#include "platform/TextFile.h"
#include "ui/Operator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

namespace registry::zuv {
namespace {

// The row number follows the marker with no space and the message is appended after one space. For
// example, row 7, flat "12" and message " !X" give "[строка7] кв.12  !X".
QString reportLine(int number, const QString& flat, const QString& message)
{
    return QStringLiteral("[строка%1] кв.%2 %3").arg(number).arg(flat, message);
}

// Keeps only values from 1 up to INT_MAX, so the cast below is exact. Zero, negatives, oversized
// numbers and text that parseDecimal rejects all give nullopt.
std::optional<int> positiveInt(const QString& text)
{
    const auto v = parseDecimal(text);
    if (!v || *v <= 0 || *v > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(*v);
}

/// A number of a kind-0 file: decimal, or hexadecimal after "$".
std::optional<qint64> fileNumber(const QString& text)
{
    // The text is trimmed before the "$" test, so leading spaces in front of the "$" still select
    // hexadecimal.
    const QString t = text.trimmed();
    if (t.startsWith(QLatin1Char('$')))
        return parseHex(t.mid(1));
    return parseDecimal(t);
}

// Text that parses as decimal is used as the code itself and must lie in 1..32767. For example,
// "0" or "40000" gives nullopt and does not fall back to a name search. Any other text goes to
// serviceCode, which looks names up in the database through serviceByName.
std::optional<int> lookupService(app::Tdm& dm, const QString& text)
{
    if (const auto n = parseDecimal(text))
        return *n > 0 && *n < 32768 ? std::optional<int>(int(*n)) : std::nullopt;
    return serviceCode(text, [&](const QString& name) { return serviceByName(dm, name); });
}

// Only cold water, hot water and heating are filtered by the target's check flags; any other
// service code always passes.
bool serviceChecked(const HouseTarget& t, int service)
{
    switch (service) {
    case db::service::ColdWater:
        return t.coldWater;
    case db::service::HotWater:
        return t.hotWater;
    case db::service::Heating:
        return t.heating;
    default:
        return true;
    }
}

/// The loop of every import: `read` sees each line that is no comment and
/// reports it through `note(flat, message)`; every line counts as processed,
/// and so does the final empty read.
template <class Read>
ImportReport readLines(const std::vector<FileLine>& lines, Read&& read)
{
    ImportReport report;
    // runImport's "more than one" test relies on this extra count: a file with no lines reports 1,
    // and runImport shows that as an empty or locked file.
    report.processed = int(lines.size()) + 1;
    for (const FileLine& line : lines)
        if (!line.comment)
            read(line, [&](const QString& flat, const QString& message) {
                report.lines << reportLine(line.number, flat, message);
            });
    return report;
}

/// The concentrator's house and model; nullopt when it is not registered.
std::optional<std::pair<int, int>> concentratorOwner(app::Tdm& dm, qint64 number)
{
    // Null HOUSE_ID or MODEL_ID values read as 0, so a registered row with nulls still yields an
    // owner (0, 0) rather than nullopt. The number is narrowed to int for binding.
    fb::Statement st = dm.readStatement(QStringLiteral("select HOUSE_ID, MODEL_ID from CONC where ID_CONC = :c"));
    st.setInt32(QStringLiteral("c"), int(number));
    st.execute();
    std::optional<std::pair<int, int>> owner;
    if (st.fetch())
        owner = std::make_pair(st.getInt32(0).value_or(0), st.getInt32(1).value_or(0));
    st.close();
    return owner;
}

} // namespace

QStringList fileKindNames()
{
    // The entries are indexed by kind 0..5. runImport reads entry [kind] for its confirmation text
    // after checking the range, so this order must match the kind constants.
    return {QStringLiteral("Данные регистрации ИПУ"), QStringLiteral("Данные показаний ИПУ (новый формат)"),
            QStringLiteral("Обновить сер.номера, комментарии"), QStringLiteral("Данные ADFWeb"),
            QStringLiteral("Лицевые счета (simple)"), QStringLiteral("Данные регистрации IP-устройств")};
}

QString ImportReport::text() const
{
    // Each line, including the last, ends with CRLF; an empty list gives an empty string.
    QString t;
    for (const QString& line : lines)
        t += line + QStringLiteral("\r\n");
    return t;
}

// Rows are numbered from 1. Each row has exactly `fields` entries, so the importers can index
// columns without bounds checks. On an unsupported suffix or a file that cannot be opened it
// returns nullopt and, when `error` is not null, fills it with a message.
std::optional<std::vector<FileLine>> readFileLines(const QString& path, int fields, bool skipComments,
                                                   QString* error)
{
    // The suffix is compared in lower case, so ".XLSX" and ".Csv" are both accepted; every other
    // suffix is refused.
    const QString suffix = QFileInfo(path).suffix().toLower();
    std::vector<FileLine> result;
    if (suffix == QLatin1String("xlsx")) {
        auto sheet = readXlsx(path, error);
        if (!sheet)
            return std::nullopt;
        int number = 0;
        // The row is copied, so padding it leaves the sheet unchanged. The number advances for
        // every sheet row, and xlsx rows are never marked as comments, whatever skipComments says.
        for (QStringList row : sheet->rows) {
            ++number;
            // Short rows are padded with empty strings, and mid() drops any columns past `fields`.
            // For example, with fields 3 a row (a, b) becomes (a, b, "").
            while (row.size() < fields)
                row << QString();
            result.push_back({number, row.mid(0, fields), false});
        }
        return result;
    }
    if (suffix != QLatin1String("csv")) {
        if (error)
            *error = QStringLiteral("Формат файла не поддерживается (следует сохранить его как .xlsx или .csv): ") + path;
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Не удалось открыть файл: ") + path;
        return std::nullopt;
    }
    QByteArray bytes = file.readAll();
    QString text;
    // A leading three-byte UTF-8 byte-order mark selects UTF-8 and is stripped; any other bytes
    // are decoded as cp1251.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        text = QString::fromUtf8(bytes.mid(3));
    else
        text = platform::cp1251::decode(bytes);
    const QStringList lines = platform::textfile::splitLines(text);
    for (int i = 0; i < lines.size(); ++i) {
        // With skipComments false no CSV row is marked as a comment, so readLines passes every row
        // to the importer.
        result.push_back({i + 1, splitFields(lines[i], fields), skipComments && isCommentLine(lines[i])});
    }
    return result;
}

// --- kind 0 ---------------------------------------------------------------------

ImportReport importRegistration(app::Tdm& dm, const std::vector<FileLine>& lines, const HouseTarget& target,
                                qint64 setupMac)
{
    // A positive setupMac selects the setup column layout, and that MAC becomes the RP MAC of
    // every row in the file.
    const bool setup = setupMac > 0;
    // Remembers the last flat accepted, so rows with a blank or unusable flat column inherit it.
    std::optional<int> previousFlat;
    return readLines(lines, [&](const FileLine& line, const auto& note) {
        const QStringList& f = line.fields;
        // ordinary: flat; service; serial; type; conc; input; comment; RP number; RP MAC; position
        // setup:    flat; service; type; serial; KM MAC; input; comment; RP number; position
        const QString typeText = (setup ? f[2] : f[3]).trimmed();
        // Rows without a type, and setup rows whose type is "0", are skipped silently, with no
        // fault line.
        if (typeText.isEmpty() || (setup && typeText == QLatin1String("0")))
            return;
        // A positive integer is taken as is, and an explicit 0 is kept as flat 0. Blank text,
        // other text or negatives fall back to the previous flat. For example, rows "5", "", "-3"
        // all resolve to flat 5; a leading row with no usable flat is skipped silently.
        std::optional<int> flat = parseDecimal(f[0]) ? positiveInt(f[0]) : std::nullopt;
        if (const auto v = parseDecimal(f[0]); v && *v == 0)
            flat = 0;
        if (!flat) {
            if (!previousFlat)
                return;
            flat = previousFlat;
        }
        // Reached only with a resolved flat, so flat 0 is carried forward as well.
        previousFlat = flat;
        const QString flatText = QString::number(*flat);
        auto fault = [&](const QString& message) { note(flatText, message); };

        const QString serial = (setup ? f[3] : f[2]).trimmed();
        const QString concText = f[4].trimmed();
        // In setup files the concentrator column is always hexadecimal; in ordinary files it is
        // decimal, or hexadecimal after "$".
        const std::optional<qint64> conc = setup ? parseHex(concText) : fileNumber(concText);
        const auto input = parseDecimal(f[5]);
        const QString comment = f[6].trimmed();
        const auto rpNumber = fileNumber(f[7]);
        // In setup files the RP MAC comes from the file name, because the ninth column there holds
        // the position instead.
        const std::optional<qint64> rpMac = setup ? std::optional<qint64>(setupMac) : fileNumber(f[8]);
        const auto position = parseDecimal(setup ? f[8] : f[9]);

        // The checks run in this order and stop at the first fault, so each row reports at most
        // one validation message and adds nothing.
        if (!conc || *conc == 0) {
            fault(QStringLiteral(" !Концентратор=0"));
            return;
        }
        // Comparing with kStartMac decides radio versus wired. That choice sets the channel limit
        // (2 or 16), whether RP fields are required, and the model (4 or 2) that an existing
        // concentrator must have.
        const bool radio = *conc > kStartMac;
        if (!(radio ? isKmMac(*conc) : isWiredNumber(*conc))) {
            fault(QStringLiteral(" !Концентратор=") + concText);
            return;
        }
        if (!input || *input == 0) {
            fault(QStringLiteral(" !Канал=0"));
            return;
        }
        // After the zero check, a negative or too-high channel is reported with its raw text. For
        // example, channel 3 on a radio concentrator is rejected.
        if (*input < 0 || *input > (radio ? 2 : 16)) {
            fault(QStringLiteral(" !Канал=") + f[5].trimmed());
            return;
        }
        // The service text is upper-cased before the lookup, so names match regardless of case as
        // written in the file.
        const auto service = lookupService(dm, f[1].trimmed().toUpper());
        if (!service) {
            fault(QStringLiteral(" !Ресурс=") + f[1].trimmed());
            return;
        }
        const auto type = parseDecimal(typeText);
        // The meter type must lie in 1..999; anything else, including text that does not parse,
        // gives the same message.
        if (!type || *type <= 0 || *type >= 1000) {
            fault(QStringLiteral(" !ID_прибора=0"));
            return;
        }
        // Both limits count QString characters after trimming.
        if (serial.size() > 32 || comment.size() > 32) {
            fault(QStringLiteral(" !Длина поля > 32"));
            return;
        }
        // Wired rows keep zero RP number, MAC and position.
        int rpNum = 0, rpPos = 0;
        qint64 rpMacValue = 0;
        if (radio) {
            // The RP number must be positive and below kStartMac.
            if (!rpNumber || *rpNumber <= 0 || *rpNumber >= kStartMac) {
                fault(QStringLiteral(" !ЗУВ_РП=0"));
                return;
            }
            if (!rpMac || *rpMac <= 0) {
                fault(QStringLiteral(" !МАС_ЗУВ_РП=0"));
                return;
            }
            if (!isRpMac(*rpMac)) {
                fault(QStringLiteral(" !МАС_ЗУВ_РП=") + (setup ? concentratorText(*rpMac) : f[8].trimmed()));
                return;
            }
            rpNum = int(*rpNumber);
            rpMacValue = *rpMac;
            // A missing position becomes 0; only 0..16 is accepted.
            rpPos = int(position.value_or(0));
            if (rpPos < 0 || rpPos > 16) {
                fault(QStringLiteral(" !Вх.РП=") + (setup ? f[8] : f[9]).trimmed());
                return;
            }
        }
        // A line never adds to a concentrator of another house or model.
        if (const auto owner = concentratorOwner(dm, *conc)) {
            // The expected model is 4 for radio and 2 for wired. A concentrator that is not yet
            // registered passes this check and is left to addRadioZuv.
            const int wanted = radio ? 4 : 2;
            if (owner->first != target.house || owner->second != wanted) {
                fault(QStringLiteral(" Концентратор %1 зарегистрирован по другому адресу или другого типа")
                          .arg(concText));
                return;
            }
        }
        ZuvRegistration r;
        r.house = target.house;
        r.flat = *flat;
        r.service = *service;
        r.meterType = int(*type);
        r.serial = serial;
        r.concentrator = *conc;
        r.input = int(*input);
        r.comment = comment;
        r.rpNumber = rpNum;
        r.rpMac = rpMacValue;
        r.rpPosition = rpPos;
        r.moveMode = 1;
        // Unlike the other kinds, this loop runs outside dm.writeUnit. Database errors are caught
        // per row, so one failing row is reported and the next row still runs.
        try {
            const ZuvResult res = addRadioZuv(dm, r);
            // Each known result code maps to its own message. Code 5 is matched as a literal, and
            // any other code is reported with its number.
            switch (res.res) {
            case kDone:
                break;
            case kNumberInUse:
                fault(QStringLiteral(" Номер ЗУВ-16 (МАС ЗУВ-КМ) уже используется %1").arg(*conc));
                break;
            case kInputInUse:
                fault(QStringLiteral(" Вход ЗУВ уже используется:  %1 %2").arg(*conc).arg(*input));
                break;
            case kNoMeterType:
                fault(QStringLiteral(" Прибор учета не найден."));
                break;
            case kDuplicateSerial:
                fault(QStringLiteral(" Дубль серийного номера прибора учета: %1 %2 %3").arg(serial).arg(*type).arg(concText));
                break;
            case 5:
                fault(QStringLiteral(" Вход ЗУВ-16 уже используется %1 %2").arg(*conc).arg(*input));
                break;
            default:
                fault(QStringLiteral(" Ошибка ") + QString::number(res.res));
            }
        } catch (const fb::Error& e) {
            fault(QStringLiteral(" Ошибка запроса: ") + e.message());
        }
    });
}

// --- kind 1 ---------------------------------------------------------------------

ImportReport importReadings(app::Tdm& dm, const std::vector<FileLine>& lines, const HouseTarget& target)
{
    // All rows run inside one writeUnit. The lookup and write statements are prepared once and
    // rebound for each row.
    return dm.writeUnit([&] {
        // Matches a channel only when its concentrator belongs to the target house, so a channel
        // in another house reads as not found.
        fb::Statement find = dm.writeStatement(QStringLiteral(
            "select c.ID_CHANNEL, c.UIN from CHANNEL c join CONC k on k.ID_CONC = c.CONC_ID "
            "where c.CONC_ID = :c and c.CHANNEL_NUMBER = :ch and k.HOUSE_ID = :h"));
        // Keyed on channel, day_night, rec_date and a, so importing the same date again overwrites
        // the value instead of adding a row. day_night, a and b are fixed at 0, 2 and 0.
        fb::Statement write = dm.writeStatement(QStringLiteral(
            "update or insert into COUNTER_ETALON (channel_id,day_night,rec_date,r_value,a,b) "
            "values (:p1,0,:p3,:p4,2,0) matching (channel_id, day_night, rec_date, a)"));
        return readLines(lines, [&](const FileLine& line, const auto& note) {
            const QStringList& f = line.fields;
            const QString flatText = f[0].trimmed();
            auto fault = [&](const QString& m) { note(flatText, m); };
            const QString valueText = f[7].trimmed();
            const QString dateText = f[8].trimmed();
            // Rows with no value or date are reported only when the flat is a positive integer;
            // header or blank rows pass silently.
            if (valueText.isEmpty() || dateText.isEmpty()) {
                if (positiveInt(flatText))
                    fault(QStringLiteral("Нет показаний"));
                return;
            }
            const auto service = lookupService(dm, f[1]);
            // An unknown service does not stop the row here. A service whose check flag is off is
            // reported and skipped, and this happens before the flat test, so such rows are
            // reported even when the flat is not a number.
            if (service && !serviceChecked(target, *service)) {
                fault(*service == db::service::ColdWater ? QStringLiteral("Игнорируем счетчик ХВС")
                      : *service == db::service::HotWater ? QStringLiteral("Игнорируем счетчик ГВС")
                                              : QStringLiteral("Игнорируем счетчик ОТО"));
                return;
            }
            // From here on, rows whose flat is not a positive integer are skipped silently.
            if (!positiveInt(flatText))
                return;
            const QString concText = f[4].trimmed();
            const QString inputText = f[5].trimmed();
            // A plain date is tried first, then a date-time whose date part is used. A date more
            // than one day after today is rejected as a bad format.
            std::optional<QDate> date = platform::fmt::parseDate(dateText);
            if (!date)
                if (const auto t = platform::fmt::parseDateTime(dateText))
                    date = t->date();
            if (!date || *date > QDate::currentDate().addDays(1)) {
                fault(QStringLiteral(" Не верный формат даты Конц. = %1, Канал = %2").arg(concText, inputText));
                return;
            }
            const auto conc = parseDecimal(concText);
            const auto input = parseDecimal(inputText);
            std::optional<int> channel;
            QString registeredSerial;
            // The range guards keep the int casts exact. Out-of-range or unparsable numbers skip
            // the query and end at the "registration not found" fault below.
            if (conc && input && *conc > 0 && *conc <= std::numeric_limits<int>::max() && *input > 0 && *input < 32768) {
                find.setInt32(QStringLiteral("c"), int(*conc));
                find.setInt32(QStringLiteral("ch"), int(*input));
                find.setInt32(QStringLiteral("h"), target.house);
                find.execute();
                if (find.fetch()) {
                    channel = find.getInt32(0);
                    // The registered serial is trimmed, and a null one becomes empty for the
                    // comparison.
                    registeredSerial = find.getString(1).value_or(QString()).trimmed();
                }
                find.close();
            }
            if (!channel) {
                fault(QStringLiteral(" Не найдены данные регистрации Конц. = %1, Канал = %2").arg(concText, inputText));
                return;
            }
            const QString serial = f[2].trimmed();
            // A blank serial in the file skips the comparison; a non-blank one must equal the
            // registered serial exactly.
            if (!serial.isEmpty() && serial != registeredSerial) {
                fault(QStringLiteral(" Сер.номер %1 не совпадает с зарегистрированным %2 Конц. = %3, Канал = %4")
                          .arg(serial, registeredSerial, concText, inputText));
                return;
            }
            const auto value = platform::fmt::parseNumber(valueText);
            if (!value) {
                fault(QStringLiteral("Не могу определить значение показания"));
                return;
            }
            // A reading taken at 00 hours closes the day before.
            write.setInt32(QStringLiteral("p1"), *channel);
            // For example, a reading dated on day D is stored with the timestamp midnight at the
            // start of day D−1.
            write.setTimestamp(QStringLiteral("p3"), QDateTime(date->addDays(-1), QTime(0, 0)));
            write.setDouble(QStringLiteral("p4"), *value);
            try {
                // Write failures are reported per row and the loop goes on.
                write.execute();
            } catch (const fb::Error& e) {
                fault(QStringLiteral(" Ошибка запроса: ") + e.message());
            }
        });
    });
}

// --- kind 2 ---------------------------------------------------------------------

ImportReport importSerials(app::Tdm& dm, const std::vector<FileLine>& lines, const HouseTarget& target)
{
    // All rows run inside one writeUnit, and one update statement is reused for every row.
    return dm.writeUnit([&] {
        // The subquery limits the update to the target house's concentrators, so rows for other
        // houses change nothing and end as "not found".
        fb::Statement update = dm.writeStatement(QStringLiteral(
            "update CHANNEL set UIN = :U, WINP = :W where CONC_ID = :c and CHANNEL_NUMBER = :ch "
            "and CONC_ID in (select ID_CONC from CONC where HOUSE_ID = :h)"));
        return readLines(lines, [&](const FileLine& line, const auto& note) {
            const QStringList& f = line.fields;
            const QString flatText = f[0].trimmed();
            // Rows whose flat column is not decimal (headers, blanks) are skipped silently; zero
            // or negative flats still go on.
            if (!parseDecimal(flatText))
                return;
            auto fault = [&](const QString& m) { note(flatText, m); };
            QString serial = f[2].trimmed();
            // A blank serial is stored as "0" rather than as empty text.
            if (serial.isEmpty())
                serial = QStringLiteral("0");
            const auto conc = parseDecimal(f[4]);
            const auto input = parseDecimal(f[5]);
            // Concentrator 1..INT_MAX, channel 1..32767, and serial and comment of at most 32
            // characters; every failure gives the same message.
            if (!conc || !input || *conc <= 0 || *conc > std::numeric_limits<int>::max() || *input <= 0
                || *input > 32767 || serial.size() > 32 || f[6].trimmed().size() > 32) {
                fault(QStringLiteral("Ошибка параметров"));
                return;
            }
            try {
                update.setString(QStringLiteral("U"), serial);
                update.setString(QStringLiteral("W"), f[6].trimmed());
                update.setInt32(QStringLiteral("c"), int(*conc));
                update.setInt32(QStringLiteral("ch"), int(*input));
                update.setInt32(QStringLiteral("h"), target.house);
                update.execute();
                // No affected row means no channel with that concentrator and channel number
                // exists in the house.
                if (update.affectedRows() == 0)
                    fault(QStringLiteral(" Не найдены данные регистрации Конц. = %1, Канал = %2")
                              .arg(f[4].trimmed(), f[5].trimmed()));
            } catch (const fb::Error&) {
                // Database errors are reported with the same generic message, without the error
                // text.
                fault(QStringLiteral("Ошибка параметров"));
            }
        });
    });
}

// --- kind 3 ---------------------------------------------------------------------

std::optional<int> gatewayByIp(app::Tdm& dm, const QString& ip)
{
    // Returns the first matching concentrator ID. No row, or a null ID, gives nullopt, and
    // runImport then refuses the gateway import.
    fb::Statement st = dm.readStatement(QStringLiteral("select id_conc from CONC where ip_address = :IP"));
    st.setString(QStringLiteral("IP"), ip);
    st.execute();
    std::optional<int> id;
    if (st.fetch())
        id = st.getInt32(0);
    st.close();
    return id;
}

ImportReport importGateway(app::Tdm& dm, const std::vector<FileLine>& lines, int concentrator)
{
    return dm.writeUnit([&] {
        // Each row calls ADD_ADFWEB once and reads its single RES value.
        fb::Statement add = dm.writeStatement(QStringLiteral("select RES from ADD_ADFWEB (:f, :s, :c, :ch, :u)"));
        return readLines(lines, [&](const FileLine& line, const auto& note) {
            const QStringList& f = line.fields;
            const QString flatText = f[0].trimmed();
            auto fault = [&](const QString& m) { note(flatText, m); };
            // Flat 0 up to INT_MAX is accepted; unlike kind 0, a bad flat is reported rather than
            // inherited.
            const auto flat = parseDecimal(flatText);
            if (!flat || *flat < 0 || *flat > std::numeric_limits<int>::max()) {
                fault(QStringLiteral("Номер квартиры не число"));
                return;
            }
            const QString serial = f[2].trimmed();
            // A blank serial or "0" is rejected.
            if (serial.isEmpty() || serial == QLatin1String("0")) {
                fault(QStringLiteral("ИД прибора 0 или не указан"));
                return;
            }
            const auto service = lookupService(dm, f[1]);
            if (!service) {
                fault(QStringLiteral(" !Ресурс=") + f[1].trimmed());
                return;
            }
            try {
                add.setInt32(QStringLiteral("f"), int(*flat));
                add.setInt32(QStringLiteral("s"), *service);
                add.setInt32(QStringLiteral("c"), concentrator);
                // The channel number is the row's file number, so reordering or inserting rows in
                // the file changes the channels the meters get.
                add.setInt32(QStringLiteral("ch"), line.number);
                add.setString(QStringLiteral("u"), serial);
                add.execute();
                // No result row, or a null RES, is treated as -1. RES 1 means a duplicate meter
                // identifier, and any other nonzero value is reported with its code.
                const int res = add.fetch() ? add.getInt32(0).value_or(-1) : -1;
                // Closed before the next row executes the same statement again.
                add.close();
                if (res == 1)
                    fault(QStringLiteral(" Дубль идентификатора прибора"));
                else if (res != 0)
                    fault(QStringLiteral(" Ошибка %1 ").arg(res));
            } catch (const fb::Error& e) {
                fault(QStringLiteral(" Ошибка -1 ") + e.message());
            }
        });
    });
}

// --- kind 4 ---------------------------------------------------------------------

ImportReport importAccounts(app::Tdm& dm, const std::vector<FileLine>& lines, const HouseTarget& target)
{
    // Exactly ten ASCII digits, anchored at both ends; the pattern is static, so it is compiled
    // once.
    static const QRegularExpression account(QStringLiteral("^[0-9]{10}$"));
    return dm.writeUnit([&] {
        fb::Statement update = dm.writeStatement(QStringLiteral(
            "update CHANNEL set PERSONALACCOUNT = :P where FLAT = :FL and conc_id in "
            "(select id_conc from CONC where house_id = :h)"));
        // Consecutive rows with the same raw flat text are processed once. For example, "12",
        // "12", "14", "12" updates flat 12 twice and flat 14 once.
        QString previous;
        bool first = true;
        return readLines(lines, [&](const FileLine& line, const auto& note) {
            QString flatText = line.fields[0].trimmed();
            if (!first && flatText == previous)
                return;
            first = false;
            previous = flatText;
            // Only the text before the first space is kept, so "12 A" becomes "12". The duplicate
            // test above still compares the full text.
            flatText = flatText.section(QLatin1Char(' '), 0, 0);
            auto fault = [&](const QString& m) { note(flatText, m); };
            const auto flat = parseDecimal(flatText);
            // Flat 0 up to INT_MAX is accepted.
            if (!flat || *flat < 0 || *flat > std::numeric_limits<int>::max()) {
                fault(QStringLiteral("Номер квартиры не число"));
                return;
            }
            const QString value = line.fields[1].trimmed();
            if (!account.match(value).hasMatch()) {
                fault(QStringLiteral("Лицевой счет не из 10 цифр: ") + value);
                return;
            }
            // Sets the account on every channel with this flat in the house's concentrators. The
            // affected count is not checked, so an unknown flat changes nothing and reports
            // nothing.
            update.setString(QStringLiteral("P"), value);
            update.setInt32(QStringLiteral("FL"), int(*flat));
            update.setInt32(QStringLiteral("h"), target.house);
            update.execute();
        });
    });
}

// --- kind 5 ---------------------------------------------------------------------

namespace {

// The fields that decide whether a row without a concentrator number shares the previous row's
// concentrator. `type` holds the meter type only when it is 1000 or more, and 0 otherwise, so all
// types below 1000 share.
struct IpDeviceKey {
    QString rs, ip;
    int interface = 0, interfaceNumber = 0, type = 0;
};

} // namespace

ImportReport importIpDevices(app::Tdm& dm, const std::vector<FileLine>& lines, const HouseTarget& target)
{
    // previousKey and previousConc describe the last row that was written successfully.
    return dm.writeUnit([&] {
        std::optional<IpDeviceKey> previousKey;
        int previousConc = 0;
        return readLines(lines, [&](const FileLine& line, const auto& note) {
            // A copy of the fields, trimmed, so the defaults below can be filled in.
            QStringList f = line.fields;
            for (QString& field : f)
                field = field.trimmed();
            const auto flat = parseDecimal(f[0]);
            // Rows whose flat is not 0..INT_MAX are skipped silently.
            if (!flat || *flat < 0 || *flat > std::numeric_limits<int>::max())
                return;
            auto fault = [&](const QString& m) { note(f[0], m); };
            const auto type = parseDecimal(f[3]);
            // A blank RS number is derived from the type and serial when both are present.
            if (f[9].isEmpty() && type && !f[2].isEmpty())
                f[9] = derivedRsNumber(int(*type), f[2]);
            // Blank columns get defaults: channel 1, port 5000, master 2, interface RS-485, speed
            // 9600, data 8, parity N and stop bit 1.
            const struct { int index; const char* value; } defaults[] = {
                {5, "1"}, {8, "5000"}, {10, "2"}, {11, "RS-485"}, {13, "9600"}, {14, "8"}, {15, "N"}, {16, "1"}};
            for (const auto& d : defaults)
                if (f[d.index].isEmpty())
                    f[d.index] = QString::fromLatin1(d.value);
            // After the defaults, every column 0..18 except the concentrator (4), the comment (6)
            // and the extra info (18) must be filled in.
            bool complete = true;
            for (int i = 0; i < 19; ++i)
                if (i != 4 && i != 6 && i != 18 && f[i].isEmpty())
                    complete = false;
            if (!complete) {
                fault(QStringLiteral("Не заполнены нужные поля в строке"));
                return;
            }
            const auto interface = interfaceCode(f[11]);
            const auto interfaceNumber = parseDecimal(f[12]);
            // The interface must be recognised by interfaceCode, and its number must lie in 0..2.
            if (!interface || !interfaceNumber || *interfaceNumber < 0 || *interfaceNumber >= 3) {
                fault(QStringLiteral("Не корректно указан Интерфейс"));
                return;
            }
            const auto speed = parseDecimal(f[13]);
            const auto data = parseDecimal(f[14]);
            // Speed must be 1..INT_MAX and data bits 1..64.
            if (!speed || !data || *speed <= 0 || *data <= 0 || *speed > std::numeric_limits<int>::max() || *data > 64) {
                fault(QStringLiteral("Не корректно указана Скорость/Данные"));
                return;
            }
            const auto parity = parityCode(f[15]);
            if (!parity) {
                fault(QStringLiteral("Не корректно указана Четность"));
                return;
            }
            const auto stop = parseDecimal(f[16]);
            // Stop bits may only be 1 or 2.
            if (!stop || *stop <= 0 || *stop > 2) {
                fault(QStringLiteral("Не корректно указан Стоп_бит"));
                return;
            }
            const auto rs = parseDecimal(f[9]);
            if (!rs || *rs < 0 || *rs > std::numeric_limits<int>::max()) {
                fault(QStringLiteral("Не корректно указан RS-номер"));
                return;
            }
            const auto port = parseDecimal(f[8]);
            if (!port || *port <= 0 || *port > 65535) {
                fault(QStringLiteral("Не корректно указан Порт"));
                return;
            }
            if (!platform::paths::isValidIPv4(f[7])) {
                fault(QStringLiteral("Не корректно указан IP-адрес"));
                return;
            }
            const auto input = parseDecimal(f[5]);
            const auto master = parseDecimal(f[10]);
            const auto interval = parseDecimal(f[17]);
            const auto service = lookupService(dm, f[1]);
            // Type 1..1999, channel 1..32767, master 0..1000, interval 0..1000000 minutes, a known
            // service, serial and comment of at most 32 characters, and extra info of at most 255;
            // any failure gives one message.
            if (!type || *type <= 0 || *type >= 2000 || !input || *input <= 0 || *input > 32767 || !master
                || *master < 0 || *master > 1000 || !interval || *interval < 0 || *interval > 1000000 || !service
                || f[2].size() > 32 || f[6].size() > 32 || f[18].size() > 255) {
                fault(QStringLiteral("Не корректно указаны Тип/Канал/Мастер/Интервал/Ресурс"));
                return;
            }
            // Types from 1000 up get model 111; lower types get model 5.
            const int model = *type >= 1000 ? 111 : 5;
            const IpDeviceKey key{f[9], f[7], *interface, int(*interfaceNumber), *type >= 1000 ? int(*type) : 0};
            int conc = 0;
            // The concentrator is chosen in this order: an explicit number in column 4, then the
            // previous written row's concentrator when the key matches, then an existing
            // concentrator in the house with the same RS number, IP and interface, and finally a
            // new number.
            if (!f[4].isEmpty()) {
                const auto given = parseDecimal(f[4]);
                if (!given || *given <= 0 || *given > std::numeric_limits<int>::max()) {
                    fault(QStringLiteral("Не корректно указан Номер концентратора"));
                    return;
                }
                conc = int(*given);
            } else if (previousKey && previousKey->rs == key.rs && previousKey->ip == key.ip
                       && previousKey->interface == key.interface
                       && previousKey->interfaceNumber == key.interfaceNumber && previousKey->type == key.type) {
                conc = previousConc;
            } else {
                // Among matches, the lowest ID is taken. For types below 1000, any concentrator
                // that has a channel with a device below 1000 qualifies; otherwise the device must
                // match exactly.
                fb::Statement find = dm.writeStatement(QStringLiteral(
                    "select first 1 k.ID_CONC from CONC k join CONC_IP_NASTR n on n.CONC_ID = k.ID_CONC "
                    "where k.HOUSE_ID = :h and k.RS_NUM = :rs and k.IP_ADDRESS = :ip and n.RS_INTERFACE = :i "
                    "and n.RS_INTERFACE_NUM = :n and exists (select 1 from CHANNEL c where c.CONC_ID = k.ID_CONC "
                    "and (c.DEVICE_ID = :t or (:t < 1000 and c.DEVICE_ID < 1000))) order by k.ID_CONC"));
                find.setInt32(QStringLiteral("h"), target.house);
                find.setInt32(QStringLiteral("rs"), int(*rs));
                find.setString(QStringLiteral("ip"), f[7]);
                find.setInt32(QStringLiteral("i"), *interface);
                find.setInt32(QStringLiteral("n"), int(*interfaceNumber));
                find.setInt32(QStringLiteral("t"), int(*type));
                find.execute();
                if (find.fetch())
                    conc = find.getInt32(0).value_or(0);
                find.close();
                if (conc == 0) {
                    // Gathers every concentrator ID across all houses, with nulls read as 0, and
                    // nextIpDeviceNumber picks the new number from that set.
                    QSet<int> used;
                    fb::Statement all = dm.writeStatement(QStringLiteral("select ID_CONC from CONC"));
                    all.execute();
                    while (all.fetch())
                        used.insert(all.getInt32(0).value_or(0));
                    all.close();
                    conc = db::nextIpDeviceNumber(used);
                }
            }
            // A line never moves another house's device nor turns another model into an IP device.
            if (const auto owner = concentratorOwner(dm, conc);
                owner && (owner->first != target.house || owner->second != model)) {
                fault(QStringLiteral(" Концентратор %1 зарегистрирован по другому адресу или другого типа").arg(conc));
                return;
            }
            try {
                // The block is the unit of the line: it fails whole.
                fb::Statement write(dm.Tr2(), QStringLiteral(
                    "execute block (id_c integer = ?, m integer = ?, h integer = ?, ip varchar(15) = ?, "
                    "port integer = ?, rsn integer = ?, m1 integer = ?, intv integer = ?, "
                    "rsi integer = ?, rsin integer = ?, rsb integer = ?, rsd integer = ?, "
                    "rsp integer = ?, rsst integer = ?, dop varchar(255) = ?, chn integer = ?, "
                    "dev integer = ?, uin varchar(32) = ?, sid integer = ?, fl integer = ?, "
                    "cmt varchar(32) = ?) as begin "
                    "update or insert into conc (id_conc,model_id,house_id,ip_address,ip_port,rs_num) "
                    "values (:id_c,:m,:h,:ip,:port,:rsn) matching (id_conc); "
                    "update or insert into conc_ip_nastr (conc_id, master, arctype, interval_oprosa, rs_interface, "
                    "rs_interface_num, rs_baud, rs_data, rs_parity, rs_stopbit, dop_info) "
                    "values (:id_c,:m1,7,:intv,:rsi,:rsin,:rsb,:rsd,:rsp,:rsst,:dop) matching (conc_id); "
                    "update or insert into CHANNEL (conc_id, channel_number, device_id, uin, serv_id, flat, in_out, "
                    "winp, personalaccount, kt) values (:id_c,:chn, :dev, :uin, :sid, :fl, 0, :cmt, '',1) "
                    "matching (conc_id, channel_number); end"),
                                    fb::Syntax::Verbatim);
                write.setInt32(0, conc);
                write.setInt32(1, model);
                write.setInt32(2, target.house);
                write.setString(3, f[7]);
                write.setInt32(4, int(*port));
                write.setInt32(5, int(*rs));
                write.setInt32(6, int(*master));
                // The interval is given in minutes and stored in seconds: 15 becomes 900.
                // exportIpDevices divides by 60 to turn it back.
                write.setInt32(7, int(*interval) * 60);
                write.setInt32(8, *interface);
                write.setInt32(9, int(*interfaceNumber));
                write.setInt32(10, int(*speed));
                write.setInt32(11, int(*data));
                write.setInt32(12, *parity);
                write.setInt32(13, int(*stop));
                write.setString(14, f[18]);
                write.setInt32(15, int(*input));
                write.setInt32(16, int(*type));
                write.setString(17, f[2]);
                write.setInt32(18, *service);
                write.setInt32(19, int(*flat));
                write.setString(20, f[6]);
                write.execute();
                // The key is remembered only after a successful write, so a failed row never
                // becomes the source for reuse.
                previousKey = key;
                previousConc = conc;
            } catch (const fb::Error& e) {
                fault(QStringLiteral(" Ошибка запроса: ") + e.message());
            }
        });
    });
}

// --- exports ----------------------------------------------------------------------

QString exportRegistration(app::Tdm& dm, const HouseTarget& target)
{
    QStringList out;
    // A header line, then one line per channel.
    out << QStringLiteral("Квартира;Счетчик;Серийный номер;Ид. прибора БД;Номер ЗУВ;Канал;Комментарий;"
                          "Корректирующее;Дата 00 часов;Показание в БД;Время");
    // Channels of the house with a device below 1000 and a concentrator below 16777216. The left
    // join keeps channels that have no stored reading.
    fb::Statement st = dm.readStatement(QStringLiteral(
        "select c.FLAT, c.SERV_ID, c.UIN, c.DEVICE_ID, c.CONC_ID, c.CHANNEL_NUMBER, c.WINP, l.R_VALUE, l.REC_DATE "
        "from CHANNEL c join CONC k on k.ID_CONC = c.CONC_ID "
        "left join LASTRHV l on l.CHANNEL_ID = c.ID_CHANNEL and l.PARAM = 11001 "
        "where k.HOUSE_ID = :h and c.DEVICE_ID < 1000 and c.CONC_ID < 16777216 "
        "order by c.FLAT, c.CONC_ID, c.CHANNEL_NUMBER"));
    st.setInt32(QStringLiteral("h"), target.house);
    st.execute();
    while (st.fetch()) {
        const int service = st.getInt32(1).value_or(0);
        // Channels whose service is switched off in the target are left out.
        if (!serviceChecked(target, service))
            continue;
        QStringList f;
        f << QString::number(st.getInt32(0).value_or(0)) << serviceLetter(service)
          << exportField(st.getString(2).value_or(QString()).trimmed())
          << QString::number(st.getInt32(3).value_or(0)) << QString::number(st.getInt32(4).value_or(0))
          << QString::number(st.getInt32(5).value_or(0)) << exportField(st.getString(6).value_or(QString()).trimmed())
          << QString() << QString();
        const auto value = st.getDouble(7);
        const auto when = st.getDateTime(8);
        // The value and time are appended only when both exist and the time is valid; otherwise
        // the line ends after the empty columns.
        if (value && when && when->isValid())
            f << platform::fmt::trimmed(*value, 4) << platform::fmt::dateTime(*when);
        // Every line ends with a trailing semicolon.
        out << f.join(QLatin1Char(';')) + QLatin1Char(';');
    }
    st.close();
    platform::paths::ensureFolder(QStringLiteral("DBase"));
    // The file name is built from the house address through safeFileName, inside the DBase folder
    // that ensureFolder prepares.
    const QString path = platform::paths::resolve(
        QStringLiteral("DBase/") + platform::paths::safeFileName(QStringLiteral("конфигурация-зув16-") + target.address)
        + QStringLiteral(".csv"));
    platform::textfile::writeLines(path, out);
    return path;
}

// meterType 0 selects every device below 1000; any other value selects that exact device. Only
// concentrators with a non-empty IP address are included.
QString exportIpDevices(app::Tdm& dm, const HouseTarget& target, int meterType)
{
    QStringList out;
    out << QStringLiteral("Квартира;Счетчик;Серийный номер;Ид. прибора БД;Конц. (не менять!);Канал;Комментарий;"
                          "IP-адрес;Порт;RS-номер;Мастер устр-во;Интерфейс;Номер;Скорость;Данные;Четн.;Стоп;"
                          "Интервал (мин.);ДопИнфо");
    fb::Statement st = dm.readStatement(QStringLiteral(
        "select c.FLAT, c.SERV_ID, c.UIN, c.DEVICE_ID, c.CONC_ID, c.CHANNEL_NUMBER, c.WINP, k.IP_ADDRESS, k.IP_PORT, "
        "k.RS_NUM, n.MASTER, n.RS_INTERFACE, n.RS_INTERFACE_NUM, n.RS_BAUD, n.RS_DATA, n.RS_PARITY, n.RS_STOPBIT, "
        "n.INTERVAL_OPROSA, n.DOP_INFO "
        "from CHANNEL c join CONC k on k.ID_CONC = c.CONC_ID left join CONC_IP_NASTR n on n.CONC_ID = k.ID_CONC "
        "where k.HOUSE_ID = :h and c.DEVICE_ID < 2000 and k.IP_ADDRESS is not null and k.IP_ADDRESS <> '' "
        "and (c.DEVICE_ID = :t or (:t = 0 and c.DEVICE_ID < 1000)) "
        "order by c.FLAT, c.CONC_ID, c.CHANNEL_NUMBER"));
    st.setInt32(QStringLiteral("h"), target.house);
    st.setInt32(QStringLiteral("t"), meterType);
    st.execute();
    // A null column gives an empty string rather than "0", unlike exportRegistration.
    auto num = [&](int i) {
        const auto v = st.getInt32(i);
        return v ? QString::number(*v) : QString();
    };
    while (st.fetch()) {
        QStringList f;
        // Interface code 1 is written as "RS-485", and any other value as "RS-232". The interval
        // is turned back from seconds to minutes by integer division: 90 gives 1.
        f << num(0) << serviceLetter(st.getInt32(1).value_or(0), true)
          << exportField(st.getString(2).value_or(QString()).trimmed()) << num(3) << num(4) << num(5)
          << exportField(st.getString(6).value_or(QString()).trimmed())
          << exportField(st.getString(7).value_or(QString()).trimmed()) << num(8) << num(9) << num(10)
          << (st.getInt32(11).value_or(0) == 1 ? QStringLiteral("RS-485") : QStringLiteral("RS-232")) << num(12)
          << num(13) << num(14) << parityLetter(st.getInt32(15).value_or(0)) << num(16)
          << (st.getInt32(17) ? QString::number(*st.getInt32(17) / 60) : QString())
          << exportField(st.getString(18).value_or(QString()).trimmed());
        out << f.join(QLatin1Char(';')) + QLatin1Char(';');
    }
    st.close();
    platform::paths::ensureFolder(QStringLiteral("DBase"));
    const QString path = platform::paths::resolve(QStringLiteral("DBase/IP_конфигурация.csv"));
    platform::textfile::writeLines(path, out);
    return path;
}

// --- the commands -------------------------------------------------------------------

namespace {

int fieldCount(int kind)
{
    // The column count that readFileLines cuts or pads each row to. The default of 19 serves
    // kIpDevices; setup registration files use 9, chosen in runImport.
    switch (kind) {
    case kRegistration:
        return 10;
    case kReadings:
        return 9;
    case kSerials:
        return 7;
    case kGateway:
        return 3;
    case kAccounts:
        return 2;
    default:
        return 19;
    }
}

} // namespace

std::optional<ImportReport> runImport(app::Tdm& dm, ui::Operator& person, int kind, const QString& path,
                                      const HouseTarget& target)
{
    // A blank path, or one that is not an existing regular file, is refused before anything else.
    if (path.trimmed().isEmpty() || !QFileInfo(path).isFile()) {
        person.error(QStringLiteral("Не найден файл импорта"));
        return std::nullopt;
    }
    // The range check also guards the fileKindNames() index used below.
    if (kind < kRegistration || kind > kIpDevices) {
        person.error(QStringLiteral("Следует повторно выбрать тип файла"));
        return std::nullopt;
    }
    const QFileInfo info(path);
    // The number in the file name marks a setup file when it exceeds kSetupFileMark; for kind 0 it
    // then becomes the RP MAC.
    const qint64 mac = fileNameNumber(info.fileName());
    const bool setupFile = mac > kSetupFileMark;
    bool wholeFolder = false;
    // Only a kind-0 setup file offers the whole-folder import; Ok picks the folder and Cancel the
    // single file.
    if (kind == kRegistration && setupFile)
        wholeFolder = person.confirm(QStringLiteral(
            "Выбранный файл создан при настройке концентраторов ЗУВ-РП\r\n\r\nИмпортировать все файлы из данного "
            "каталога [Ok]\r\nИмпортировать только выбранный файл [Отмена]"));
    const QString from = wholeFolder ? QStringLiteral("из Каталога: ") + QDir::toNativeSeparators(info.absolutePath())
                                     : QStringLiteral("из файла: ") + QDir::toNativeSeparators(info.absoluteFilePath());
    // Declining here returns nullopt and nothing is imported.
    if (!person.confirm(QStringLiteral("Произвести импорт данных \r\n\"") + fileKindNames()[kind]
                        + QStringLiteral("\"\r\n") + from + QStringLiteral("\r\nв:  ") + target.address))
        return std::nullopt;

    std::optional<int> gateway;
    // A gateway import needs a valid IPv4 address, the operator's confirmation, and a concentrator
    // already registered with that IP; each failure ends the import.
    if (kind == kGateway) {
        const auto ip = person.askText(QStringLiteral("Дополнительная настройка"),
                                       QStringLiteral("Введите IP-адрес модуля ADFWeb"), QStringLiteral("192.168.0.1"));
        if (!ip)
            return std::nullopt;
        const QString address = ip->trimmed();
        if (!platform::paths::isValidIPv4(address)) {
            person.error(QStringLiteral("Не верно указан IP-адрес: ") + address);
            return std::nullopt;
        }
        if (!person.confirm(QStringLiteral("IP адрес ") + address + QStringLiteral(" корректен ?")))
            return std::nullopt;
        gateway = gatewayByIp(dm, address);
        if (!gateway) {
            person.error(QStringLiteral("Следует предварительно зарегистрировать модуль ADFWeb\r\nc IP ") + address
                         + QStringLiteral("\r\nв окне Насторойка \\ Регистрация "));
            return std::nullopt;
        }
    }

    ImportReport total;
    // Shows any read error to the operator and returns nullopt for that file.
    auto read = [&](const QString& file, int fields, bool comments) -> std::optional<std::vector<FileLine>> {
        QString error;
        auto lines = readFileLines(file, fields, comments, &error);
        if (!lines)
            person.error(error);
        return lines;
    };
    if (wholeFolder) {
        QDir folder(info.absolutePath());
        // Files are taken in name order, and only CSV files accepted by isSetupFileName are used.
        // A file that cannot be read is skipped, and the rest go on.
        for (const QString& name : folder.entryList(QDir::Files, QDir::Name)) {
            if (QFileInfo(name).suffix().toLower() != QLatin1String("csv") || !isSetupFileName(name))
                continue;
            ui::WaitScope wait(person, QStringLiteral("Загрузка файла: ") + name);
            // Setup files have 9 columns, and comment rows are skipped.
            auto lines = read(folder.filePath(name), 9, true);
            if (!lines)
                continue;
            total.lines << QStringLiteral("Файл: ") + name;
            // Each file passes the MAC from its own name, so the RP MAC differs per file.
            const ImportReport one = importRegistration(dm, *lines, target, fileNameNumber(name));
            // The counts are summed, so each file contributes its own extra count from readLines.
            total.processed += one.processed;
            total.lines << one.lines;
        }
    } else {
        // Comment rows are kept for the gateway and account kinds, so those importers see every
        // row.
        const bool comments = kind != kGateway && kind != kAccounts;
        const int fields = kind == kRegistration && setupFile ? 9 : fieldCount(kind);
        auto lines = read(path, fields, comments);
        if (!lines)
            return std::nullopt;
        // The wait indicator lasts until the end of this block, covering the whole import.
        ui::WaitScope wait(person, QStringLiteral("Загрузка файла: ") + info.fileName());
        switch (kind) {
        case kRegistration:
            total = importRegistration(dm, *lines, target, setupFile ? mac : 0);
            break;
        case kReadings:
            total = importReadings(dm, *lines, target);
            break;
        case kSerials:
            total = importSerials(dm, *lines, target);
            break;
        case kGateway:
            total = importGateway(dm, *lines, *gateway);
            break;
        case kAccounts:
            total = importAccounts(dm, *lines, target);
            break;
        default:
            total = importIpDevices(dm, *lines, target);
            break;
        }
    }
    // More than 1 means at least one file row was read. A folder with no matching files totals 0
    // and also ends as an error message.
    if (total.processed > 1)
        person.message(QStringLiteral("Обработано строк файла: ") + QString::number(total.processed));
    else
        person.error(QStringLiteral("Обработано ") + QString::number(total.processed)
                     + QStringLiteral(" строк \r\nФайл или пустой или открыт (блокирован) в настоящее время"));
    return total;
}

std::optional<QString> runExport(app::Tdm& dm, ui::Operator& person, int kind, const HouseTarget& target)
{
    QString path;
    // Only kIpDevices asks for a meter type, which must be 0..1999; cancelling returns nullopt.
    // Every other kind exports the registration file.
    if (kind == kIpDevices) {
        const auto answer = person.askText(QStringLiteral("Выбор типа прибора учета"),
                                           QStringLiteral("Тип прибора учета (0 - все импульсные)"), QStringLiteral("0"));
        if (!answer)
            return std::nullopt;
        const auto type = parseDecimal(*answer);
        if (!type || *type < 0 || *type >= 2000) {
            person.error(QStringLiteral("Не верно указан тип прибора учета: ") + *answer);
            return std::nullopt;
        }
        path = exportIpDevices(dm, target, int(*type));
    } else {
        path = exportRegistration(dm, target);
    }
    person.message(QStringLiteral("Выполнено см.: ") + QDir::toNativeSeparators(path));
    return path;
}

} // namespace registry::zuv
