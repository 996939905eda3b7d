/*
 * Holds the fixed main-menu table, builds it onto a QMenuBar, and renders either the table or a
 * built bar as indented text, so the two can be compared line for line. MainMenu's constructor
 * walks the table in order, creating menus and actions and recording them by object name. Features
 * then claim leaf items through attach or take, and finishInstallation gives every unclaimed leaf
 * the not-yet-available answer. The lock and dispatch switches later toggle enabled state using
 * the rule flags stored for each name during construction.
 */
#include "ui/MainMenu.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <stdexcept>

namespace ui {

namespace {

// Names for the table's menu column, so each row reads as either a menu or an item.
constexpr bool kMenu = true;
constexpr bool kItem = false;

// The owners are the folders that install the commands: "app" is the
// window itself (lock, connection, help); the others are feature folders,
// most of them still to come.
const QList<MenuEntry> kTable = {
    {"mFile", nullptr, "Файл", kMenu, kPlain, "app"},
    {"miPassword", "mFile", "Ввод пароля", kItem, kPlain, "app"},
    {"miRegion", "mFile", "Район", kItem, kPlain, "registry"},
    {"miConnect", "mFile", "Подключиться к БД", kItem, kPlain, "app"},
    {"miClearPrintQueue", "mFile", "Очистить очередь печати", kItem, kPlain, "reports"},
    {"miServerSort", "mFile", "Сортировка адресов (Сервер)", kItem, kCheckable, "browser"},
    {"-", "mFile", "", kItem, kPlain, ""},
    {"miExit", "mFile", "Выход", kItem, kPlain, "app"},

    {"mSettings", nullptr, "Настройка", kMenu, kUnlockedOnly, "app"},
    {"miNewPassword", "mSettings", "Новый пароль", kItem, kPlain, "app"},
    {"miRegistration", "mSettings", "Регистрация", kItem, kPlain, "registry"},
    {"mZuvConcentrators", "mSettings", "Концентраторы ЗУВ-16, Радио", kMenu, kPlain, "registry"},
    {"miWiredZuv", "mZuvConcentrators", "Проводные ЗУВ", kItem, kPlain, "registry/zuv"},
    {"miRadioZuv", "mZuvConcentrators", "Радио ЗУВ (ЗУВ-КМ, ЗУВ-РП)", kItem, kPlain, "registry/zuv"},
    {"miCheckZuvModels", "mZuvConcentrators", "Проверить типы ЗУВ-ов", kItem, kPlain, "maintenance"},
    {"miPulseMeters", "mSettings", "Импульсные расходомеры", kItem, kPlain, "registry"},
    {"miIpDevices", "mSettings", "IP-устройства", kItem, kPlain, "registry"},
    {"miConfigImport", "mSettings", "Импорт конфигураций", kItem, kPlain, "registry/zuv"},
    {"miTemperatureGraphs", "mSettings", "Температурные графики", kItem, kPlain, "registry"},
    {"miParamCodes", "mSettings", "Коды параметров", kItem, kPlain, "browser"},
    {"miSpecialParams", "mSettings", "Специальные параметры", kItem, kPlain, "registry"},
    {"miSpecialSystems", "mSettings", "Специальные системы", kItem, kPlain, "registry"},
    {"miDemoValues", "mSettings", "Сформировать Demo-значения", kItem, kPlain, "devices"},
    {"mInstantValues", "mSettings", "Мгновеные значения", kMenu, kPlain, "maintenance"},
    {"miInstantAllow", "mInstantValues", "Разрешить", kItem, kCheckable, "maintenance"},
    {"miInstantNewFile", "mInstantValues", "Новый файл", kItem, kPlain, "maintenance"},
    {"miInstantInfo", "mInstantValues", "Информация", kItem, kPlain, "maintenance"},
    {"mDbWork", "mSettings", "Работа с БД", kMenu, kNotInDispatch, "maintenance"},
    {"miDbUpdate", "mDbWork", "Обновление", kItem, kPlain, "maintenance"},
    {"miDbBackup", "mDbWork", "Резервирование", kItem, kPlain, "maintenance"},
    {"miDbRestore", "mDbWork", "Восстановление", kItem, kPlain, "maintenance"},
    {"miDbCopy", "mDbWork", "Создать копию БД", kItem, kPlain, "maintenance"},
    {"miDbConsole", "mDbWork", "Консоль", kItem, kPlain, "maintenance"},
    {"miDbRepair", "mDbWork", "Ремонт", kItem, kPlain, "maintenance"},
    {"miDbResetVersion", "mDbWork", "Сброс версии", kItem, kPlain, "maintenance"},
    {"miDataExport", "mDbWork", "Экспорт данных", kItem, kPlain, "maintenance"},
    {"miDataImport", "mDbWork", "Импорт данных", kItem, kPlain, "maintenance"},
    {"miSettingsExport", "mDbWork", "Экспорт настроек", kItem, kPlain, "maintenance"},
    {"miSettingsImport", "mDbWork", "Импорт настроек", kItem, kPlain, "maintenance"},
    {"miToArchive", "mDbWork", "Отправить в Архив", kItem, kPlain, "maintenance"},
    {"miDeleteOldParams", "mDbWork", "Удалить старые параметры", kItem, kPlain, "maintenance"},
    {"miDeleteData", "mDbWork", "Удалить данные", kItem, kPlain, "maintenance"},
    {"miClearDatabase", "mDbWork", "Очистить базу", kItem, kPlain, "maintenance"},
    {"mScada", "mSettings", "SCADA", kMenu, kPlain, "devices"},
    {"miZuv16Config", "mScada", "Конфигурация ЗУВ-16 (РП, КМ)", kItem, kPlain, "devices"},
    {"miZuvOldConfig", "mScada", "Конфигурация ЗУВ (до 2.7.0)", kItem, kPlain, "devices"},
    {"miModbusConfig", "mScada", "Конфигурация Modbus", kItem, kPlain, "devices"},
    {"miGatewayConfig", "mScada", "Конфигурация ADFWEB-HD67044", kItem, kPlain, "devices"},

    {"mReports", nullptr, "Отчеты", kMenu, kPlain, "reports"},
    {"miReceipt", "mReports", "Квитанция ТСЖ", kItem, kHidden, "reports"},
    {"miEquipment", "mReports", "Оборудование", kItem, kPlain, "reports"},
    {"miSystemJournal", "mReports", "Журнал системы", kItem, kPlain, "monitoring"},
    {"mSummary", "mReports", "Сводный отчет", kMenu, kPlain, "reports"},
    {"miSummaryReadings", "mSummary", "Показания (Мгн/Час/Сут/Мес)", kItem, kPlain, "reports"},
    {"miServiceParams", "mSummary", "Служебные параметры устройств", kItem, kPlain, "reports"},
    {"mFlats", "mReports", "Поквартирно (для дома) ", kMenu, kPlain, "reports"},
    {"miFlatsEquipment", "mFlats", "Оборудование", kItem, kUnlockedOnly, "reports"},
    {"miFlatsWaterStar", "mFlats", "ГВС / ХВС / ХВС*", kItem, kPlain, "reports"},
    {"miFlatsWater", "mFlats", "ГВС / ХВС", kItem, kPlain, "reports"},
    {"miFlatsWaterNonResidential", "mFlats", "ГВС / ХВС (нжп)", kItem, kPlain, "reports"},
    {"miFlatsWaterCommon", "mFlats", "ГВС / ХВС (моп)", kItem, kPlain, "reports"},
    {"miFlatsWaterReadings", "mFlats", "ГВС/ХВС показания", kItem, kPlain, "reports"},
    {"miFlatsHeating", "mFlats", "Отопление", kItem, kPlain, "reports"},
    {"miFlatsPowerCurrent", "mFlats", "Электро текущие", kItem, kPlain, "reports"},
    {"miFlatsPowerReadings", "mFlats", "Электро показания", kItem, kPlain, "reports"},
    {"miMeterConsumption", "mReports", "Расход по каждому ИПУ", kItem, kPlain, "reports"},
    {"miMeterReadings", "mReports", "Показания по каждому ИПУ", kItem, kPlain, "reports"},
    {"miWaterReadings", "mReports", "ГВС/ХВС показания", kItem, kPlain, "reports"},
    {"miPowerReadings", "mReports", "Электро показания", kItem, kPlain, "reports"},
    {"miPowerCurrent", "mReports", "Электро текущие", kItem, kPlain, "reports"},
    {"miSystemArchive", "mReports", "Архив системы", kItem, kPlain, "reports"},
    {"miArchiveTable", "mReports", "Архив (таблицей)", kItem, kPlain, "reports"},
    {"mQuality", "mReports", "Качество системы", kMenu, kPlain, "reports"},
    {"miQualityChart", "mQuality", "Качество системы (граф)", kItem, kPlain, "reports"},
    {"miQualityTable", "mQuality", "Качество системы (табл)", kItem, kPlain, "reports"},
    {"miCarrierTemperature", "mQuality", "Температура теплоносителя", kItem, kPlain, "reports"},
    {"miQuickReport", "mReports", "Быстрый отчет", kItem, kPlain, "reports"},
    {"mSupplierForms", "mReports", "Справка (МОЭК)", kMenu, kPlain, "reports"},
    {"miSupplierFormAll", "mSupplierForms", "Сводный (все дома)", kItem, kPlain, "reports"},
    {"miSupplierFormHouse", "mSupplierForms", "По дому", kItem, kPlain, "reports"},
    {"miSupplierFormEmpty", "mSupplierForms", "Пустой", kItem, kPlain, "reports"},
    {"mStatistics", "mReports", "Статистика работы", kMenu, kPlain, "reports"},
    {"miVistTransferChart", "mStatistics", "Перенос архива ВИС.Т (граф.)", kItem, kPlain, "heatmeter"},
    {"miDataArrival", "mStatistics", "Поступление данных", kItem, kPlain, "reports"},
    {"miZuvKmStatistics", "mStatistics", "ЗУВ-КМ", kItem, kPlain, "monitoring"},
    {"miZuvRsStatistics", "mStatistics", "ЗУВ-RS", kItem, kPlain, "monitoring"},
    {"miReportSettings", "mReports", "Настройка отчетов", kItem, kUnlockedOnly, "reports"},
    {"miSavedReports", "mReports", "Сохраненные отчеты", kItem, kPlain, "reports"},

    {"mExport", nullptr, "Экспорт", kMenu, kPlain, "exports"},
    {"mEnergySales", "mExport", "ЭНЕРГОСБЫТ", kMenu, kPlain, "exports"},
    {"miAsqExport", "mEnergySales", "ASQ Физ. лица", kItem, kPlain, "exports"},
    {"mi80020HalfHours", "mEnergySales", "80020 Получасовки", kItem, kPlain, "exports"},
    {"mi80020Hours", "mEnergySales", "80020 Часовые", kItem, kPlain, "exports"},
    {"mVist", "mExport", "АрхиВИС.Т", kMenu, kPlain, "heatmeter"},
    {"miVistExport", "mVist", "Экспорт данных", kItem, kPlain, "heatmeter"},
    {"miVistSerials", "mVist", "Проверить серийные номера", kItem, kPlain, "heatmeter"},
    {"miVistConfigImport", "mVist", "Импорт конфигураций", kItem, kPlain, "heatmeter"},
    {"miVistImport", "mVist", "Импорт данных", kItem, kPlain, "heatmeter"},
    {"mSupplierExport", "mExport", "МОЭК", kMenu, kPlain, "exports"},
    {"miHtmlXmlExport", "mSupplierExport", "HTML-XML", kItem, kPlain, "exports"},

    {"mExtra", nullptr, "Дополнительно", kMenu, kPlain, "browser"},
    {"miSearchConc", "mExtra", "Поиск концентратора", kItem, kPlain, "browser"},
    {"miSearchMeter", "mExtra", "Поиск прибора по номеру", kItem, kPlain, "browser"},
    {"miPulseReadings", "mExtra", "Показания имп. счетчика", kItem, kPlain, "registry"},
    {"miPulseCheck", "mExtra", "Сверка показаний импульсного прибора", kItem, kPlain, "registry"},

    {"mHelp", nullptr, "Справка", kMenu, kPlain, "app"},
    {"miHelp", "mHelp", "Справка", kItem, kPlain, "app"},
    {"miDbInfo", "mHelp", "О базе данных", kItem, kPlain, "maintenance"},
    {"miAbout", "mHelp", "О программе", kItem, kPlain, "app"},
};

// Turns rule flags into the bracketed suffix of a dump line, always in the same flag order:
// kUnlockedOnly | kCheckable gives " [unlocked-only checkable]", and zero gives an empty string,
// so plain entries carry no brackets.
QString ruleText(unsigned rules)
{
    QStringList words;
    if (rules & kUnlockedOnly)
        words << QStringLiteral("unlocked-only");
    if (rules & kNotInDispatch)
        words << QStringLiteral("not-in-dispatch");
    if (rules & kCheckable)
        words << QStringLiteral("checkable");
    if (rules & kHidden)
        words << QStringLiteral("hidden");
    return words.isEmpty() ? QString() : QStringLiteral(" [") + words.join(QLatin1Char(' ')) + u']';
}

/// One line of the dump for an entry at `depth`.
QString entryLine(int depth, const QString& name, const QString& caption, bool menu, unsigned rules,
                  const QString& owner)
{
    // Two spaces per level, so an entry at depth 2 is indented by four.
    const QString indent(depth * 2, QLatin1Char(' '));
    // A separator prints as a bare dash at its indent, without kind, caption, rules or owner.
    if (name == QLatin1String("-"))
        return indent + QLatin1Char('-');
    // For example, depth 1, item miPassword with owner app and no rules gives two spaces, then
    // item miPassword, the quoted caption and " <app>"; an empty owner adds nothing.
    return indent + (menu ? QStringLiteral("menu ") : QStringLiteral("item ")) + name + QStringLiteral(" \"") + caption
        + u'"' + ruleText(rules) + (owner.isEmpty() ? QString() : QStringLiteral(" <") + owner + u'>');
}

// Counts how many menus lie between an entry and the bar by following parent names upward, and
// each step scans the whole table for a menu of that name. miWiredZuv sits in mZuvConcentrators,
// which sits in mSettings, which sits on the bar, so its depth is 2. A parent name that no menu
// entry has ends the climb there.
int depthOf(const QList<MenuEntry>& table, const char* parent)
{
    int depth = 0;
    while (parent) {
        ++depth;
        const char* next = nullptr;
        for (const MenuEntry& e : table)
            if (e.menu && qstrcmp(e.name, parent) == 0)
                next = e.parent;
        parent = next;
    }
    return depth;
}

} // namespace

const QList<MenuEntry>& mainMenuTable()
{
    return kTable;
}

QString dumpMenuTable(const QList<MenuEntry>& table)
{
    QStringList lines;
    for (const MenuEntry& e : table)
        lines << entryLine(depthOf(table, e.parent), QString::fromUtf8(e.name), QString::fromUtf8(e.caption), e.menu,
                           e.rules, QString::fromUtf8(e.owner));
    // The text ends with a newline, as dumpMenuBar's does, so equal trees give identical strings.
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString dumpMenuBar(const QMenuBar& bar, const QList<MenuEntry>& table)
{
    // The rules and owners are the table's; the names, captions, order and
    // check state are read back from what was built.
    QHash<QString, const MenuEntry*> byName;
    // Maps object names to table rows; it is used only for the rules and owner, which the built
    // widgets cannot report.
    for (const MenuEntry& e : table)
        byName.insert(QString::fromUtf8(e.name), &e);
    QStringList lines;
    // Recursive, so each submenu's actions are listed right after its own line, one level deeper;
    // this matches the table's order as long as each menu's entries follow it.
    std::function<void(const QList<QAction*>&, int)> walk = [&](const QList<QAction*>& actions, int depth) {
        for (QAction* a : actions) {
            if (a->isSeparator()) {
                lines << entryLine(depth, QStringLiteral("-"), {}, false, 0, {});
                continue;
            }
            QMenu* sub = a->menu();
            // For a submenu the name is read from the QMenu, because the constructor sets object
            // names on menus and on leaf actions but not on a menu's own action.
            const QString name = sub ? sub->objectName() : a->objectName();
            const MenuEntry* e = byName.value(name);
            // Only the lock and dispatch flags come from the table; checkable and hidden are read
            // back from the action, so any difference between the table and the build shows up in
            // the dump.
            unsigned rules = e ? e->rules & (kUnlockedOnly | kNotInDispatch) : 0;
            if (a->isCheckable())
                rules |= kCheckable;
            if (!a->isVisible())
                rules |= kHidden;
            // An action whose name the table lacks gets owner "?" and no lock or dispatch flags.
            lines << entryLine(depth, name, a->text(), sub != nullptr, rules,
                               e ? QString::fromUtf8(e->owner) : QStringLiteral("?"));
            if (sub)
                walk(sub->actions(), depth + 1);
        }
    };
    walk(bar.actions(), 0);
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString notYetAvailableText(const QString& caption)
{
    return QStringLiteral("Команда \"%1\" пока не доступна.").arg(caption);
}

// Parented to the bar, so destroying the bar deletes this object too.
MainMenu::MainMenu(QMenuBar& bar, const QList<MenuEntry>& table)
    : QObject(&bar)
{
    for (const MenuEntry& e : table) {
        const QString name = QString::fromUtf8(e.name);
        // Parent menus are looked up among those already built, which is why the table must list
        // every menu before its entries.
        QMenu* parent = e.parent ? m_menus.value(QString::fromUtf8(e.parent)) : nullptr;
        // An entry whose parent has not been built yet throws std::logic_error naming the entry,
        // so a misordered table fails during construction instead of producing a stray item.
        if (e.parent && !parent)
            throw std::logic_error(std::string("menu entry before its menu: ") + e.name);
        // Separators are added to their menu but recorded nowhere, so they have no name lookup, no
        // rules, and never count as leaves.
        if (name == QLatin1String("-")) {
            parent->addSeparator();
            continue;
        }
        const QString caption = QString::fromUtf8(e.caption);
        QAction* action = nullptr;
        if (e.menu) {
            QMenu* menu = parent ? parent->addMenu(caption) : bar.addMenu(caption);
            menu->setObjectName(name);
            // Menus are registered before later rows need them as parents. Their own action also
            // goes into m_items, so item("mFile") returns the action that opens that menu.
            m_menus.insert(name, menu);
            action = menu->menuAction();
        } else {
            action = parent ? parent->addAction(caption) : bar.addAction(caption);
            action->setObjectName(name);
            // Only real items become leaves, so menus never receive the not-yet-available handler.
            m_leaves.append(name);
        }
        action->setCheckable(e.rules & kCheckable);
        action->setVisible(!(e.rules & kHidden));
        // A repeated name overwrites the earlier entry in these hashes.
        m_items.insert(name, action);
        m_rules.insert(name, e.rules);
    }
}

QAction* MainMenu::item(const QString& name) const
{
    // Unknown names throw instead of returning null, so a misspelt item name surfaces when the
    // feature installs.
    QAction* found = m_items.value(name);
    if (!found)
        throw std::logic_error("no menu item " + name.toStdString());
    return found;
}

QMenu* MainMenu::menu(const QString& name) const
{
    QMenu* found = m_menus.value(name);
    if (!found)
        throw std::logic_error("no menu " + name.toStdString());
    return found;
}

QAction* MainMenu::attach(const QString& name, QObject* context, std::function<void()> command)
{
    // take validates the name and marks it claimed before the connection is made; Qt drops the
    // connection when `context` is destroyed.
    QAction* action = take(name);
    connect(action, &QAction::triggered, context, [command = std::move(command)] { command(); });
    return action;
}

QAction* MainMenu::take(const QString& name)
{
    // item throws for an unknown name before the set is touched, so m_taken only ever holds names
    // the table has.
    QAction* action = item(name);
    m_taken.insert(name);
    return action;
}

void MainMenu::finishInstallation(std::function<void(const QString&)> show)
{
    for (const QString& name : std::as_const(m_leaves)) {
        if (m_taken.contains(name))
            continue;
        // A feature installed later takes the item over.
        QAction* action = m_items.value(name);
        // The claim is checked again on each trigger, so a feature that takes the item after this
        // call silences the message without disconnecting it; the caption is also read at trigger
        // time.
        connect(action, &QAction::triggered, this, [this, name, action, show] {
            if (!m_taken.contains(name))
                show(notYetAvailableText(action->text()));
        });
    }
}

void MainMenu::setUnlocked(bool unlocked)
{
    // Touches only names that carry the flag; separators were never recorded, so every looked-up
    // action exists. mSettings carries the flag on its menu action, so the lock acts on that bar
    // entry itself rather than on each item inside it.
    for (auto it = m_rules.cbegin(); it != m_rules.cend(); ++it)
        if (it.value() & kUnlockedOnly)
            m_items.value(it.key())->setEnabled(unlocked);
}

void MainMenu::setDispatchMode(bool on)
{
    // Shares setEnabled with setUnlocked, so for a name with both flags the later of the two calls
    // decides its state; no entry of kTable has both flags.
    for (auto it = m_rules.cbegin(); it != m_rules.cend(); ++it)
        if (it.value() & kNotInDispatch)
            m_items.value(it.key())->setEnabled(!on);
}

} // namespace ui
