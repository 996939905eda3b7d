#pragma once

#include "registry/Rules.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace app {
class Tdm;
}
namespace ui {
class Operator;
}

namespace registry {

// ---------------------------------------------------------------------------
// What the window shows: plain rows.

struct TreeHouse {
    int id = 0;
    QString text;
};
struct TreeStreet {
    int id = 0;
    QString name;
    QList<TreeHouse> houses;
};
struct TreeChannel {
    int id = 0;
    QString text;
};
struct TreeDevice {
    int id = 0;
    QString text;
    /// A pulse concentrator (picture 4); else a meter read by a driver (3).
    bool pulse = true;
    QList<TreeChannel> channels;
};

/// A street as the window holds it. The codes are never shown: they come
/// with the loaded street (or the code look-up) and go back only to it.
struct StreetCodes {
    QString bti;
    QString f0;
    QString omk;
};
struct StreetRow {
    int id = 0;
    QString name;
    StreetCodes codes;
    QString regionName;
};

/// A house; hot-water type (DN) and residents are never shown or written.
struct HouseRow {
    int id = 0;
    int street = 0;
    QString number;
    QString building;
    QString korpus;
    double qn = 0;
    QString account;
    int dn = 0;
    std::optional<int> people;
};

/// The polling settings of a device on an IP master (CONC_IP_NASTR).
struct IpSettings {
    int master = 0;
    /// Never shown: bit 0 hourly, bit 1 daily, bit 2 monthly.
    int arcType = 0;
    int intervalMinutes = 0;
    int rsInterface = 0;
    int rsInterfaceNum = 1;
    int baud = 9600;
    int dataBits = 8;
    int parity = 0;
    int stopBits = 1;
    QString extra;
    bool operator==(const IpSettings&) const = default;
};

/// A concentrator or device with its fields.
struct DeviceForm {
    QString numberText;
    /// 0 "Импульсный", else a DEVICE id above 999; std::nullopt none chosen.
    std::optional<int> meterType;
    bool ip = false;
    QString ipAddress;
    int port = 0;
    int rsNum = 0;
    int modbusMap = 0;
    IpSettings settings;
};

struct DeviceRow {
    int id = 0;
    int model = 0;
    int house = 0;
    DeviceForm form;
};

struct ChannelForm {
    int input = 0;
    /// The pulse meter type ("Прибор*"), used on pulse concentrators.
    int pulseType = 0;
    /// The service name as the list shows it; empty when none is chosen.
    QString service;
    int direction = 0;
    QString serial;
    QString comment;
    int flat = 0;
    QString account;
    int kt = 1;
};

struct ChannelRow {
    int id = 0;
    int conc = 0;
    int deviceId = 0;
    ChannelForm form;
};

/// The lists the window fills when it opens.
struct Lists {
    QStringList services;
    /// "Импульсный=0", then every DEVICE row above 999 as "name=id".
    QList<QPair<QString, int>> meterTypes;
    /// Every DEVICE row up to 999 as "name (factor)=id".
    QList<QPair<QString, int>> pulseTypes;
    /// Every MODBUS_INFO row as "name=id".
    QList<QPair<QString, int>> modbusMaps;
};

/// One device of "Показать по IP": its path of levels joined by "~" and
/// the leaf text.
struct IpTreeRow {
    QString path;
    QString leaf;
};

// ---------------------------------------------------------------------------

/// The registration of streets, houses, devices and channels over the data
/// module. Each command validates everything first and shows its refusal
/// through the operator (nothing written then), asks its questions before
/// writing, and then writes in one unit of work on the writing transaction,
/// which any failure rolls back whole. Database errors travel on to the
/// error box.
class Registrar {
public:
    Registrar(app::Tdm& dm, ui::Operator& person);

    /// Runs inside each unit right before its commit; a test sets it to
    /// fail a unit half-way.
    void setBeforeCommit(std::function<void()> hook) { m_beforeCommit = std::move(hook); }

    /// "Ok": commits whatever the writing transaction still holds.
    void commitPending();
    /// "Cancel": rolls back whatever it still holds.
    void rollbackPending();

