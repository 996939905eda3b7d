#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace app {
class Tdm;
}

namespace commands {

/// One channel of a found concentrator, as the information window lists it.
struct FoundChannel {
    int channel = 0;        ///< "ID"
    int channelNumber = 0;  ///< "Канал"
    QString serial;         ///< "Ид.прибора"
    int flat = 0;           ///< "Квартира"
};

/// The outcome of "Поиск концентратора".
struct ConcentratorSearch {
    enum class Kind {
        Empty,      ///< empty answer: nothing happens
        BadFormat,  ///< "Формат номера неверен"
        NotFound,   ///< "Концентратор N не найден в БД"
        Message,    ///< the text in a message box (a house-level concentrator)
        Grid,       ///< the text over the channel list in the information window
    };
    Kind kind = Kind::Empty;
    int concentrator = 0;
    QString text;
    QList<FoundChannel> channels;
};

/// How the answer of the concentrator search is read: a non-zero integer
/// (a concentrator, or −c for the concentrator of channel c), or an IP
/// address (its first four "."-separated parts are integers).
struct SearchKey {
    enum class Kind { None, Number, Address };
    Kind kind = Kind::None;
    int number = 0;
    QString address;
};
SearchKey parseSearchKey(const QString& answer);

/// "Поиск концентратора" for the answer of its input box.
ConcentratorSearch searchConcentrator(app::Tdm& dm, const QString& answer);

/// Where "Поиск прибора по номеру" found a serial: the house and the flat.
struct MeterPlace {
    int house = 0;
    int flat = 0;
};
/// The first channel with exactly this serial; std::nullopt ("Номер не найден
/// в БД") when there is none or its house is 0.
std::optional<MeterPlace> findMeter(app::Tdm& dm, const QString& serial);

QString badFormatText();
QString meterNotFoundText();
/// The headings of the information window's grid.
QStringList foundChannelHeadings();

} // namespace commands
