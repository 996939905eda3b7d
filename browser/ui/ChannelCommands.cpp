/*
 * Builds and runs the channel commands of Step 2. buildMenus creates the values-grid and
 * systems-grid context menus once, and every item runs its command through guarded so that an
 * error reaches the error box. Just before a menu pops up, prepareGraphMenu and prepareAdminsMenu
 * set its captions and enabled states from the current rows and the shared selection record. Value
 * writes and rereads go to the command queue with this object as the follow-up host, and its
 * one-second timer drives FollowUp::step. Channel edits go to ChannelEdits, and after a successful
 * edit Step 2 is read again, staying on the chosen channel. writeValue, reread, editSerial and
 * editHeatFormula copy the selection record before handing it on.
 */
#include "browser/ui/ChannelCommands.h"

#include "browser/BoxCaption.h"
#include "browser/ChartBuffer.h"
#include "browser/SystemsGrid.h"
#include "browser/commands/Bounds.h"
#include "browser/commands/Searches.h"
#include "browser/commands/TGranForm.h"
#include "browser/commands/TfrmConfirm.h"
#include "browser/commands/TfrmSampleGrid.h"
#include "browser/ui/PageQueries.h"
#include "browser/ui/Pages.h"
#include "browser/ui/Step2Page.h"
#include "data/Tdm.h"
#include "db/transfer/ChannelTransfer.h"
#include "platform/Format.h"
#include "platform/Paths.h"
#include "ui/ErrorBox.h"
#include "ui/MainMenu.h"
#include "ui/Shell.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QMenu>
#include <QTableView>
#include <QWidget>

namespace browser {

// m_queue and m_edits take *m_person, so m_person must stay declared before them in the header,
// because members initialise in declaration order. m_followUp gets this object as its host and
// calls back into it.
ChannelCommands::ChannelCommands(ui::Shell& shell, BrowserPages& pages)
    : QObject(shell.mainWindow())
    , m_shell(shell)
    , m_window(shell.mainWindow())
    , m_dm(*shell.dataModule())
    , m_pages(pages)
    , m_selection(shell.selection())
    , m_person(&shell.person())
    , m_followUp(*this)
    , m_queue(m_dm, *m_person)
    , m_edits(m_dm, *m_person)
{
    // The timer only ticks between setTimerRunning(true) and setTimerRunning(false), which the
    // follow-up calls. Each tick is one FollowUp::step.
    m_timer.setObjectName(QStringLiteral("Timer1"));
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, [this] { m_followUp.step(); });

    // The value-entry dialog is made once and reused for every entry.
    m_confirmDialog = new commands::TfrmConfirm(m_window, [this](const QString& text) { m_person->error(text); });
    // The default entry dialog asks through the one TfrmConfirm. setEntryDialog can replace the
    // whole function without touching the dialog.
    m_entryDialog = [this](const commands::ValueEntry& entry) { return m_confirmDialog->ask(entry); };
    // Any result other than Accepted counts as Cancel, and bounds then skips the reload of the
    // values.
    m_runBounds = [](commands::TGranForm& form) { return form.exec() == QDialog::Accepted; };
    // A cancelled file dialog yields an empty name, which importData treats as Cancel.
    m_chooseImportFile = [this] {
        return m_person->openFileName(QString(), QString(), QStringLiteral("Файл данных (*.exp)")).value_or(QString());
    };
    // The grid dialog runs modally and is destroyed when searchConcentrator returns.
    m_runInfo = [](commands::TfrmSampleGrid& grid) { grid.exec(); };

    // setUnlocked sets the context-menu policy of the systems grid, so it must run after
    // buildMenus. The object starts locked, with no admins menu.
    buildMenus();
    setUnlocked(false);
}

ChannelCommands::~ChannelCommands() = default;

// Both lambdas made in the constructor read m_person at call time, so the error callback of the
// confirm dialog follows the new operator as well.
void ChannelCommands::setPerson(ui::Operator& person)
{
    m_person = &person;
    m_queue.setPerson(person);
    m_edits.setPerson(person);
}

