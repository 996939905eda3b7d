#pragma once

#include "selection/QuickModeRecord.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace browser {

/// The statement of the systems grid: the channels of one house and flat.
/// Parameters :house_id and :flat; the flat is always bound, never spliced
/// into the text.
extern const char* const kSystemsSql;

/// The systems of a dispatch request: all channels of concentrator
/// :conc_id. It reads KT as well, so that an electricity meter chosen by
/// the dispatch software carries its transformer ratio like any other row.
extern const char* const kDispatchSystemsSql;

/// Flats of the house: house-level and apartments (:h), then the
/// non-residential premises with their input description.
extern const char* const kResidentialFlatsSql;
extern const char* const kNonResidentialFlatsSql;

/// One column of a grid: field, title, width as a share of the grid width
/// (0 = zero width), and whether it is shown at all.
struct GridColumn {
    QString field;
    QString title;
    double widthShare = 0.0;
    bool visible = true;
};

/// The columns of the systems grid in statement order. The comment takes
/// the width that the four sized columns leave.
QList<GridColumn> systemsGridColumns();

/// Pixel width of a column share for a grid of `gridWidth` pixels.
int columnWidth(double share, int gridWidth);

/// Radio concentrators are numbered by their radio address from here on.
inline constexpr int kRadioConcentratorBase = 16777216;

/// The " Конц." cell: the concentrator number and "(" channel ")"; a radio
/// concentrator's number as "$" and its hexadecimal digits.
QString concentratorText(int concId, int channelNumber);

/// The row a dispatch request selects: the first row of the requested
/// concentrator whose system label is "ХВС", "ГВС" or "ОТО" for service
/// code 1, 2 or 3. nullopt for other service codes or when no row fits.
std::optional<int> dispatchRowIndex(const QList<SystemRow>& rows, int concId, int serviceCode);

/// `lblKt`: "Kt=K(I)*K(U)=" + KT, shown only for electricity (service 4)
/// with KT above 1; nullopt when hidden.
std::optional<QString> transformerLabel(int service, int kt);

/// The flat box items: flats below 1000 as their numbers, then each
/// non-residential (flat, input description) pair as "WINP (flat)". A
/// lone "0" is dropped: a house with only house-level channels has no box.
struct NonResidentialFlat {
    int flat = 0;
    QString meterInput;
};
QStringList flatBoxItems(const QList<int>& flats, const QList<NonResidentialFlat>& premises);

/// The text the flat box is sized for: its longest item plus "(1000)", or
/// nullopt when no item has parentheses (the box is then 45 pixels).
std::optional<QString> flatBoxSizingText(const QStringList& items);
inline constexpr int kFlatBoxPlainWidth = 45;

/// The flat of a flat box item: the text itself, or the text between the
/// last "(" and a closing ")" at the end. nullopt when it is no integer;
/// the box then changes nothing.
std::optional<int> flatOfItem(const QString& item);

/// `lHouse` for a chosen flat: the address alone for flat 0, else the
/// address + ", кв." + flat, or + ", " + flat with the special address
/// format (shopping centres).
QString houseLabel(const QString& address, int flat, bool specialAddressFormat);

/// Window hint while a system row is chosen: "ID: " + channel.
QString systemHint(int channel);
/// `Label5` while unlocked: "CID: " + channel + " ID  дом: " + house.
QString idLabel(int channel, int house);

/// "Перечитать данные" is offered for concentrators above 900.
bool rereadAllowed(int concId);

/// `btSysCmd1` ("И", pulse meter readings) is for pulse meter types only.
bool pulseReadingsButtonVisible(int meterType);

/// The connection of a concentrator, shown on a double click in the
/// systems grid (concentrators with an IP address only).
struct ConcentratorConnection {
    QString ipAddress;
    int rsNumber = 0;
    int master = 0;        ///< device type of the link
    int rsInterface = 0;   ///< 0 RS-232, 1 RS-485
    int rsInterfaceNumber = 0;
    int baud = 0;
    int dataBits = 8;
    int parity = 0;        ///< 0 none, 1 odd, 2 even
    int stopBits = 1;
    int pollingSeconds = 0;
    QString deviceInfo;    ///< DEV_INFO.INFO of the first channel
    QDateTime updateTime;  ///< DEV_INFO.UPDATE_TIME
};

/// Statements of the connection box: :id the concentrator, :c the
/// concentrator for its first channel, :cid that channel.
extern const char* const kConnectionSql;
extern const char* const kFirstChannelSql;
extern const char* const kDeviceInfoSql;

/// Name of the link's master device: 0 "ЛОРИКС-IP" .. 5 "Пульсар Mb2E",
/// empty for other values.
QString masterName(int master);

/// "RS-232" or "RS-485" (with " (A0-B0)" / " (A1-B1)" for interface 1 and
/// 2), then baud, data bits, "-N"/"-O"/"-E" and "-" + stop bits.
QString interfaceText(const ConcentratorConnection& c);

/// The text of the information box; an update time before 18.01.1980 reads
/// "(нет данных)".
QString connectionInfoText(const ConcentratorConnection& c);

/// Captions of the page "Шаг2. Параметры выборки".
namespace captions {
inline constexpr const char* kPage = "Шаг2. Параметры выборки";
inline constexpr const char* kHouseAtDesign = "Адрес:";
inline constexpr const char* kSystems = "Анализируемые системы:";
inline constexpr const char* kFlat = "Кв.:";
inline constexpr const char* kArchiveKinds[] = {"Мгн.", "Час.", "Сут.", "Мес."};
inline constexpr const char* kHideZeros = "Скрыть значения = 0";
inline constexpr const char* kIntervalGroup = "Временной интервал";
inline constexpr const char* kPickerFormat = "dd.MM.yy";
inline constexpr const char* kCorrectHint = "Коррекция даты";
inline constexpr const char* kFixDates = "Фикс. дат.";
inline constexpr const char* kInclusive = "(* - включительно)";
inline constexpr const char* kLegendCumulative = "(НИ) - Нарастающий Итог.";
inline constexpr const char* kLegendComputed = "* - вычисленное значение";
inline constexpr const char* kSystemArchiveHint = "Архив системы";
inline constexpr const char* kReadingsButton = "И";
inline constexpr const char* kReadingsHint = "Показания ИПУ";
} // namespace captions

} // namespace browser