    // --- reading ------------------------------------------------------------
    Lists lists();
    /// Streets with their houses as Step 1 has them (the current region's in a
    /// local database).
    QList<TreeStreet> addressTree();
    QList<TreeDevice> devices(int house);
    std::optional<StreetRow> street(int id);
    std::optional<HouseRow> house(int id);
    std::optional<DeviceRow> device(int id);
    std::optional<ChannelRow> channel(int id);
    /// The node text of a device and of a channel.
    QString deviceText(int id);
    QString channelText(const ChannelRow& row);

    // --- streets and houses --------------------------------------------------
    /// `codes` are the loaded street's or the look-up's; std::nullopt
    /// gives a new street empty codes.
    std::optional<int> addStreet(const QString& name, const std::optional<StreetCodes>& codes);
    /// std::nullopt keeps the stored codes.
    bool changeStreet(int id, const QString& name, const std::optional<StreetCodes>& codes);
    bool deleteStreet(int id);
    /// The codes of "street.dat" of the site folder (cp1251 lines
    /// "name;CODE_BTI;CODE_OMK;CODE_F0"); the messages of "?".
    std::optional<StreetCodes> lookUpStreetCodes(const QString& name);

    /// The house id (the existing one when it is registered already).
    std::optional<int> addHouse(int street, const HouseRow& form);
    bool changeHouse(int id, const HouseRow& form);
    bool deleteHouse(int id);

    // --- devices --------------------------------------------------------------
    /// The next number of "+"; with IP and an empty or 0 field the next free
    /// IP-device number.
    QString nextNumber(const QString& numberText, bool ip);
    /// Adds the device (and its first channel for a meter read by a driver;
    /// `lastFlat` is the apartment used last in this window, 0 none).
    std::optional<int> addDevice(int house, const DeviceForm& form, int lastFlat = 0);
    /// Changes device `id` from `remembered` (the fields as loaded) to
    /// `form`, with the mass update of like devices on the same master.
    std::optional<int> changeDevice(int id, const DeviceForm& remembered, const DeviceForm& form);
    bool deleteDevice(int id);

    // --- channels -------------------------------------------------------------
    std::optional<int> addChannel(int conc, const ChannelForm& form);
    bool changeChannel(int id, const ChannelForm& form);
    /// Answers whether the device went too (the last channel of a device
    /// read by a driver).
    std::optional<bool> deleteChannel(int id);

    // --- moving ---------------------------------------------------------------
    /// Drag and drop; `name`, `from` and `to` are the node texts the
    /// question shows.
    bool moveDevice(int conc, int house, const QString& name, const QString& from, const QString& to);
    bool moveHouse(int house, int street, const QString& name, const QString& from, const QString& to);
    /// "Перенести все на другой Адрес": asks for the house id.
    bool moveAllDevices(int house);

    // --- look-ups (each shows its answer) --------------------------------------
    void lookUpAddress(const QString& numberText);
    void lookUpSerial(int meterType, const QString& serial);
    void lookUpFlat(int house, int conc, int flat);
    void lookUpRs(const QString& ipAddress, int rsNum, int rsInterface, int rsInterfaceNum);
    /// "Показать по IP".
    QList<IpTreeRow> devicesByIp(int house);
    /// "P": one ping of the address ("Ping Ok" / "Ping Ошибка").
    void ping(const QString& ipAddress);

    // --- texts ---------------------------------------------------------------
    static QString deviceDeleteQuestion(const QString& numberText);
    static QString channelDeleteQuestion(const QString& numberText);

private:
    template <class F>
    void unit(F&& work);
    /// Deletes row `id` in one unit unless `usedSql` finds a row that still
    /// refers to it; then the operator gets `refusal` and nothing is written.
    bool deleteUnlessUsed(const QString& usedSql, const QString& refusal, const QString& deleteSql, int id);
    int serviceCode(const QString& name) const;
    int nextChannelId();
    bool concExists(int id);
    std::optional<QString> checkChannel(int conc, int excludeChannel, const ChannelForm& form, int deviceId);
    void insertChannel(int conc, int deviceId, const ChannelForm& form);
    void writeSettings(int conc, const DeviceForm& form);
    void removeChannelRows(int channel);
    std::optional<int> validateNumber(const DeviceForm& form);
    int meterTypeOf(int conc);

    app::Tdm& m_dm;
    ui::Operator& m_person;
    std::function<void()> m_beforeCommit;
};

} // namespace registry