void ChannelCommands::buildMenus()
{
    Step2Page& step2 = m_pages.step2();
    // Every menu item runs its command inside guarded, so an error becomes an error box instead of
    // leaving the slot.
    auto item = [this](QMenu* menu, const char* name, const QString& text, std::function<void()> run) {
        QAction* a = menu->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, [this, run] { guarded(run); });
        return a;
    };

    // Parented to the values grid, so the menu is deleted along with the grid.
    m_graphMenu = new QMenu(step2.valuesGrid());
    m_graphMenu->setObjectName(QStringLiteral("GraphMenu"));
    m_writeItem = item(m_graphMenu, "miWriteValue", QStringLiteral("Записать значение"), [this] { writeValue(); });
    m_rereadItem = item(m_graphMenu, "miReread", QStringLiteral("Перечитать данные"), [this] { reread(); });
    m_graphMenu->addSeparator();
    item(m_graphMenu, "miAddChart", QStringLiteral("Добавить график"), [this] { addChart(); });
    item(m_graphMenu, "miViewBuffer", QStringLiteral("Просмотр"), [this] { viewChartBuffer(); });
    item(m_graphMenu, "miClearBuffer", QStringLiteral("Очистить буфер"), [this] { clearChartBuffer(); });
    m_graphMenu->addSeparator();
    item(m_graphMenu, "miBounds", QStringLiteral("Границы"), [this] { bounds(); });
    QTableView* values = step2.valuesGrid();
    values->setContextMenuPolicy(Qt::CustomContextMenu);
    // The position arrives in viewport coordinates of the table, hence the mapping through
    // viewport(). The menu is prepared on every opening, so captions and states match the row
    // under the cursor.
    connect(values, &QWidget::customContextMenuRequested, this, [this, values](const QPoint& pos) {
        prepareGraphMenu();
        m_graphMenu->popup(values->viewport()->mapToGlobal(pos));
    });

    m_adminsMenu = new QMenu(step2.systemsGrid());
    m_adminsMenu->setObjectName(QStringLiteral("AdminsPopMenu"));
    m_testPollItem = item(m_adminsMenu, "miTestPoll", QStringLiteral("Тестовый опрос"), [this] { notYetAvailable(); });
    m_adminsMenu->addSeparator();
    // Entry tag-1 belongs to service tag. For example, tag 2 gives miToHotWater, which calls
    // moveToService(2) and stores 2 as the action's data.
    const std::array<std::pair<const char*, const char*>, 3> services{
        {{"miToColdWater", "-> ХВС"}, {"miToHotWater", "-> ГВС"}, {"miToHeating", "-> Отопление"}}};
    for (int tag = 1; tag <= 3; ++tag) {
        QAction* a = item(m_adminsMenu, services[tag - 1].first, QString::fromUtf8(services[tag - 1].second),
                          [this, tag] { moveToService(tag); });
        a->setData(tag);
    }
    m_adminsMenu->addSeparator();
    item(m_adminsMenu, "miSerial", QStringLiteral("Серийный номер прибора"), [this] { editSerial(); });
    item(m_adminsMenu, "miComment", QStringLiteral("Комментарий"), [this] { editComment(); });
    m_heatFormulaItem = item(m_adminsMenu, "miHeatFormula", QStringLiteral("Формула расчета Q"),
                             [this] { editHeatFormula(); });
    m_adminsMenu->addSeparator();
    // The data values 1 and 2 tell the two delete items apart.
    item(m_adminsMenu, "miDeleteData", QStringLiteral("Удалить данные"), [this] { deleteData(); })->setData(1);
    item(m_adminsMenu, "miDeleteCircuit", QStringLiteral("Удалить контур"), [this] { deleteCircuit(); })->setData(2);
    m_adminsMenu->addSeparator();
    item(m_adminsMenu, "miExportChannel", QStringLiteral("Экспорт данных в файл"), [this] { exportData(); });
    item(m_adminsMenu, "miImportChannel", QStringLiteral("Импорт данных из файла"), [this] { importData(); });
    m_adminsMenu->addSeparator();
    // Kept as a list so that prepareAdminsMenu can enable or disable the three items together.
    m_zuvChannelItems = {
        item(m_adminsMenu, "miZuvReadings", QStringLiteral("Показания счетчиков по каналам ЗУВ"),
             [this] { notYetAvailable(); }),
        item(m_adminsMenu, "miZuvCurrent", QStringLiteral("Текущие показания каналов ЗУВ"),
             [this] { notYetAvailable(); }),
        item(m_adminsMenu, "miZuvInterval", QStringLiteral("Значения расхода по каналам ЗУВ на интервале"),
             [this] { notYetAvailable(); }),
    };
    QTableView* systems = step2.systemsGrid();
    connect(systems, &QWidget::customContextMenuRequested, this, [this, systems](const QPoint& pos) {
        // Returns without a menu when locked, in addition to the NoContextMenu policy that
        // setUnlocked sets.
        if (!m_unlocked)
            return;
        // The right click has moved the grid's highlight: the command acts on
        // the row the operator sees chosen.
        Step2Page& step2 = m_pages.step2();
        const QModelIndex index = systems->indexAt(pos);
        // A click below the last row gives an invalid index, and the current row then stays as it
        // was.
        if (index.isValid() && index.row() != step2.currentSystemRow())
            step2.chooseSystemRow(index.row());
        prepareAdminsMenu();
        m_adminsMenu->popup(systems->viewport()->mapToGlobal(pos));
    });
}

