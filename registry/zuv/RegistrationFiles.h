#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace app {
class Tdm;
}
namespace ui {
class Operator;
}

/// Import and export of registration files ("Импорт / Экспорт данных КПУ")
/// for one house: plain functions over the data module; the window only
/// collects the file, the kind and the check boxes.
namespace registry::zuv {

/// The kinds of file, in the order of the kind list.
enum FileKind {
    kRegistration = 0,  ///< "Данные регистрации ИПУ"
    kReadings = 1,      ///< "Данные показаний ИПУ (новый формат)"
    kSerials = 2,       ///< "Обновить сер.номера, комментарии"
    kGateway = 3,       ///< "Данные ADFWeb"
    kAccounts = 4,      ///< "Лицевые счета (simple)"
    kIpDevices = 5,     ///< "Данные регистрации IP-устройств"
};
QStringList fileKindNames();

struct HouseTarget {
    int house = 0;
    QString address;
    /// The check boxes "ХВС", "ГВС", "Отопление".
    bool coldWater = true;
    bool hotWater = true;
    bool heating = true;
};

/// What an import did: the processed-lines counter (every line read, the
/// final empty read included) and the report lines
/// ("[строка<n>] кв.<flat> <message>").
struct ImportReport {
    int processed = 0;
    QStringList lines;
    QString text() const;  ///< the lines, each ended by CR LF
};

/// The lines of a registration file: text (".csv" in any case; code page
/// 1251, or UTF-8 when it starts with its byte-order mark) or a workbook
/// (".xlsx"), each line split into `fields` fields. Lines of text files
/// that start with "#" (at least two characters) are marked as comments
/// when `skipComments`. Each line keeps its number in the file. nullopt with
/// `error` set when the file cannot be read (".xls" is refused).
struct FileLine {
    int number = 0;
    QStringList fields;
    bool comment = false;  ///< counted as processed, never read
};
std::optional<std::vector<FileLine>> readFileLines(const QString& path, int fields, bool skipComments,
                                                   QString* error);

/// Kind 0. `setupMac` is the ZUV-RP MAC of a setup file (its name's number),
/// 0 for an ordinary file.
ImportReport importRegistration(app::Tdm& dm, const std::vector<FileLine>& lines, const HouseTarget& target,
                                qint64 setupMac);
/// Kind 1 (one commit at the end).
ImportReport importReadings(app::Tdm& dm, const std::vector<FileLine>& lines, const HouseTarget& target);
/// Kind 2 (one commit at the end).
ImportReport importSerials(app::Tdm& dm, const std::vector<FileLine>& lines, const HouseTarget& target);
/// Kind 3 on the gateway `concentrator` (one commit at the end).
ImportReport importGateway(app::Tdm& dm, const std::vector<FileLine>& lines, int concentrator);
/// Kind 4 (one commit at the end).
ImportReport importAccounts(app::Tdm& dm, const std::vector<FileLine>& lines, const HouseTarget& target);

/// Kind 5 (each line whole or not at all; one commit at the end).
ImportReport importIpDevices(app::Tdm& dm, const std::vector<FileLine>& lines, const HouseTarget& target);

/// The gateway registered under an IP address; nullopt when none.
std::optional<int> gatewayByIp(app::Tdm& dm, const QString& ip);

/// The registration export of kinds 0–4: the file
/// "DBase/конфигурация-зув16-<address>.csv" (code page 1251, CR LF).
/// Answers the file's path. Throws platform::FileError.
QString exportRegistration(app::Tdm& dm, const HouseTarget& target);
/// The IP-device export of kind 5 ("DBase/IP_конфигурация.csv") for meter
/// type `meterType` (0: every pulse type). Answers the file's path.
QString exportIpDevices(app::Tdm& dm, const HouseTarget& target, int meterType);

/// The whole "Загрузить" of the window for one kind and file: the questions,
/// the folder import of setup files, the per-kind import, the closing
/// message. Answers the report (its lines are what the text window shows);
/// nullopt when the operator cancelled or a check refused the import
/// (the message shown already).
std::optional<ImportReport> runImport(app::Tdm& dm, ui::Operator& person, int kind, const QString& path,
                                      const HouseTarget& target);
/// The whole "Экспорт": the file written and "Выполнено см.: <file>".
/// Answers the file's path; nullopt when cancelled.
std::optional<QString> runExport(app::Tdm& dm, ui::Operator& person, int kind, const HouseTarget& target);

} // namespace registry::zuv
