/*
 * Reads and edits the registry of streets, houses, concentrators and their channels in the
 * workstation database, and answers the operator's look-ups about them. Each edit follows one
 * order: trim the form, check it, show the first refusal through the operator, ask any
 * confirmation, and only then open a write unit through unit(). unit() hands the work to the data
 * module's write unit and runs the optional before-commit hook after it. Reads outside a unit use
 * read statements, while key generation and existence checks made inside a unit use write
 * statements. Tree builders group ordered query rows into street, house, device and channel nodes.
 */
#include "registry/Registrar.h"

#include "data/Tdm.h"
#include "db/Codes.h"
#include "fb/Statement.h"
#include "platform/Paths.h"
#include "platform/TextFile.h"
#include "ui/Operator.h"

#include <QMap>
#include <QProcess>
#include <QSet>

#include <algorithm>

namespace registry {

namespace {

// Length limits behind the refusals: street name 64 (through isName), each house part 10, channel
// serial and comment 16, channel account 32, the IP settings' extra info 255. Checks compare
// against QString::size(), which counts UTF-16 units rather than bytes.
constexpr int kStreetNameLength = 64;
constexpr int kHousePartLength = 10;
constexpr int kSerialLength = 16;
constexpr int kCommentLength = 16;
constexpr int kAccountLength = 32;
constexpr int kExtraLength = 255;

// A NULL or missing column reads as a null QString, never as an error.
QString str(const fb::Statement& st, int column)
{
    return st.getString(column).value_or(QString());
}

// The fallback is the value for NULL: device() uses it for settings defaults such as 9600 baud.
int int32(const fb::Statement& st, int column, int fallback = 0)
{
    return st.getInt32(column).value_or(fallback);
}

// Refusal text naming the field and its limit; every length check in this file builds its message
// here.
QString tooLongText(const QString& field, int length)
{
    return QStringLiteral("Поле \"%1\": не более %2 знаков").arg(field).arg(length);
}

QString badIpText()
{
    return QStringLiteral("Неверный IP-адрес");
}

/// Trimmed, and empty rather than NULL (a null string binds NULL).
QString given(const QString& text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isNull() ? QString::fromLatin1("") : trimmed;
}

/// A house row's text fields, trimmed.
HouseRow trimmedHouse(const HouseRow& form)
{
    HouseRow h = form;
    h.number = given(h.number);
    h.building = given(h.building);
    h.korpus = given(h.korpus);
    h.account = given(h.account);
    return h;
}

// Binds by name, so the statement must declare :c, :m, :i, :r, :rn, :b, :d, :p, :s, :x, and :a too
// unless withArchives is false. The interval is stored in seconds: 15 minutes binds 900, and
// device() divides by 60 on the way back.
void bindSettings(fb::Statement& st, int conc, const IpSettings& s, bool withArchives = true)
{
    st.setInt32(QStringLiteral("c"), conc);
    st.setInt32(QStringLiteral("m"), s.master);
    // kUpdateLikeSettings has no :a parameter, so mass updates pass false and skip this bind.
    if (withArchives)
        st.setInt32(QStringLiteral("a"), s.arcType);
    // No overflow check here: ipRefusal only rejects negative intervals.
    st.setInt32(QStringLiteral("i"), s.intervalMinutes * 60);
    st.setInt32(QStringLiteral("r"), s.rsInterface);
    st.setInt32(QStringLiteral("rn"), s.rsInterfaceNum);
    st.setInt32(QStringLiteral("b"), s.baud);
    st.setInt32(QStringLiteral("d"), s.dataBits);
    st.setInt32(QStringLiteral("p"), s.parity);
    st.setInt32(QStringLiteral("s"), s.stopBits);
    st.setString(QStringLiteral("x"), s.extra);
}

// Used by writeSettings when the device already has a settings row; its parameter names are the
// ones bindSettings fills.
const QString kUpdateSettings = QStringLiteral(
    "update CONC_IP_NASTR set MASTER = :m, ARCTYPE = :a, INTERVAL_OPROSA = :i, RS_INTERFACE = :r, "
    "RS_INTERFACE_NUM = :rn, RS_BAUD = :b, RS_DATA = :d, RS_PARITY = :p, RS_STOPBIT = :s, DOP_INFO = :x "
    "where CONC_ID = :c");

/// The polling settings copied to like devices: all but the archives.
const QString kUpdateLikeSettings = QStringLiteral(
    "update CONC_IP_NASTR set MASTER = :m, INTERVAL_OPROSA = :i, RS_INTERFACE = :r, "
    "RS_INTERFACE_NUM = :rn, RS_BAUD = :b, RS_DATA = :d, RS_PARITY = :p, RS_STOPBIT = :s, DOP_INFO = :x "
    "where CONC_ID = :c");

/// The devices of one master interface with one meter type (the fixed
/// statement of the mass update), the edited device left out.
const QString kLikeDevices = QStringLiteral(
    "select distinct co.id_conc from conc co,  conc_ip_nastr c, channel ch where\r\n"
    "co.id_conc = c.conc_id and\r\n"
    "co.ip_address = :ip and\r\n"
    "c.rs_interface = :r and\r\n"
    "c.rs_interface_num = :rn and\r\n"
    "co.id_conc = ch.conc_id and \r\n"
    "ch.device_id = :did and co.id_conc <> :self");

} // namespace

// Keeps references only: the data module and the operator must outlive the registrar.
Registrar::Registrar(app::Tdm& dm, ui::Operator& person)
    : m_dm(dm), m_person(person)
{
}

// Every write in this file goes through here. The hook runs after the work inside the same
// callback, so it sees the work's changes before the write unit ends.
template <class F>
void Registrar::unit(F&& work)
{
    // All lambdas passed in capture by reference; they run before unit() returns, so the captured
    // locals stay valid.
    m_dm.writeUnit([&] {
        work();
        if (m_beforeCommit)
            m_beforeCommit();
    });
}

// Commits only when connected and the Tr2 transaction is active; otherwise it does nothing, so a
// caller may call it whether or not anything is pending.
void Registrar::commitPending()
{
    if (m_dm.isConnected() && m_dm.Tr2().isActive())
        m_dm.Tr2().commit();
}

// Same guard as commitPending; the rollback is quiet, so a caller can use it on a cleanup path.
void Registrar::rollbackPending()
{
    if (m_dm.isConnected() && m_dm.Tr2().isActive())
        m_dm.Tr2().rollbackQuietly();
}

// Service names become codes through db::serviceCode, with the data module's special systems
// copied into the db type on each call so names added at run time resolve too.
int Registrar::serviceCode(const QString& name) const
{
    QList<db::SpecialSystem> specials;
    for (const app::SpecialSystem& s : m_dm.specialSystems())
        specials.append({s.code, s.name});
    return db::serviceCode(name, specials);
}

// --- reading -------------------------------------------------------------------

Lists Registrar::lists()
{
    // The six fixed services come first, in this order; normalized() relies on indices 3 and up
    // (from "ЭЛЕ" on, plus every special system) to drop the direction.
    Lists lists;
    lists.services = {QStringLiteral("ХВС"), QStringLiteral("ГВС"), QStringLiteral("ОТО"),
                      QStringLiteral("ЭЛЕ"), QStringLiteral("ГАЗ"), QStringLiteral("ГВСо")};
    for (const app::SpecialSystem& s : m_dm.specialSystems())
        lists.services.append(s.name);
    // Meter types start with the pulse entry, id 0, so a pulse concentrator can be chosen although
    // DEVICE has no such row.
    lists.meterTypes.append({QStringLiteral("Импульсный"), 0});
    {
        // DEVICE ids above 999 are meter types read by a driver; the rest are pulse flowmeters,
        // shown with their factor, e.g. name "X" with factor 0.01 gives "X (0.01)".
        fb::Statement st = m_dm.readStatement(
            QStringLiteral("select ID_DEVICE, NAME, FACTOR from DEVICE order by ID_DEVICE"));
        st.execute();
        while (st.fetch()) {
            const int id = int32(st, 0);
            if (id > 999)
                lists.meterTypes.append({str(st, 1), id});
            else
                lists.pulseTypes.append(
                    {str(st, 1) + QStringLiteral(" (") + QString::number(st.getDouble(2).value_or(0)) + u')', id});
        }
    }
    // The Modbus maps come as (name, id) pairs in id order.
    fb::Statement st = m_dm.readStatement(QStringLiteral("select ID, DEVNAME from MODBUS_INFO order by ID"));
    st.execute();
    while (st.fetch())
        lists.modbusMaps.append({str(st, 1), int32(st, 0)});
    return lists;
}

QList<TreeStreet> Registrar::addressTree()
{
    // As Step 1 reads it: the streets of the current region in a local
    // database, every street in a server database.
    const bool region = !m_dm.isServerDatabase();
    // The left join keeps streets that have no house; ordering by name and then id keeps each
    // street's rows adjacent, so two streets of the same name still form two nodes.
    fb::Statement st = m_dm.readStatement(
        QStringLiteral("select s.ID_STREET, s.NAME, h.ID_HOUSE, h.NUMBER, h.BUILDING, h.KORPUS "
                       "from STREET s left join HOUSE h on h.STREET_ID = s.ID_STREET ")
        + (region ? QStringLiteral("where s.REGION_ID = :r ") : QString())
        + QStringLiteral("order by s.NAME, s.ID_STREET, h.SORTNUM, h.NUMBER, h.BUILDING, h.KORPUS, h.ID_HOUSE"));
    // Only the local-database query has the :r parameter, so it is bound only then.
    if (region)
        st.setInt32(QStringLiteral("r"), m_dm.currentRegion());
    st.execute();
    QList<TreeStreet> streets;
    while (st.fetch()) {
        const int id = int32(st, 0);
        // A new node starts whenever the street id changes from the previous row.
        if (streets.isEmpty() || streets.last().id != id)
            streets.append({id, str(st, 1), {}});
        // A NULL house id comes from the left join on a street with no houses: the street stays,
        // with no house under it.
        if (!st.isNull(2))
            streets.last().houses.append({int32(st, 2), houseText(str(st, 3), str(st, 4), str(st, 5))});
    }
    return streets;
}

namespace {

/// Builds device nodes from rows of (conc, model, channel, input, device,
/// service, direction, flat, device name) ordered by conc and input.
QList<TreeDevice> deviceNodes(fb::Statement& st, const std::function<QString(const ChannelRow&)>& channelText)
{
    // Rows must arrive ordered by concentrator: each run of one ID_CONC becomes one node. extras
    // runs parallel to devices, index for index, collecting the type and flats used for the node
    // text after all rows are read. A concentrator with no channels gives one row with NULL
    // channel columns and ends up as a node with no channels.
    QList<TreeDevice> devices;
    struct Extra {
        int type = 0;
        QString typeName;
        QList<int> flats;
    };
    QList<Extra> extras;
    while (st.fetch()) {
        const int conc = int32(st, 0);
        if (devices.isEmpty() || devices.last().id != conc) {
            devices.append(TreeDevice{conc, {}, true, {}});
            extras.append(Extra{});
        }
        if (st.isNull(2))
            continue;
        ChannelRow row;
        row.id = int32(st, 2);
        row.conc = conc;
        row.form.input = int32(st, 3);
        row.deviceId = int32(st, 4);
        // The service is kept here as its numeric code in text form; the channelText callback
        // decides how to show it.
        row.form.service = QString::number(int32(st, 5));
        row.form.direction = int32(st, 6);
        row.form.flat = int32(st, 7);
        devices.last().channels.append({row.id, channelText(row)});
        Extra& e = extras.last();
        // The node takes the greatest device id among its channels, and the name from the row that
        // carried it, e.g. channels of 12 and 1047 make the type 1047.
        if (row.deviceId > e.type) {
            e.type = row.deviceId;
            e.typeName = str(st, 8);
        }
        // Only positive flats are listed, each once; they are sorted after the loop, so flats 12,
        // 3, 12 end as " [кв.3,12]".
        if (row.form.flat > 0 && !e.flats.contains(row.form.flat))
            e.flats.append(row.form.flat);
    }
    for (int i = 0; i < devices.size(); ++i) {
        const Extra& e = extras[i];
        QString text = concNumberText(devices[i].id);
        devices[i].pulse = isPulseType(e.type);
        // Pulse concentrators show no type name, only the number and flats.
        if (!devices[i].pulse)
            text += u' ' + e.typeName;
        if (!e.flats.isEmpty()) {
            QList<int> flats = e.flats;
            std::sort(flats.begin(), flats.end());
            QStringList parts;
            for (int f : flats)
                parts << QString::number(f);
            text += QStringLiteral(" [кв.") + parts.join(u',') + u']';
        }
        devices[i].text = text;
    }
    return devices;
}

// Left joins so a concentrator with no channels or an unknown device still yields a row; callers
// append their where and order by clauses, and the order must start with ID_CONC for deviceNodes.
const QString kDeviceRows = QStringLiteral(
    "select c.ID_CONC, c.MODEL_ID, ch.ID_CHANNEL, ch.CHANNEL_NUMBER, ch.DEVICE_ID, ch.SERV_ID, ch.IN_OUT, ch.FLAT, "
    "d.NAME from CONC c left join CHANNEL ch on ch.CONC_ID = c.ID_CONC "
    "left join DEVICE d on d.ID_DEVICE = ch.DEVICE_ID ");

} // namespace

// One node per concentrator of the house, channels in input order, each shown with its service
// name instead of the stored code.
QList<TreeDevice> Registrar::devices(int house)
{
    fb::Statement st = m_dm.readStatement(kDeviceRows
                                          + QStringLiteral("where c.HOUSE_ID = :h order by c.ID_CONC, ch.CHANNEL_NUMBER"));
    st.setInt32(QStringLiteral("h"), house);
    st.execute();
    return deviceNodes(st, [this](const ChannelRow& r) {
        ChannelRow row = r;
        row.form.service = db::serviceName(r.form.service.toInt());
        return channelText(row);
    });
}

// Only the node text is wanted, so the channel text callback returns nothing; an id with no
// concentrator row falls back to its bare number text.
QString Registrar::deviceText(int id)
{
    fb::Statement st = m_dm.readStatement(kDeviceRows
                                          + QStringLiteral("where c.ID_CONC = :c order by c.ID_CONC, ch.CHANNEL_NUMBER"));
    st.setInt32(QStringLiteral("c"), id);
    st.execute();
    const QList<TreeDevice> nodes = deviceNodes(st, [](const ChannelRow&) { return QString(); });
    return nodes.isEmpty() ? concNumberText(id) : nodes.first().text;
}

// E.g. input 2, service "ГВС", flat 15 gives "2. ГВС " followed by the direction name and
// "[кв.15]".
QString Registrar::channelText(const ChannelRow& row)
{
    return QString::number(row.form.input) + QStringLiteral(". ") + row.form.service + u' '
           + directionName(row.form.direction) + QStringLiteral("[кв.") + QString::number(row.form.flat) + u']';
}

// The codes come in the order BTI, F0, OMK; a street without a region gets an empty region name
// through the left join.
std::optional<StreetRow> Registrar::street(int id)
{
    fb::Statement st = m_dm.readStatement(
        QStringLiteral("select s.NAME, s.CODE_BTI, s.CODE_F0, s.CODE_OMK, r.NAME from STREET s "
                       "left join REGION r on r.ID_REGION = s.REGION_ID where s.ID_STREET = :id"));
    st.setInt32(QStringLiteral("id"), id);
    st.execute();
    if (!st.fetch())
        return std::nullopt;
    return StreetRow{id, str(st, 0), {str(st, 1), str(st, 2), str(st, 3)}, str(st, 4)};
}

// people keeps the optional from getInt32, so a NULL resident count stays apart from 0.
std::optional<HouseRow> Registrar::house(int id)
{
    fb::Statement st = m_dm.readStatement(
        QStringLiteral("select STREET_ID, NUMBER, BUILDING, KORPUS, QN, PA1CRARUS, DN, TOTAL_PEOPLE "
                       "from HOUSE where ID_HOUSE = :id"));
    st.setInt32(QStringLiteral("id"), id);
    st.execute();
    if (!st.fetch())
        return std::nullopt;
    HouseRow h;
    h.id = id;
    h.street = int32(st, 0);
    h.number = str(st, 1);
    h.building = str(st, 2);
    h.korpus = str(st, 3);
    h.qn = st.getDouble(4).value_or(0);
    h.account = str(st, 5);
    h.dn = int32(st, 6);
    h.people = st.getInt32(7);
    return h;
}

// An aggregate always returns one row, so an unknown concentrator or one with no channels reads
// NULLs as 0. A channel device id above 1000 is returned as is; otherwise model 201 maps to 1100,
// and everything else to 0, the pulse type.
int Registrar::meterTypeOf(int conc)
{
    fb::Statement st = m_dm.readStatement(
        QStringLiteral("select max(ch.DEVICE_ID), max(c.MODEL_ID) from CONC c "
                       "left join CHANNEL ch on ch.CONC_ID = c.ID_CONC where c.ID_CONC = :c"));
    st.setInt32(QStringLiteral("c"), conc);
    st.execute();
    if (!st.fetch())
        return 0;
    const int type = int32(st, 0);
    if (type > 1000)
        return type;
    return int32(st, 1) == 201 ? 1100 : 0;
}

// The settings join is a left join: f.ip is true only when a CONC_IP_NASTR row exists, and the
// settings are read only then.
std::optional<DeviceRow> Registrar::device(int id)
{
    fb::Statement st = m_dm.readStatement(QStringLiteral(
        "select c.MODEL_ID, c.HOUSE_ID, c.IP_ADDRESS, c.IP_PORT, c.RS_NUM, c.MB_DEVICE, n.CONC_ID, n.MASTER, "
        "n.ARCTYPE, n.INTERVAL_OPROSA, n.RS_INTERFACE, n.RS_INTERFACE_NUM, n.RS_BAUD, n.RS_DATA, n.RS_PARITY, "
        "n.RS_STOPBIT, n.DOP_INFO from CONC c left join CONC_IP_NASTR n on n.CONC_ID = c.ID_CONC "
        "where c.ID_CONC = :c"));
    st.setInt32(QStringLiteral("c"), id);
    st.execute();
    if (!st.fetch())
        return std::nullopt;
    DeviceRow d;
    d.id = id;
    d.model = int32(st, 0);
    d.house = int32(st, 1);
    DeviceForm& f = d.form;
    f.numberText = concNumberText(id);
    f.ipAddress = str(st, 2);
    f.port = int32(st, 3);
    f.rsNum = int32(st, 4);
    f.modbusMap = int32(st, 5);
    f.ip = !st.isNull(6);
    if (f.ip) {
        IpSettings& s = f.settings;
        s.master = int32(st, 7);
        s.arcType = int32(st, 8);
        // Stored seconds become whole minutes, truncated: 90 seconds reads as 1.
        s.intervalMinutes = int32(st, 9) / 60;
        s.rsInterface = int32(st, 10);
        // NULL defaults: interface number 1, 9600 baud, 8 data bits, stop bits 1.
        s.rsInterfaceNum = int32(st, 11, 1);
        s.baud = int32(st, 12, 9600);
        s.dataBits = int32(st, 13, 8);
        s.parity = int32(st, 14);
        s.stopBits = int32(st, 15, 1);
        s.extra = str(st, 16);
    }
    // Closed before meterTypeOf opens its own read statement.
    st.close();
    f.meterType = meterTypeOf(id);
    return d;
}

// Reads one channel row into a form; nullopt when the id has no row.
std::optional<ChannelRow> Registrar::channel(int id)
{
    fb::Statement st = m_dm.readStatement(
        QStringLiteral("select CONC_ID, CHANNEL_NUMBER, DEVICE_ID, SERV_ID, IN_OUT, UIN, WINP, FLAT, "
                       "PERSONALACCOUNT, KT from CHANNEL where ID_CHANNEL = :id"));
    st.setInt32(QStringLiteral("id"), id);
    st.execute();
    if (!st.fetch())
        return std::nullopt;
    ChannelRow r;
    r.id = id;
    r.conc = int32(st, 0);
    r.form.input = int32(st, 1);
    r.deviceId = int32(st, 2);
    // The pulse type is kept only for pulse device ids; driver meters leave it 0.
    r.form.pulseType = isPulseType(r.deviceId) ? r.deviceId : 0;
    QList<db::SpecialSystem> specials;
    for (const app::SpecialSystem& s : m_dm.specialSystems())
        specials.append({s.code, s.name});
    // The special systems are passed, so their codes come back as their names, matching what
    // lists() offers.
    r.form.service = db::serviceName(int32(st, 3), specials);
    r.form.direction = int32(st, 4);
    r.form.serial = str(st, 5);
    r.form.comment = str(st, 6);
    r.form.flat = int32(st, 7);
    r.form.account = str(st, 8);
    // A NULL KT reads as 1, the smallest value checkChannel accepts.
    r.form.kt = int32(st, 9, 1);
    return r;
}

// --- streets and houses ----------------------------------------------------------

namespace {
// The first failing rule wins: empty name, then length and form through isName.
std::optional<QString> streetNameRefusal(const QString& name)
{
    if (name.trimmed().isEmpty())
        return QStringLiteral("Необходимо ввести название улицы");
    if (!isName(name, kStreetNameLength))
        return tooLongText(QStringLiteral("Улица"), kStreetNameLength);
    return std::nullopt;
}
}

// Checks the name, then within one unit takes a key and inserts the street in the current region;
// returns the new id, or nullopt after showing a refusal.
std::optional<int> Registrar::addStreet(const QString& name, const std::optional<StreetCodes>& codes)
{
    if (const auto refusal = streetNameRefusal(name)) {
        m_person.error(*refusal);
        return std::nullopt;
    }
    // Absent codes become default-constructed ones, bound as they are.
    const StreetCodes c = codes.value_or(StreetCodes{});
    int id = 0;
    unit([&] {
        // A server database takes the next id below 1000, e.g. ids 1 to 57 give 58, rows at or
        // above 1000 ignored; a local one asks the GENSPEC_ID procedure with argument 1. A missing
        // or NULL result makes the id 1.
        fb::Statement key = m_dm.writeStatement(
            m_dm.isServerDatabase()
                ? QStringLiteral("select coalesce(max(ID_STREET), 0) + 1 from STREET where ID_STREET < 1000")
                : QStringLiteral("select * from GENSPEC_ID (1)"));
        key.execute();
        key.fetch();
        id = int32(key, 0, 1);
        // Closed before the insert is prepared on the same unit.
        key.close();
        fb::Statement st = m_dm.writeStatement(
            QStringLiteral("insert into STREET (ID_STREET, NAME, REGION_ID, CODE_BTI, CODE_F0, CODE_OMK) "
                           "values (:id, :n, :r, :bti, :f0, :omk)"));
        st.setInt32(QStringLiteral("id"), id);
        st.setString(QStringLiteral("n"), name.trimmed());
        st.setInt32(QStringLiteral("r"), m_dm.currentRegion());
        st.setString(QStringLiteral("bti"), c.bti);
        st.setString(QStringLiteral("f0"), c.f0);
        st.setString(QStringLiteral("omk"), c.omk);
        st.execute();
    });
    return id;
}

// Without codes only the name changes, so the stored codes stay as they are.
bool Registrar::changeStreet(int id, const QString& name, const std::optional<StreetCodes>& codes)
{
    if (const auto refusal = streetNameRefusal(name)) {
        m_person.error(*refusal);
        return false;
    }
    unit([&] {
        fb::Statement st = m_dm.writeStatement(
            codes ? QStringLiteral("update STREET set NAME = :n, CODE_BTI = :bti, CODE_F0 = :f0, CODE_OMK = :omk "
                                   "where ID_STREET = :id")
                  : QStringLiteral("update STREET set NAME = :n where ID_STREET = :id"));
        st.setInt32(QStringLiteral("id"), id);
        st.setString(QStringLiteral("n"), name.trimmed());
        if (codes) {
            st.setString(QStringLiteral("bti"), codes->bti);
            st.setString(QStringLiteral("f0"), codes->f0);
            st.setString(QStringLiteral("omk"), codes->omk);
        }
        st.execute();
    });
    return true;
}

// Refused while any house stands on the street.
bool Registrar::deleteStreet(int id)
{
    return deleteUnlessUsed(QStringLiteral("select first 1 1 from HOUSE where STREET_ID = :id"),
                            QStringLiteral("Не возможно удалить запись.\r\n"
                                           "Необходимо предварительно удалить зарегистрированные строения."),
                            QStringLiteral("delete from STREET where ID_STREET = :id"), id);
}

// usedSql must take :id; any row it returns refuses the delete with the given text. The check is a
// read statement outside the unit and is closed before the delete runs.
bool Registrar::deleteUnlessUsed(const QString& usedSql, const QString& refusal, const QString& deleteSql, int id)
{
    fb::Statement used = m_dm.readStatement(usedSql);
    used.setInt32(QStringLiteral("id"), id);
    used.execute();
    if (used.fetch()) {
        m_person.error(refusal);
        return false;
    }
    used.close();
    unit([&] {
        fb::Statement st = m_dm.writeStatement(deleteSql);
        st.setInt32(QStringLiteral("id"), id);
        st.execute();
    });
    return true;
}

// Reads street.dat from the site folder: semicolon fields name;BTI;OMK;F0, as the StreetCodes
// order shows. The trimmed name matches case-insensitively, the first matching line wins, and
// lines with fewer than four fields are skipped.
std::optional<StreetCodes> Registrar::lookUpStreetCodes(const QString& name)
{
    const QString wanted = name.trimmed();
    if (wanted.isEmpty()) {
        m_person.error(QStringLiteral("Необходимо указать название улицы."));
        return std::nullopt;
    }
    const QStringList lines = platform::textfile::readLines(platform::paths::resolve(QStringLiteral("street.dat")));
    for (const QString& line : lines) {
        const QStringList f = line.split(u';');
        if (f.size() >= 4 && f[0].trimmed().compare(wanted, Qt::CaseInsensitive) == 0)
            return StreetCodes{f[1].trimmed(), f[3].trimmed(), f[2].trimmed()};
    }
    m_person.error(QStringLiteral("Улица не найдена"));
    return std::nullopt;
}

namespace {
// Checks in order: at least one of number, building and korpus given; each at most 10 characters;
// the account pattern; a heat norm from 0 up to but not including 1000.
std::optional<QString> houseRefusal(const HouseRow& h)
{
    if (h.number.isEmpty() && h.building.isEmpty() && h.korpus.isEmpty())
        return QStringLiteral("Необходимо ввести данные по зданию");
    for (const auto& [value, field] : {std::pair{h.number, "Дом"}, std::pair{h.building, "Строение"},
                                       std::pair{h.korpus, "Корпус"}})
        if (value.size() > kHousePartLength)
            return tooLongText(QString::fromUtf8(field), kHousePartLength);
    if (!isAccountPattern(h.account))
        return QStringLiteral("Лицевой счет должен содержать 10 цифр");
    if (h.qn < 0 || h.qn >= 1000)
        return QStringLiteral("Неверная норма тепла");
    return std::nullopt;
}
}

// Returns an id in both cases: the existing house's id when street and all three parts match one,
// otherwise a new one.
std::optional<int> Registrar::addHouse(int street, const HouseRow& form)
{
    const HouseRow h = trimmedHouse(form);
    if (const auto refusal = houseRefusal(h)) {
        m_person.error(*refusal);
        return std::nullopt;
    }
    // The duplicate check compares trimmed parts with NULL columns read as '', so a house stored
    // with NULL building matches a form with an empty building.
    std::optional<int> existing;
    {
        fb::Statement st = m_dm.readStatement(QStringLiteral(
            "select first 1 ID_HOUSE from HOUSE where STREET_ID = :s and coalesce(NUMBER, '') = :n "
            "and coalesce(BUILDING, '') = :b and coalesce(KORPUS, '') = :k"));
        st.setInt32(QStringLiteral("s"), street);
        st.setString(QStringLiteral("n"), h.number);
        st.setString(QStringLiteral("b"), h.building);
        st.setString(QStringLiteral("k"), h.korpus);
        st.execute();
        if (st.fetch())
            existing = int32(st, 0);
    }
    if (existing) {
        m_person.message(
            QStringLiteral("Дом уже зарегистрирован.\r\nВ случае изменения обновляются только доп. данные"));
        // Residents and the hot-water type are never shown here: they stay
        // as the house has them.
        unit([&] {
            fb::Statement st = m_dm.writeStatement(
                QStringLiteral("update HOUSE set QN = :q, PA1CRARUS = :pa where ID_HOUSE = :id"));
            st.setInt32(QStringLiteral("id"), *existing);
            st.setDouble(QStringLiteral("q"), h.qn);
            st.setString(QStringLiteral("pa"), h.account);
            st.execute();
        });
        return existing;
    }
    // New houses take keys as streets do, with GENSPEC_ID argument 2 in a local database, and
    // start with DN 0.
    int id = 0;
    unit([&] {
        fb::Statement key = m_dm.writeStatement(
            m_dm.isServerDatabase()
                ? QStringLiteral("select coalesce(max(ID_HOUSE), 0) + 1 from HOUSE where ID_HOUSE < 1000")
                : QStringLiteral("select * from GENSPEC_ID (2)"));
        key.execute();
        key.fetch();
        id = int32(key, 0, 1);
        key.close();
        fb::Statement st = m_dm.writeStatement(QStringLiteral(
            "insert into HOUSE (ID_HOUSE, STREET_ID, NUMBER, BUILDING, KORPUS, QN, PA1CRARUS, DN) "
            "values (:id, :s, :n, :b, :k, :q, :pa, 0)"));
        st.setInt32(QStringLiteral("id"), id);
        st.setInt32(QStringLiteral("s"), street);
        st.setString(QStringLiteral("n"), h.number);
        st.setString(QStringLiteral("b"), h.building);
        st.setString(QStringLiteral("k"), h.korpus);
        st.setDouble(QStringLiteral("q"), h.qn);
        st.setString(QStringLiteral("pa"), h.account);
        st.execute();
    });
    return id;
}

// No duplicate check here, unlike addHouse; DN and residents are left untouched.
bool Registrar::changeHouse(int id, const HouseRow& form)
{
    const HouseRow h = trimmedHouse(form);
    if (const auto refusal = houseRefusal(h)) {
        m_person.error(*refusal);
        return false;
    }
    unit([&] {
        fb::Statement st = m_dm.writeStatement(QStringLiteral(
            "update HOUSE set NUMBER = :n, BUILDING = :b, KORPUS = :k, QN = :q, PA1CRARUS = :pa where ID_HOUSE = :id"));
        st.setInt32(QStringLiteral("id"), id);
        st.setString(QStringLiteral("n"), h.number);
        st.setString(QStringLiteral("b"), h.building);
        st.setString(QStringLiteral("k"), h.korpus);
        st.setDouble(QStringLiteral("q"), h.qn);
        st.setString(QStringLiteral("pa"), h.account);
        st.execute();
    });
    return true;
}

// Refused while any concentrator is registered in the house.
bool Registrar::deleteHouse(int id)
{
    return deleteUnlessUsed(QStringLiteral("select first 1 1 from CONC where HOUSE_ID = :id"),
                            QStringLiteral("Не возможно удалить запись.\r\n"
                                           "Необходимо предварительно удалить зарегистрированные концентраторы."),
                            QStringLiteral("delete from HOUSE where ID_HOUSE = :id"), id);
}

// --- devices ------------------------------------------------------------------------

bool Registrar::concExists(int id)
{
    // True when the number is already a concentrator id.
    fb::Statement st = m_dm.readStatement(QStringLiteral("select 1 from CONC where ID_CONC = :c"));
    st.setInt32(QStringLiteral("c"), id);
    st.execute();
    return st.fetch();
}

namespace {
// Collects the ids from 901 to 16777215 for db::nextIpDeviceNumber to choose the next free IP
// device number.
QSet<int> numbersInUse(app::Tdm& dm)
{
    QSet<int> numbers;
    fb::Statement st = dm.readStatement(QStringLiteral("select ID_CONC from CONC where ID_CONC between 901 and 16777215"));
    st.execute();
    while (st.fetch())
        numbers.insert(st.getInt32(0).value_or(0));
    return numbers;
}
}

// Suggests the number after the one typed. For an IP device, an empty, unreadable or 0 number asks
// for the next free IP number instead. Unreadable text for other devices, and the largest int,
// come back unchanged so nothing overflows; e.g. "15" gives the text of 16.
QString Registrar::nextNumber(const QString& numberText, bool ip)
{
    const auto number = parseConcNumber(numberText);
    if (ip && number.value_or(0) == 0)
        return QString::number(db::nextIpDeviceNumber(numbersInUse(m_dm)));
    if (!number || *number >= std::numeric_limits<int>::max())
        return numberText;
    return concNumberText(*number + 1);
}

// Shows the refusal itself and returns nullopt for an unreadable, zero or negative number.
std::optional<int> Registrar::validateNumber(const DeviceForm& form)
{
    const auto number = parseConcNumber(form.numberText);
    if (!number || *number <= 0) {
        m_person.error(QStringLiteral("Неверный номер коцентратора"));
        return std::nullopt;
    }
    return number;
}

namespace {
// Only IP devices are checked; a port of 0 passes, and the interval only has to be non-negative.
std::optional<QString> ipRefusal(const DeviceForm& form)
{
    if (!form.ip)
        return std::nullopt;
    if (!isIpv4(form.ipAddress))
        return badIpText();
    if (form.port < 0 || form.port > 65535)
        return QStringLiteral("Неверный номер порта");
    if (form.rsNum < 0)
        return QStringLiteral("Неверный RS идентификатор");
    if (form.settings.intervalMinutes < 0)
        return QStringLiteral("Неверный интервал опроса");
    if (form.settings.extra.size() > kExtraLength)
        return tooLongText(QStringLiteral("Доп.инфо"), kExtraLength);
    return std::nullopt;
}
QString badIpNumberText()
{
    return QStringLiteral("Не верный номер концентратора (установите 0)");
}
}

// Runs inside the caller's unit: inserts the settings row when the device has none, otherwise
// updates it, binding the same names either way.
void Registrar::writeSettings(int conc, const DeviceForm& form)
{
    fb::Statement exists = m_dm.writeStatement(QStringLiteral("select 1 from CONC_IP_NASTR where CONC_ID = :c"));
    exists.setInt32(QStringLiteral("c"), conc);
    exists.execute();
    const bool present = exists.fetch();
    exists.close();
    fb::Statement st = m_dm.writeStatement(
        present ? kUpdateSettings
                : QStringLiteral("insert into CONC_IP_NASTR (CONC_ID, MASTER, ARCTYPE, INTERVAL_OPROSA, RS_INTERFACE, "
                                 "RS_INTERFACE_NUM, RS_BAUD, RS_DATA, RS_PARITY, RS_STOPBIT, DOP_INFO) "
                                 "values (:c, :m, :a, :i, :r, :rn, :b, :d, :p, :s, :x)"));
    bindSettings(st, conc, form.settings);
    st.execute();
}

// Checks the form, asks about clashing IP settings, then in one unit writes the CONC row, the
// settings for an IP device and the first channel of a driver meter. Returns the number actually
// used, which differs from the form's when a taken IP number was replaced.
std::optional<int> Registrar::addDevice(int house, const DeviceForm& form, int lastFlat)
{
    auto number = validateNumber(form);
    if (!number)
        return std::nullopt;
    // A taken number refuses a serial device, but an IP device quietly moves to the next free IP
    // number.
    if (concExists(*number)) {
        if (form.ip) {
            number = db::nextIpDeviceNumber(numbersInUse(m_dm));
        } else {
            m_person.error(QStringLiteral("Концентратор ") + form.numberText.trimmed()
                           + QStringLiteral(" уже зарегистрирован в БД"));
            return std::nullopt;
        }
    }
    // Type 1200 is refused before the missing-type check.
    if (form.meterType == 1200) {
        m_person.error(QStringLiteral("Временно не поддерживается"));
        return std::nullopt;
    }
    if (!form.meterType) {
        m_person.error(QStringLiteral("Не указан прибор"));
        return std::nullopt;
    }
    const int type = *form.meterType;
    // Runs after any replacement, so a replaced number is checked too.
    if (form.ip && !isIpDeviceNumber(*number)) {
        m_person.error(badIpNumberText());
        return std::nullopt;
    }
    if (const auto refusal = ipRefusal(form)) {
        m_person.error(*refusal);
        return std::nullopt;
    }
    // The first channel of a meter read by a driver is checked before
    // anything is written.
    std::optional<ChannelForm> first;
    // Driver meters, ids above 1000, get channel 1 at once; its serial is checked for clashes
    // before the unit opens.
    if (type > 1000) {
        ChannelForm c;
        c.input = 1;
        // Types 1014 to 1018 and 1021 take "ЭЛЕ", 1047 takes "ХВС", and any other driver type
        // "ОТО".
        if ((type >= 1014 && type <= 1018) || type == 1021)
            c.service = QStringLiteral("ЭЛЕ");
        else if (type == 1047)
            c.service = QStringLiteral("ХВС");
        else
            c.service = QStringLiteral("ОТО");
        // RS numbers of 256 and up become the serial, e.g. 300 gives "300"; smaller ones give "0",
        // which skips the serial check below.
        c.serial = form.rsNum < 256 ? QStringLiteral("0") : QString::number(form.rsNum);
        // The flat follows the caller's last flat: 12 gives 13, while 0 or less leaves it 0.
        c.flat = lastFlat > 0 ? lastFlat + 1 : 0;
        if (c.serial != QLatin1String("0")) {
            QString other;
            if (!m_dm.serialNumberIsFree(0, type, c.serial, &other)) {
                m_person.error(QStringLiteral("Повтор Сер.№ прибора учета: \r\n") + other);
                return std::nullopt;
            }
        }
        first = c;
    }
    // A concentrator with the same address, RS number, interface and interface number only needs
    // the operator's confirmation; declining ends with nothing written.
    if (form.ip) {
        fb::Statement st = m_dm.readStatement(QStringLiteral(
            "select first 1 co.ID_CONC from CONC co join CONC_IP_NASTR n on n.CONC_ID = co.ID_CONC "
            "where co.IP_ADDRESS = :ip and co.RS_NUM = :rs and n.RS_INTERFACE = :r and n.RS_INTERFACE_NUM = :rn"));
        st.setString(QStringLiteral("ip"), form.ipAddress);
        st.setInt32(QStringLiteral("rs"), form.rsNum);
        st.setInt32(QStringLiteral("r"), form.settings.rsInterface);
        st.setInt32(QStringLiteral("rn"), form.settings.rsInterfaceNum);
        st.execute();
        if (st.fetch()) {
            const int other = int32(st, 0);
            st.close();
            if (!m_person.confirm(QStringLiteral("Внимание. Введенные настройки: IP, Интерфейса и RS_номер \r\n"
                                                 "совпадают с настройками концентратора %1\r\nПродолжить все равно?")
                                      .arg(other)))
                return std::nullopt;
        }
    }
    // Taken after all checks, so the unit writes the possibly replaced number.
    const int id = *number;
    unit([&] {
        fb::Statement st = m_dm.writeStatement(QStringLiteral(
            "insert into CONC (ID_CONC, MODEL_ID, HOUSE_ID, IP_ADDRESS, IP_PORT, RS_NUM, MB_DEVICE) "
            "values (:c, :m, :h, :ip, :p, :rs, :mb)"));
        st.setInt32(QStringLiteral("c"), id);
        st.setInt32(QStringLiteral("m"), modelFor(type, form.ip, id));
        st.setInt32(QStringLiteral("h"), house);
        if (form.ip) {
            st.setString(QStringLiteral("ip"), form.ipAddress);
            st.setInt32(QStringLiteral("p"), form.port);
            st.setInt32(QStringLiteral("rs"), form.rsNum);
        }
        st.setInt32(QStringLiteral("mb"), form.modbusMap);
        st.execute();
        if (form.ip)
            writeSettings(id, form);
        // The channel follows the CONC row in the same unit.
        if (first)
            insertChannel(id, type, *first);
    });
    return id;
}

namespace {
// Any change to address, port or any settings field, master and archives included, counts as a
// polling change.
bool changedPolling(const DeviceForm& a, const DeviceForm& b)
{
    return a.ipAddress != b.ipAddress || a.port != b.port || !(a.settings == b.settings);
}
}

// Checks the form like addDevice, asks about mass updates, then in one unit renumbers, retypes and
// rewrites the device and any like devices the operator agreed to. Returns the device's number
// after the change.
std::optional<int> Registrar::changeDevice(int id, const DeviceForm& remembered, const DeviceForm& form)
{
    const auto number = validateNumber(form);
    if (!number)
        return std::nullopt;
    // Renumbering is allowed only to a free number; keeping the number skips the check.
    if (*number != id && concExists(*number)) {
        m_person.error(QStringLiteral("Концентратор с номером ") + form.numberText.trimmed()
                       + QStringLiteral(" уже присутствует в БД."));
        return std::nullopt;
    }
    if (!form.meterType) {
        m_person.error(QStringLiteral("Не указан прибор"));
        return std::nullopt;
    }
    if (form.ip && !isIpDeviceNumber(*number)) {
        m_person.error(badIpNumberText());
        return std::nullopt;
    }
    if (const auto refusal = ipRefusal(form)) {
        m_person.error(*refusal);
        return std::nullopt;
    }
    // The remembered type wins; only when the form had none is the database asked.
    const int oldType = remembered.meterType.value_or(meterTypeOf(id));
    const int newType = *form.meterType;
    // The device's own channels are retyped only when the new type differs from the old one, is
    // above 1000 and is not 1100.
    const bool typeChanged = newType != oldType && newType > 1000 && (newType != 1100 || newType > 1199);

    // The mass update: asked before anything is written, on the remembered
    // master interface (whatever house its devices are in).
    auto likeDevices = [&](int meterType) {
        QList<int> found;
        fb::Statement st = m_dm.readStatement(kLikeDevices);
        st.setString(QStringLiteral("ip"), remembered.ipAddress);
        st.setInt32(QStringLiteral("r"), remembered.settings.rsInterface);
        st.setInt32(QStringLiteral("rn"), remembered.settings.rsInterfaceNum);
        st.setInt32(QStringLiteral("did"), meterType);
        st.setInt32(QStringLiteral("self"), id);
        st.execute();
        while (st.fetch())
            found.append(int32(st, 0));
        return found;
    };
    auto typeName = [&](int meterType) {
        fb::Statement st = m_dm.readStatement(QStringLiteral("select NAME from DEVICE where ID_DEVICE = :d"));
        st.setInt32(QStringLiteral("d"), meterType);
        st.execute();
        return st.fetch() ? str(st, 0) : QString::number(meterType);
    };
    QList<int> retype;
    QList<int> resettle;
    // Mass updates need both the remembered and the new form to be IP, a master other than
    // kDirectIpMaster and a remembered address.
    const bool massUpdate = remembered.ip && form.ip && form.settings.master != kDirectIpMaster
                            && !remembered.ipAddress.isEmpty();
    // Retyping is offered for the devices of the old type on the remembered master interface; only
    // a Yes answer keeps the list.
    if (massUpdate && newType != oldType) {
        const QList<int> found = likeDevices(oldType);
        if (!found.isEmpty()
            && m_person.ask(QStringLiteral("Изменился тип прибора %1 на %2.\r\nПовторить действие для прочих приборов "
                                           "%3\r\nподключенных на этот же интерфейс Мастер-устройства?")
                                .arg(typeName(oldType), typeName(newType), typeName(oldType)))
                   == ui::Operator::Answer::Yes)
            retype = found;
    }
    if (massUpdate && changedPolling(remembered, form)) {
        // Like devices: those of the device's new type, the ones just
        // retyped to it included.
        QList<int> found = likeDevices(newType);
        for (int c : retype)
            if (!found.contains(c))
                found.append(c);
        if (!found.isEmpty()
            && m_person.ask(QStringLiteral("Изменились параметры опроса.\r\nПовторить действие для прочих приборов %1 "
                                           "\r\nподключенных на этот же интерфейс Мастер-устройства")
                                .arg(typeName(newType)))
                   == ui::Operator::Answer::Yes)
            resettle = found;
    }

    const int target = *number;
    unit([&] {
        // The number moves first, so every later statement in the unit addresses target.
        if (target != id) {
            // Channels have no foreign key to their concentrator: they move
            // with it in the same unit.
            for (const char* sql : {"update conc set id_conc = :new_c where id_conc = :old_c",
                                    "update channel set conc_id = :new_c where conc_id = :old_c"}) {
                fb::Statement st = m_dm.writeStatement(QString::fromLatin1(sql));
                st.setInt32(QStringLiteral("new_c"), target);
                st.setInt32(QStringLiteral("old_c"), id);
                st.execute();
            }
        }
        // Only channels still on the old device id change; others on the concentrator keep theirs.
        if (typeChanged) {
            fb::Statement st = m_dm.writeStatement(
                QStringLiteral("update channel set device_id = :d where conc_id = :c and device_id = :old_d"));
            st.setInt32(QStringLiteral("d"), newType);
            st.setInt32(QStringLiteral("c"), target);
            st.setInt32(QStringLiteral("old_d"), oldType);
            st.execute();
        }
        fb::Statement st = m_dm.writeStatement(QStringLiteral(
            "update CONC set IP_ADDRESS = :ip, IP_PORT = :p, RS_NUM = :rs, MB_DEVICE = :mb where ID_CONC = :c"));
        st.setInt32(QStringLiteral("c"), target);
        if (form.ip) {
            st.setString(QStringLiteral("ip"), form.ipAddress);
            st.setInt32(QStringLiteral("rs"), form.rsNum);
        }
        // Non-IP devices store port 0.
        st.setInt32(QStringLiteral("p"), form.ip ? form.port : 0);
        st.setInt32(QStringLiteral("mb"), form.modbusMap);
        st.execute();
        if (form.ip)
            writeSettings(target, form);
        // Retyped devices have every channel set to the new type, whatever device id each channel
        // had.
        for (int c : retype) {
            fb::Statement u = m_dm.writeStatement(QStringLiteral("update channel set device_id = :did where conc_id = :c"));
            u.setInt32(QStringLiteral("did"), newType);
            u.setInt32(QStringLiteral("c"), c);
            u.execute();
        }
        // Each like device takes the new address, port and settings but keeps its archives.
        for (int c : resettle) {
            fb::Statement u = m_dm.writeStatement(
                QStringLiteral("update conc \r\nset ip_address = :ip, ip_port = :p \r\nwhere id_conc = :c"));
            u.setString(QStringLiteral("ip"), form.ipAddress);
            u.setInt32(QStringLiteral("p"), form.port);
            u.setInt32(QStringLiteral("c"), c);
            u.execute();
            // The archives are never shown: each device keeps its own.
            fb::Statement s = m_dm.writeStatement(kUpdateLikeSettings);
            bindSettings(s, c, form.settings, false);
            s.execute();
        }
    });
    // The count is of distinct devices: retyped 5 and 7 and resettled 7 and 9 make 3.
    QSet<int> replaced(retype.begin(), retype.end());
    replaced.unite(QSet<int>(resettle.begin(), resettle.end()));
    if (!replaced.isEmpty())
        m_person.message(QStringLiteral("Число замен: %1").arg(replaced.size()));
    m_person.message(QStringLiteral("Выполнено"), QStringLiteral("Внимание"));
    return target;
}

// Question asked before a concentrator is deleted.
QString Registrar::deviceDeleteQuestion(const QString& numberText)
{
    return QStringLiteral("Удалить концентратор ") + numberText
           + QStringLiteral("\r\nБудут удалены все данные накопленные этим концентратором");
}

// Deletes in order: last values, bounds, queued commands and finally the channel row itself.
void Registrar::removeChannelRows(int channel)
{
    // Everything keyed by the channel goes with it (its archive by the
    // foreign key): ids are given again, and a new channel must not show
    // the old one's values, bounds or queued commands.
    for (const char* sql : {"delete from LASTRHV where channel_id = :c", "delete from BOUNDS where channel_id = :c",
                            "delete from COMMANDS where cid = :c", "delete from CHANNEL where id_channel = :c"}) {
        fb::Statement st = m_dm.writeStatement(QString::fromLatin1(sql));
        st.setInt32(QStringLiteral("c"), channel);
        st.execute();
    }
}

// Asks first; in one unit it lists the channels, removes each with everything keyed by it, then
// deletes the CONC row.
bool Registrar::deleteDevice(int id)
{
    if (!m_person.confirm(deviceDeleteQuestion(concNumberText(id)), QStringLiteral("Внимание")))
        return false;
    unit([&] {
        // Ids are collected and the select finished before any delete runs.
        QList<int> channels;
        {
            fb::Statement st = m_dm.writeStatement(QStringLiteral("select ID_CHANNEL from CHANNEL where CONC_ID = :c"));
            st.setInt32(QStringLiteral("c"), id);
            st.execute();
            while (st.fetch())
                channels.append(int32(st, 0));
        }
        for (int channel : channels)
            removeChannelRows(channel);
        fb::Statement st = m_dm.writeStatement(QStringLiteral("delete from CONC where id_conc = :c"));
        st.setInt32(QStringLiteral("c"), id);
        st.execute();
    });
    return true;
}

// --- channels -------------------------------------------------------------------------

int Registrar::nextChannelId()
{
    // A server database takes the next id below 100000, or 1 when nothing comes back.
    if (m_dm.isServerDatabase()) {
        fb::Statement st = m_dm.writeStatement(
            QStringLiteral("select coalesce(max(ID_CHANNEL), 0) + 1 from CHANNEL where ID_CHANNEL < 100000"));
        st.execute();
        st.fetch();
        return int32(st, 0, 1);
    }
    // Channels registered with keys of their own may stand in the
    // generator's way: it moves on past them.
    fb::Statement gen = m_dm.writeStatement(QStringLiteral("select GEN_ID(GEN_CHANNEL_ID,1) from RDB$DATABASE"));
    fb::Statement taken = m_dm.writeStatement(QStringLiteral("select 1 from CHANNEL where ID_CHANNEL = :id"));
    // Each GEN_ID call uses up a value; the loop keeps drawing until one is positive and free, so
    // the ids it skips are never returned.
    for (;;) {
        gen.execute();
        gen.fetch();
        const int id = int32(gen, 0);
        gen.close();
        taken.setInt32(QStringLiteral("id"), id);
        taken.execute();
        const bool used = taken.fetch();
        taken.close();
        if (!used && id > 0)
            return id;
    }
}

// Returns the first refusal text instead of showing it; callers show it. deviceId is the type the
// serial is checked under; excludeChannel lets a channel keep its own serial.
std::optional<QString> Registrar::checkChannel(int conc, int excludeChannel, const ChannelForm& form, int deviceId)
{
    if (form.input <= 0)
        return QStringLiteral("Не верный номер канала / теплосистемы");
    if (form.service.isEmpty())
        return QStringLiteral("Не верный тип системы");
    // Pulse concentrators need a pulse type on every channel.
    const bool pulse = isPulseType(meterTypeOf(conc));
    if (pulse && form.pulseType <= 0)
        return QStringLiteral("Не указан тип импульсного расходомера");
    fb::Statement ip = m_dm.readStatement(QStringLiteral("select 1 from CONC_IP_NASTR where CONC_ID = :c"));
    ip.setInt32(QStringLiteral("c"), conc);
    ip.execute();
    // Inputs above 16 need an IP settings row for the concentrator, and 32767 is the ceiling for
    // all.
    if (form.input > 16 && !ip.fetch())
        return QStringLiteral("Номер канала от 1 до 16");
    ip.close();
    if (form.input > 32767)
        return QStringLiteral("Не верный номер канала / теплосистемы");
    if (form.kt < 1)
        return QStringLiteral("Кт должен быть не меньше 1");
    if (form.flat < 0)
        return QStringLiteral("Неверный номер квартиры");
    for (const auto& [value, field, length] :
         {std::tuple{form.serial, "Сер. №", kSerialLength}, std::tuple{form.comment, "Ком.", kCommentLength},
          std::tuple{form.account, "Лиц.счет", kAccountLength}})
        if (value.size() > length)
            return tooLongText(QString::fromUtf8(field), length);
    // An empty serial and "0" skip the uniqueness check.
    const QString serial = form.serial.trimmed();
    if (!serial.isEmpty() && serial != QLatin1String("0")) {
        QString other;
        if (!m_dm.serialNumberIsFree(excludeChannel, deviceId, serial, &other))
            return QStringLiteral("Повтор Сер.№ прибора учета: \r\n") + other;
    }
    return std::nullopt;
}

namespace {
/// Services beyond the third entry have no return pipe.
ChannelForm normalized(const ChannelForm& form, const QStringList& services)
{
    ChannelForm f = form;
    f.serial = f.serial.trimmed();
    if (services.indexOf(f.service) > 2)
        f.direction = 0;
    return f;
}
}

// Expects the caller's unit to be open: the key and the insert both use write statements. The
// service name is stored as its code.
void Registrar::insertChannel(int conc, int deviceId, const ChannelForm& form)
{
    const int id = nextChannelId();
    fb::Statement st = m_dm.writeStatement(QStringLiteral(
        "insert into CHANNEL (ID_CHANNEL, CONC_ID, CHANNEL_NUMBER, DEVICE_ID, UIN, SERV_ID, FLAT, IN_OUT, WINP, "
        "PERSONALACCOUNT, KT) values (:id, :c, :n, :d, :u, :s, :f, :io, :w, :pa, :kt)"));
    st.setInt32(QStringLiteral("id"), id);
    st.setInt32(QStringLiteral("c"), conc);
    st.setInt32(QStringLiteral("n"), form.input);
    st.setInt32(QStringLiteral("d"), deviceId);
    st.setString(QStringLiteral("u"), form.serial);
    st.setInt32(QStringLiteral("s"), serviceCode(form.service));
    st.setInt32(QStringLiteral("f"), form.flat);
    st.setInt32(QStringLiteral("io"), form.direction);
    st.setString(QStringLiteral("w"), form.comment);
    st.setString(QStringLiteral("pa"), form.account);
    st.setInt32(QStringLiteral("kt"), form.kt);
    st.execute();
}

// Returns the new channel's id, or nullopt after a refusal or when the number is taken.
std::optional<int> Registrar::addChannel(int conc, const ChannelForm& input)
{
    const ChannelForm form = normalized(input, lists().services);
    const int type = meterTypeOf(conc);
    // Pulse concentrators store the chosen pulse type; all others store the concentrator's meter
    // type.
    const int deviceId = isPulseType(type) ? form.pulseType : type;
    if (const auto refusal = checkChannel(conc, 0, form, deviceId)) {
        m_person.error(*refusal);
        return std::nullopt;
    }
    fb::Statement used = m_dm.readStatement(
        QStringLiteral("select 1 from CHANNEL where CONC_ID = :c and CHANNEL_NUMBER = :n"));
    used.setInt32(QStringLiteral("c"), conc);
    used.setInt32(QStringLiteral("n"), form.input);
    used.execute();
    if (used.fetch()) {
        m_person.error(QStringLiteral("Данный номер канала уже используется"));
        return std::nullopt;
    }
    used.close();
    unit([&] { insertChannel(conc, deviceId, form); });
    // insertChannel gives no id back, so it is read again by concentrator and input after the
    // unit.
    fb::Statement st = m_dm.readStatement(
        QStringLiteral("select ID_CHANNEL from CHANNEL where CONC_ID = :c and CHANNEL_NUMBER = :n"));
    st.setInt32(QStringLiteral("c"), conc);
    st.setInt32(QStringLiteral("n"), form.input);
    st.execute();
    return st.fetch() ? std::optional<int>(int32(st, 0)) : std::nullopt;
}

// Returns false when the channel is missing, a refusal is shown or the swap is declined.
bool Registrar::changeChannel(int id, const ChannelForm& input)
{
    const auto row = channel(id);
    if (!row)
        return false;
    const ChannelForm form = normalized(input, lists().services);
    const int type = meterTypeOf(row->conc);
    const bool pulse = isPulseType(type);
    // A driver channel keeps its device id; only pulse channels take the form's type.
    const int deviceId = pulse ? form.pulseType : row->deviceId;
    if (const auto refusal = checkChannel(row->conc, id, form, deviceId)) {
        m_person.error(*refusal);
        return false;
    }
    std::optional<int> other;
    // An input taken by another channel of the same concentrator can be swapped with it, once the
    // operator confirms.
    if (form.input != row->form.input) {
        fb::Statement used = m_dm.readStatement(
            QStringLiteral("select ID_CHANNEL from CHANNEL where CONC_ID = :c and CHANNEL_NUMBER = :n"));
        used.setInt32(QStringLiteral("c"), row->conc);
        used.setInt32(QStringLiteral("n"), form.input);
        used.execute();
        if (used.fetch()) {
            other = int32(used, 0);
            used.close();
            if (!m_person.confirm(QStringLiteral("Номер канала уже используется. Меняем местами?")))
                return false;
        }
    }
    // Swap trace: A moving from 2 to 3 while B holds 3 sets B to -1, then A to 3, then B to 2.
    unit([&] {
        auto setInput = [&](int channel, int number) {
            fb::Statement st = m_dm.writeStatement(
                QStringLiteral("update CHANNEL set CHANNEL_NUMBER = :n where ID_CHANNEL = :id"));
            st.setInt32(QStringLiteral("id"), channel);
            st.setInt32(QStringLiteral("n"), number);
            st.execute();
        };
        // The inputs are unique per concentrator: the other channel steps
        // aside first.
        if (other)
            setInput(*other, -1);
        fb::Statement st = m_dm.writeStatement(QStringLiteral(
            "update CHANNEL set DEVICE_ID = :d, UIN = :u, SERV_ID = :s, IN_OUT = :io, CHANNEL_NUMBER = :n, WINP = :w, "
            "FLAT = :f, PERSONALACCOUNT = :pa, KT = :kt where ID_CHANNEL = :id"));
        st.setInt32(QStringLiteral("id"), id);
        st.setInt32(QStringLiteral("d"), deviceId);
        st.setString(QStringLiteral("u"), form.serial);
        st.setInt32(QStringLiteral("s"), serviceCode(form.service));
        st.setInt32(QStringLiteral("io"), form.direction);
        st.setInt32(QStringLiteral("n"), form.input);
        st.setString(QStringLiteral("w"), form.comment);
        st.setInt32(QStringLiteral("f"), form.flat);
        st.setString(QStringLiteral("pa"), form.account);
        st.setInt32(QStringLiteral("kt"), form.kt);
        st.execute();
        if (other)
            setInput(*other, row->form.input);
    });
    return true;
}

// Question asked before a channel is deleted; the warning matches deleteChannel's rule.
QString Registrar::channelDeleteQuestion(const QString& numberText)
{
    return QStringLiteral("Удалить контур концентратора ") + numberText
           + QStringLiteral("\r\nЕсли это последний контур не импульсного концентратора,то\r\n"
                            "концентратор  будет также удален. Продолжить?");
}

// nullopt when the channel is missing or the operator declines; otherwise whether the concentrator
// went too.
std::optional<bool> Registrar::deleteChannel(int id)
{
    const auto row = channel(id);
    if (!row)
        return std::nullopt;
    if (!m_person.confirm(channelDeleteQuestion(concNumberText(row->conc))))
        return std::nullopt;
    // Read before the channels are removed, since meterTypeOf derives the type from the remaining
    // channels.
    const bool pulse = isPulseType(meterTypeOf(row->conc));
    bool deviceGone = false;
    unit([&] {
        removeChannelRows(id);
        fb::Statement rest = m_dm.writeStatement(QStringLiteral("select first 1 1 from CHANNEL where CONC_ID = :c"));
        rest.setInt32(QStringLiteral("c"), row->conc);
        rest.execute();
        const bool more = rest.fetch();
        rest.close();
        // Only the last channel of a non-pulse concentrator takes the concentrator with it.
        if (!more && !pulse) {
            fb::Statement st = m_dm.writeStatement(QStringLiteral("delete from CONC where id_conc = :c"));
            st.setInt32(QStringLiteral("c"), row->conc);
            st.execute();
            deviceGone = true;
        }
    });
    return deviceGone;
}

// --- moving ------------------------------------------------------------------------------

namespace {
// Builds the question: what and name, then "Из [ from ]" and "В  [ to ]" on their own lines.
QString moveQuestion(const QString& what, const QString& name, const QString& from, const QString& to)
{
    return what + name + QStringLiteral("\r\nИз [ ") + from + QStringLiteral(" ]\r\nВ  [ ") + to + QStringLiteral(" ]");
}
}

// The texts only fill the question; the target house is not checked here.
bool Registrar::moveDevice(int conc, int house, const QString& name, const QString& from, const QString& to)
{
    if (!m_person.confirm(moveQuestion(QStringLiteral("Выполнить перенос концентратора "), name, from, to)))
        return false;
    unit([&] {
        fb::Statement st = m_dm.writeStatement(QStringLiteral("update CONC set house_id = :h where id_conc = :c"));
        st.setInt32(QStringLiteral("h"), house);
        st.setInt32(QStringLiteral("c"), conc);
        st.execute();
    });
    return true;
}

// Like moveDevice, for a house moving to another street.
bool Registrar::moveHouse(int house, int street, const QString& name, const QString& from, const QString& to)
{
    if (!m_person.confirm(moveQuestion(QStringLiteral("Выполнить перенос дома "), name, from, to)))
        return false;
    unit([&] {
        fb::Statement st = m_dm.writeStatement(QStringLiteral("update HOUSE set street_id = :s where id_house = :h"));
        st.setInt32(QStringLiteral("s"), street);
        st.setInt32(QStringLiteral("h"), house);
        st.execute();
    });
    return true;
}

// Asks for a house id, defaulting to the current one; it must be a number of an existing house.
// Every concentrator of the house then moves there in one unit.
bool Registrar::moveAllDevices(int house)
{
    const auto answer = m_person.askText(QStringLiteral("Перенос приборов"), QStringLiteral("ID дома"),
                                         QString::number(house));
    if (!answer)
        return false;
    bool ok = false;
    const int target = answer->trimmed().toInt(&ok);
    if (!ok) {
        m_person.error(QStringLiteral("Необходимо указать число"));
        return false;
    }
    if (!this->house(target)) {
        m_person.error(QStringLiteral("Дом с ID %1 не найден").arg(target));
        return false;
    }
    unit([&] {
        fb::Statement st = m_dm.writeStatement(QStringLiteral("update CONC set house_id = :h1 where house_id = :h2"));
        st.setInt32(QStringLiteral("h1"), target);
        st.setInt32(QStringLiteral("h2"), house);
        st.execute();
    });
    m_person.message(QStringLiteral("Выполнено успешно. Следует переоткрыть окно настроек"));
    return true;
}

// --- look-ups -------------------------------------------------------------------------------

void Registrar::lookUpAddress(const QString& numberText)
{
    // An unreadable number and an unknown one get the same "not found" message.
    const auto number = parseConcNumber(numberText);
    const QString shown = numberText.trimmed();
    if (!number || !concExists(*number)) {
        m_person.message(QStringLiteral("Концентратор ") + shown + QStringLiteral(" не найден в БД"));
        return;
    }
    m_person.message(QStringLiteral("Концентратор ") + shown + QStringLiteral(" зарегистрирован\r\n[ОДС.Адрес] ")
                     + m_dm.concAddress(*number));
}

// The serial must read as a positive number; channel 0 excludes none, so every channel of the
// meter type counts.
void Registrar::lookUpSerial(int meterType, const QString& serial)
{
    const auto value = parseWideNumber(serial);
    if (meterType <= 0 || value.value_or(0) <= 0) {
        m_person.message(QStringLiteral("Следует указать поля Прибор учета и Сер.№ (> 0)"));
        return;
    }
    QString other;
    if (m_dm.serialNumberIsFree(0, meterType, serial.trimmed(), &other))
        m_person.message(QStringLiteral("Сер.№ не встречается в БД для данного прибора"));
    else
        m_person.message(other);
}

// Looks for the flat on another concentrator of the same house; the concentrator passed is left
// out.
void Registrar::lookUpFlat(int house, int conc, int flat)
{
    if (flat <= 0) {
        m_person.message(QStringLiteral("Следует указать номер квартиры > 0"));
        return;
    }
    fb::Statement st = m_dm.readStatement(QStringLiteral("  select first 1 conc_id from channel, conc where\r\n"
                                                         "  conc_id = id_conc and house_id = :h and flat = :fl and "
                                                         "conc_id <> :coid"));
    st.setInt32(QStringLiteral("h"), house);
    st.setInt32(QStringLiteral("fl"), flat);
    st.setInt32(QStringLiteral("coid"), conc);
    st.execute();
    if (st.fetch())
        m_person.message(QStringLiteral("Квартира присутствует в БД. См. конц. ") + concNumberText(int32(st, 0)));
    else
        m_person.message(QStringLiteral("Квартира для данного дома не встречается с другими концентраторами"));
}

// The same clash test addDevice asks about, reported as a look-up.
void Registrar::lookUpRs(const QString& ipAddress, int rsNum, int rsInterface, int rsInterfaceNum)
{
    fb::Statement st = m_dm.readStatement(QStringLiteral(
        "select first 1 co.ID_CONC from CONC co join CONC_IP_NASTR n on n.CONC_ID = co.ID_CONC "
        "where co.IP_ADDRESS = :ip and co.RS_NUM = :rs and n.RS_INTERFACE = :r and n.RS_INTERFACE_NUM = :rn"));
    st.setString(QStringLiteral("ip"), ipAddress);
    st.setInt32(QStringLiteral("rs"), rsNum);
    st.setInt32(QStringLiteral("r"), rsInterface);
    st.setInt32(QStringLiteral("rn"), rsInterfaceNum);
    st.execute();
    if (st.fetch())
        m_person.message(QStringLiteral("RS-идентификатор используется концентратором ") + concNumberText(int32(st, 0)));
    else
        m_person.message(QStringLiteral("RS-идентификатор не встречается в БД с такими IP, Интерфейс"));
}

// Lists the house's IP concentrators with a non-empty address, each as a path and a leaf. The path
// joins with '~' the master name and, except for a direct IP master, the address, the interface
// with its number, and the line format, e.g. "9600 8N1". Rows are sorted so rows of one path sit
// together.
QList<IpTreeRow> Registrar::devicesByIp(int house)
{
    fb::Statement st = m_dm.readStatement(QStringLiteral(
        "select co.ID_CONC, co.IP_ADDRESS, co.RS_NUM, n.MASTER, n.RS_INTERFACE, n.RS_INTERFACE_NUM, n.RS_BAUD, "
        "n.RS_DATA, n.RS_PARITY, n.RS_STOPBIT, n.INTERVAL_OPROSA, "
        "(select max(ch.DEVICE_ID) from CHANNEL ch where ch.CONC_ID = co.ID_CONC), "
        "(select min(ch.FLAT) from CHANNEL ch where ch.CONC_ID = co.ID_CONC) "
        "from CONC co join CONC_IP_NASTR n on n.CONC_ID = co.ID_CONC "
        "where co.HOUSE_ID = :h and co.IP_ADDRESS is not null and co.IP_ADDRESS <> ''"));
    st.setInt32(QStringLiteral("h"), house);
    st.execute();
    struct Row {
        int master, iface, ifaceNum, baud, number, type, flat, rs;
        QString ip, path, leaf;
    };
    QList<Row> rows;
    QMap<int, QString> typeNames;
    for (const auto& [name, id] : lists().meterTypes)
        typeNames.insert(id, name);
    const QList<QString> masters = masterNames();
    const QList<QString> interfaces = interfaceNames();
    const QList<QString> parities = parityNames();
    while (st.fetch()) {
        // Initialised in field order: master, interface, interface number, baud, number, type,
        // flat, RS number, address.
        Row r{int32(st, 3), int32(st, 4), int32(st, 5, 1), int32(st, 6), int32(st, 0), int32(st, 11), int32(st, 12),
              int32(st, 2), str(st, 1), {}, {}};
        // A master index outside the name list shows as its number, and interfaces do the same.
        QStringList levels{r.master >= 0 && r.master < masters.size() ? masters[r.master] : QString::number(r.master)};
        if (r.master != kDirectIpMaster)
            levels << r.ip
                   << (r.iface >= 0 && r.iface < interfaces.size() ? interfaces[r.iface] : QString::number(r.iface))
                          + u'(' + QString::number(r.ifaceNum) + u')'
                   << QString::number(r.baud) + u' ' + QString::number(int32(st, 7, 8))
                          + parities.value(int32(st, 8), QStringLiteral("N")) + QString::number(int32(st, 9, 1));
        r.path = levels.join(u'~');
        // A type missing from the meter types, NULL included, shows as "Импульсный"; the flat is
        // the smallest of the channels.
        r.leaf = concNumberText(r.number) + u' ' + typeNames.value(r.type, QStringLiteral("Импульсный"))
                 + QStringLiteral(", RS: ") + QString::number(r.rs) + QStringLiteral(", Инт-л: ")
                 + QString::number(int32(st, 10) / 60) + QStringLiteral(" м") + QStringLiteral(", кв. ")
                 + QString::number(r.flat);
        rows.append(r);
    }
    // Sorting on the fields, not on the path text, keeps masters and interfaces in their index
    // order.
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        return std::tie(a.master, a.ip, a.iface, a.ifaceNum, a.baud, a.number, a.type, a.flat, a.rs)
               < std::tie(b.master, b.ip, b.iface, b.ifaceNum, b.baud, b.number, b.type, b.flat, b.rs);
    });
    QList<IpTreeRow> result;
    for (const Row& r : rows)
        result.append({r.path, r.leaf});
    return result;
}

// Sends one echo and waits up to 2 seconds for the reply; the caller blocks up to about 11 seconds
// in all.
void Registrar::ping(const QString& ipAddress)
{
    if (!isIpv4(ipAddress)) {
        m_person.error(badIpText());
        return;
    }
    QProcess process;
    // The address goes as an argument of its own: no shell ever reads it.
    process.start(QStringLiteral("ping"), {QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-W"),
                                           QStringLiteral("2"), ipAddress});
    // Success needs a finish within 10 seconds, a normal exit and exit code 0.
    const bool ok = process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit
                    && process.exitCode() == 0;
    // A ping still running after the wait is killed and given a second to end before the QProcess
    // goes out of scope.
    if (!ok && process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(1000);
    }
    m_person.message(ok ? QStringLiteral("Ping Ok") : QStringLiteral("Ping Ошибка"));
}

} // namespace registry