void ChannelCommands::setUnlocked(bool unlocked)
{
    m_unlocked = unlocked;
    // Locked, the systems grid has no context menu at all.
    m_pages.step2().systemsGrid()->setContextMenuPolicy(unlocked ? Qt::CustomContextMenu : Qt::NoContextMenu);
}

void ChannelCommands::prepareGraphMenu()
{
    const std::optional<ValueRow> row = valueRow();
    // Code 0 stands for both "no value row" and "row without a code" when the caption is chosen.
    const int code = row ? row->code.value_or(0) : 0;
    m_writeItem->setText(writeCommandCaption(code));
    m_writeItem->setEnabled(row && row->allowWrite > 0);
    // Reread needs a chosen system and a concentrator above 900. For example, 901 enables it and
    // 900 does not.
    m_rereadItem->setEnabled(m_pages.step2().currentSystemRow() >= 0 && m_selection.concentrator > 900);
}

void ChannelCommands::prepareAdminsMenu()
{
    // Only the last three digits count. For example, 1905 gives 905, which is enabled, while 1200
    // gives 200, which is disabled.
    m_testPollItem->setEnabled(m_selection.concentrator % 1000 >= 900);
    // Services 2 and 3 are the tags this menu gives to ГВС and Отопление. A meter type of exactly
    // 1000 enables neither this item nor the ЗУВ items below.
    m_heatFormulaItem->setEnabled(m_selection.meterType > 1000
                                  && (m_selection.service == 2 || m_selection.service == 3));
    for (QAction* a : m_zuvChannelItems)
        a->setEnabled(m_selection.meterType < 1000);
}

// --- the values grid ---------------------------------------------------------

std::optional<ValueRow> ChannelCommands::valueRow() const
{
    return m_pages.step2().currentValueRow();
}

// Builds the channel row from the current systems-model row. It returns nullopt when no row is
// chosen or the index is past the end, for example just after the model was cleared.
std::optional<commands::ChannelRow> ChannelCommands::systemsRow() const
{
    const Step2Page& step2 = m_pages.step2();
    const int index = step2.currentSystemRow();
    const auto& rows = m_pages.step2().systemsModel().rows();
    if (index < 0 || index >= rows.size())
        return std::nullopt;
    const SystemRow& r = rows.at(index);
    commands::ChannelRow row;
    row.channel = r.channelId;
    row.meterType = r.meterType;
    row.concentrator = r.concId;
    row.channelNumber = r.channelNumber;
    // The comment field of the command row is filled from the meter input column.
    row.comment = r.meterInput;
    return row;
}

void ChannelCommands::writeValue()
{
    const std::optional<ValueRow> row = valueRow();
    // The same tests that disable the menu item; they repeat here because the method is public and
    // can be called without the menu.
    if (!row || !row->code || row->allowWrite <= 0)
        return;
    commands::WritableValue value;
    value.code = *row->code;
    value.current = row->value;
    value.time = row->time;
    value.fullName = row->fullName;
    value.allowWrite = row->allowWrite;
    value.writeMin = row->writeMin;
    value.writeMax = row->writeMax;
    // The command is for the device chosen now, whatever a message handled
    // while the dialog is open may choose meanwhile.
    const QuickModeRecord selection = m_selection;
    // Passes whether the program is locked, and the queue decides what that allows. Its later
    // result comes back through m_followUp and this host.
    m_queue.writeValue(selection, value, !m_unlocked, m_followUp, m_entryDialog);
}

void ChannelCommands::reread()
{
    // Without a chosen system there is nothing to reread.
    if (m_pages.step2().currentSystemRow() < 0)
        return;
    const QuickModeRecord selection = m_selection;
    // The queue calls this after the reread: it reloads the grid, selects the first row and
    // returns that row, or nullopt when the grid came back empty.
    m_queue.reread(selection, m_followUp, [this]() -> std::optional<ValueRow> {
        const QList<ValueRow> rows = reloadValues();
        if (rows.isEmpty())
            return std::nullopt;
        m_pages.step2().valuesGrid()->selectRow(0);
        return rows.first();
    });
}

void ChannelCommands::bounds()
{
    const std::optional<ValueRow> row = valueRow();
    const std::optional<commands::ChannelRow> system = systemsRow();
    // Both a value row and a system row are needed; the dialog loads by channel and parameter
    // code.
    if (!row || !system) {
        m_person->error(commands::BoundsEditor::noParameterText());
        return;
    }
    // A row without a code is checked as code 0.
    const int code = row->code.value_or(0);
    if (!commands::BoundsEditor::allowed(code)) {
        m_person->error(commands::BoundsEditor::notAllowedText());
        return;
    }
    // Created on first use and reused afterwards. The QPointer becomes null if the dialog is
    // destroyed, and it is then created again.
    if (!m_boundsDialog)
        m_boundsDialog = new commands::TGranForm(m_dm, m_window, [this](const QString& caption, const QString& text) {
            m_person->warning(text, caption);
        });
    m_boundsDialog->load(system->channel, code);
    // New bounds change the colours of the values: show them at once.
    if (m_runBounds(*m_boundsDialog))
        reloadValues();
}

void ChannelCommands::addChart()
{
    Step2Page& step2 = m_pages.step2();
    const std::optional<ValueRow> row = valueRow();
    const int index = step2.currentSystemRow();
    // The source is filled as far as possible: without a value row or a valid system row those
    // parts keep their defaults, and the chart buffer decides whether to refuse.
    PlaceSource source;
    source.selection = m_selection;
    if (row)
        source.row = *row;
    if (index >= 0 && index < step2.systemsModel().rows().size())
        source.serviceName = step2.systemsModel().rows().at(index).serviceName;
    source.heatInGcal = step2.heatInGcal();
    // A refusal text from the buffer means nothing was added.
    if (const std::optional<QString> refusal = m_pages.chartBuffer().add(source))
        m_person->error(*refusal);
}

void ChannelCommands::viewChartBuffer()
{
    m_person->message(m_pages.chartBuffer().viewText());
}

void ChannelCommands::clearChartBuffer()
{
    m_pages.chartBuffer().clear();
}

// --- the systems grid ----------------------------------------------------------

void ChannelCommands::showStep2Again()
{
    // Step 2 read again; the operator stays on the channel he worked on
    // while it is still there.
    const int channel = m_selection.channel;
    // The channel is read before the refresh, because m_selection refers to the shared record and
    // not to a copy. If the channel is gone, the row that the refresh chose stays.
    m_pages.refresh();
    Step2Page& step2 = m_pages.step2();
    const auto& rows = step2.systemsModel().rows();
    for (int i = 0; i < rows.size(); ++i) {
        if (rows.at(i).channelId == channel) {
            // Choosing the row that is already current is skipped.
            if (step2.currentSystemRow() != i)
                step2.chooseSystemRow(i);
            return;
        }
    }
}

void ChannelCommands::moveToService(int service)
{
    // Step 2 is read again only when the edit reports success.
    if (const auto row = systemsRow(); row && m_edits.moveToService(*row, service))
        showStep2Again();
}

void ChannelCommands::editSerial()
{
    const QuickModeRecord selection = m_selection;
    if (const auto row = systemsRow(); row && m_edits.editSerial(selection, *row))
        showStep2Again();
}

void ChannelCommands::editComment()
{
    if (const auto row = systemsRow(); row && m_edits.editComment(*row))
        showStep2Again();
}

void ChannelCommands::editHeatFormula()
{
    const QuickModeRecord selection = m_selection;
    // The edit gets the copied selection; the systems row is only checked to exist, and nothing is
    // reread afterwards.
    if (systemsRow())
        m_edits.editHeatFormula(selection);
}

void ChannelCommands::deleteData()
{
    // Deleting data leaves the systems list as it is, so only the values grid is reloaded.
    if (const auto row = systemsRow(); row && m_edits.deleteData(*row))
        reloadValues();
}

void ChannelCommands::deleteCircuit()
{
    // Deleting a circuit gets the refresh as a callback instead of returning a result.
    if (const auto row = systemsRow())
        m_edits.deleteCircuit(*row, [this] { showStep2Again(); });
}

void ChannelCommands::exportData()
{
    Step2Page& step2 = m_pages.step2();
    const int index = step2.currentSystemRow();
    if (index < 0 || index >= step2.systemsModel().rows().size())
        return;
    // A copy: the systems list may be read again while the question is open.
    const SystemRow row = step2.systemsModel().rows().at(index);
    // Only the start date is shown in the question, but the end of the interval bounds the export
    // too.
    const DateInterval interval = m_pages.step2().pickers().interval();
    const QString fromText = platform::fmt::date(interval.from);
    // On Cancel the method returns before the wait window appears.
    if (!m_person->confirm(QStringLiteral("Будут экспортированы все данные прибора учета с даты: \r\n") + fromText,
                           pageCaption()))
        return;
    m_person->waitShow(QStringLiteral("Экспорт данных c даты ") + fromText);
    db::transfer::ChannelFileNaming naming;
    naming.service = row.serviceName;
    naming.meterType = row.meterName;
    naming.concentrator = row.concId;
    naming.channelNumber = row.channelNumber;
    // Whole days: from the start of the first to the end of the last.
    const QString file = db::transfer::exportChannel(m_dm.ibtrReadOnly(), row.channelId, QDateTime(interval.from, QTime(0, 0)),
                                                     QDateTime(interval.to.addDays(1), QTime(0, 0)), naming,
                                                     platform::paths::resolve(QStringLiteral("DBase")));
    m_person->waitHide();
    // The path is shown with native separators.
    m_person->message(QStringLiteral("Задание выполнено.\r\nСм. файл ") + QDir::toNativeSeparators(file));
}

void ChannelCommands::importData()
{
    const std::optional<commands::ChannelRow> row = systemsRow();
    if (!row)
        return;
    // An empty name means the operator cancelled.
    const QString file = m_chooseImportFile();
    if (file.isEmpty())
        return;
    m_person->waitShow(QStringLiteral("Импорт данных"));
    // The rows go in through the intake procedure, which skips values that
    // are stored already: an interrupted import can simply be repeated.
    // The import commits as it goes (every 1000 rows and at its end).
    const db::transfer::ImportResult result = importChannelFile(m_dm, file, row->channel);
    m_person->waitHide();
    // A report appears only when rows were skipped, with at most the first ten problems. For
    // example, 25 problems show ten lines of them after the count line.
    if (result.skipped > 0) {
        QStringList lines{QStringLiteral("Импорт данных: загружено %1, пропущено строк: %2")
                              .arg(result.loaded)
                              .arg(result.skipped)};
        lines += result.problems.mid(0, 10);
        m_person->message(lines.join(QStringLiteral("\r\n")));
    }
    // The values are reloaded in every case, even when nothing was loaded.
    reloadValues();
}

void ChannelCommands::notYetAvailable()
{
    QString caption;
    // The caption stays empty when sender() is not an action.
    if (auto* a = qobject_cast<QAction*>(sender()))
        caption = a->text();
    m_person->message(ui::notYetAvailableText(caption));
}

// --- "Дополнительно" -------------------------------------------------------------

void ChannelCommands::searchConcentrator()
{
    // nullopt means the operator cancelled the question.
    const std::optional<QString> answer =
        m_person->askText(QStringLiteral("Поиск концентратора в БД"), QStringLiteral("Номер или IP-адрес"), QString());
    if (!answer)
        return;
    const commands::ConcentratorSearch found = commands::searchConcentrator(m_dm, *answer);
    // Empty input ends silently, format and lookup failures give an error box, and a plain answer
    // gives a message box. Only a table result opens the grid window.
    switch (found.kind) {
    case commands::ConcentratorSearch::Kind::Empty:
        return;
    case commands::ConcentratorSearch::Kind::BadFormat:
    case commands::ConcentratorSearch::Kind::NotFound:
        m_person->error(found.text);
        return;
    case commands::ConcentratorSearch::Kind::Message:
        m_person->message(found.text);
        return;
    case commands::ConcentratorSearch::Kind::Grid: {
        commands::TfrmSampleGrid grid(m_window);
        grid.fill(found);
        m_runInfo(grid);
        return;
    }
    }
}

void ChannelCommands::searchMeter()
{
    const std::optional<QString> answer =
        m_person->askText(QStringLiteral("Поиск прибору учета в БД"), QStringLiteral("Серийный номер"), QString());
    if (!answer)
        return;
    const std::optional<commands::MeterPlace> place = commands::findMeter(m_dm, *answer);
    if (!place) {
        m_person->error(commands::meterNotFoundText());
        return;
    }
    // The wizard goes back to Step 1 to select the meter's house, then forward to Step 2. Either
    // step failing ends the search where it stopped.
    m_shell.showStep(0);
    if (!m_pages.selectHouse(place->house))
        return;
    if (!m_shell.showStep(1))
        return;
    Step2Page& step2 = m_pages.step2();
    // A flat of 0 leaves the flat box as Step 2 set it. Otherwise the first item whose number
    // matches is chosen.
    if (place->flat > 0) {
        // Premises items read "<name> (<number>)", flats their number.
        QComboBox* flats = step2.flatBox();
        for (int i = 0; i < flats->count(); ++i) {
            if (flatOfItem(flats->itemText(i)) == place->flat) {
                step2.chooseFlat(i);
                break;
            }
        }
    }
    // Cleared first, so that no row appears chosen when the serial is not in the list.
    step2.systemsGrid()->clearSelection();
    // Trimmed because the systems model trims serials when it loads them.
    const QString serial = answer->trimmed();
    const auto& rows = step2.systemsModel().rows();
    for (int i = 0; i < rows.size(); ++i) {
        if (rows.at(i).serial == serial) {
            step2.chooseSystemRow(i);
            return;
        }
    }
}

// --- the follow-up -------------------------------------------------------------------

void ChannelCommands::commandDone(int concentrator, int errorCode)
{
    // The follow-up handles both the status line and, for error code 0, its next step.
    m_followUp.commandDone(concentrator, errorCode);
}

int ChannelCommands::selectedChannel() const
{
    return m_selection.channel;
}

// Choosing the current system row again makes Step 2 load its values anew; the rows that are then
// in the model are returned. The list is empty when no system is chosen.
QList<ValueRow> ChannelCommands::reloadValues()
{
    Step2Page& step2 = m_pages.step2();
    if (step2.currentSystemRow() < 0)
        return {};
    step2.chooseSystemRow(step2.currentSystemRow());
    return step2.valuesModel().rows();
}

void ChannelCommands::setStatusText(const QString& text)
{
    m_person->setStatusText(text);
}

void ChannelCommands::showMessage(const QString& text)
{
    m_person->message(text);
}

void ChannelCommands::setTimerRunning(bool running)
{
    // Starting restarts the one-second interval from now.
    if (running)
        m_timer.start();
    else
        m_timer.stop();
}

// --- boxes -------------------------------------------------------------------------------

void ChannelCommands::guarded(const std::function<void()>& command)
{
    // The main window parents the error box.
    app::messages::guarded(command, m_window);
}

} // namespace browser
