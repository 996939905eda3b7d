/*
 * Exercises the main window in AppFixture's temporary site folder. The tests cover the folders and
 * files made on creation, the menu layout, the wizard's guard against leaving Step 1 without a
 * house, and the window size and zoom saved to settings/database.ini. They also cover debug trace
 * markers, the help and about texts, and registering scheduled jobs through a crontab command
 * named by ORVEL_CRONTAB. Many tests create the window in an inner scope so that its destructor,
 * which writes settings and trace lines, runs before the test reads those files back.
 */
#include "AppFixture.h"

#include "platform/IniFile.h"
#include "platform/Md5.h"
#include "platform/Paths.h"
#include "platform/TextFile.h"
#include "settings/ConfigReader.h"
#include "ui/MainMenu.h"
#include "ui/TTextForm.h"
#include "ui/Version.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

using app::TOrvelBaseWindow;

namespace {

// Looks a button up by object name. The callers dereference the result directly, so a renamed
// button crashes the test instead of failing one check.
QPushButton* button(TOrvelBaseWindow& window, const char* name)
{
    return window.findChild<QPushButton*>(QString::fromLatin1(name));
}

// The message each refused attempt to leave Step 1 must produce.
const QString kNoAddress = QStringLiteral("Необходимо выбрать адрес");

} // namespace

// An empty subclass that only gives these tests their own suite name.
class MainWindow : public AppFixture {};

TEST_F(MainWindow, CreationPreparesTheSite)
{
    auto window = makeWindow();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("OrvelBase  [версия 1.6-1]"));
    // Construction alone creates these folders under the site, with no database involved.
    for (const char* folder : {"DBase", "DBase/Reports", "DBase/EIRC", "DBase/ЭНЕРГО", "DBase/МОЭК", "settings"})
        EXPECT_TRUE(QFileInfo(sitePath(QString::fromUtf8(folder))).isDir()) << folder;
    EXPECT_TRUE(QFileInfo::exists(sitePath(QStringLiteral("settings/80020_points.txt"))));
    // The print-queue label starts at "0 : 0" on a fresh window.
    EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("lPrintManager"))->text(), QStringLiteral("0 : 0"));
    EXPECT_FALSE(window->action(QStringLiteral("miReceipt"))->isVisible());
    EXPECT_FALSE(window->action(QStringLiteral("mSettings"))->isEnabled());
    EXPECT_FALSE(window->action(QStringLiteral("miReportSettings"))->isEnabled());
    EXPECT_EQ(window->currentStep(), 0);
    // Each of the three wizard pages must have been given a layout.
    for (const char* page : {"tsStep1", "tsStep2", "tsStep3"})
        EXPECT_NE(window->findChild<QWidget*>(QString::fromLatin1(page))->layout(), nullptr) << page;
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join('\n').toStdString();
}

TEST_F(MainWindow, MenusAreTheTableAndUnbuiltCommandsSaySo)
{
    auto window = makeWindow();
    // Comparing as std::string makes a failing check print both menu dumps in readable form.
    EXPECT_EQ(ui::dumpMenuBar(*window->menuBar()).toStdString(), ui::dumpMenuTable().toStdString());
    // Unlocked, so that the administrator's items can be reached too.
    window->setUnlocked(true);
    // Each listed item, when triggered, posts exactly one message built by notYetAvailableText
    // from the item's own caption.
    for (const char* name : {"miDbBackup", "miFlatsHeating", "mi80020Hours", "miDbInfo"}) {
        m_messages.clear();
        QAction* item = window->action(QString::fromLatin1(name));
        ASSERT_NE(item, nullptr) << name;
        item->trigger();
        EXPECT_EQ(m_messages, QStringList{ui::notYetAvailableText(item->text())}) << name;
    }
}

TEST_F(MainWindow, WizardRefusesToLeaveStep1WithoutAHouse)
{
    auto window = makeWindow();
    window->show();
    QTabWidget* pages = window->pages();

    // Every way out of Step 1: the button, a click on the tab, the tab index.
    const std::function<void()> routes[] = {
        [&] { QTest::mouseClick(button(*window, "btNext"), Qt::LeftButton); },
        [&] {
            // Clicking the third tab tries to jump straight from Step 1 to Step 3.
            QTabBar* bar = pages->tabBar();
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(2).center());
        },
        [&] { pages->setCurrentIndex(1); },
    };
    for (const auto& route : routes) {
        m_messages.clear();
        route();
        // Every route is refused in the same way: the window stays on Step 1 with one message.
        EXPECT_EQ(window->currentStep(), 0);
        EXPECT_EQ(m_messages, QStringList{kNoAddress});
    }
    EXPECT_FALSE(button(*window, "btBack")->isEnabled());
    EXPECT_TRUE(button(*window, "btNext")->isEnabled());

    // With a house every page is reachable and the buttons follow.
    m_messages.clear();
    // No data module is attached in this test; selecting a house id is enough to unlock the other
    // pages.
    window->selectHouse(17);
    QTest::mouseClick(button(*window, "btNext"), Qt::LeftButton);
    EXPECT_EQ(window->currentStep(), 1);
    QTest::mouseClick(button(*window, "btNext"), Qt::LeftButton);
    EXPECT_EQ(window->currentStep(), 2);
    // On the last page Next is disabled, and the print controls appear.
    EXPECT_FALSE(button(*window, "btNext")->isEnabled());
    EXPECT_TRUE(button(*window, "btPrint")->isVisible());
    EXPECT_TRUE(window->findChild<QLabel*>(QStringLiteral("lPrintManager"))->isVisible());
    QTest::mouseClick(button(*window, "btBack"), Qt::LeftButton);
    QTest::mouseClick(button(*window, "btBack"), Qt::LeftButton);
    // Two presses of Back return to Step 1, where Back is disabled again.
    EXPECT_EQ(window->currentStep(), 0);
    EXPECT_FALSE(button(*window, "btBack")->isEnabled());
    // Step 1 hides the print controls.
    for (const char* name : {"btPrint", "btDateBack", "btDateForward"})
        EXPECT_FALSE(button(*window, name)->isVisible()) << name;
    EXPECT_FALSE(window->findChild<QLabel*>(QStringLiteral("lPrintManager"))->isVisible());
    EXPECT_TRUE(m_messages.isEmpty());
}

TEST_F(MainWindow, ClosingSavesSizeOnlyWhenChanged)
{
    struct Case {
        QString stored;  // lines of PARAMS
        QSize size;
        QString fw, hw;  // stored afterwards, empty when missing
    };
    // A size equal to the designed default with nothing stored writes no fw or hw. Any other size
    // is written, and a stored size that matches is kept as it is. Changing only the width from
    // 800 to 801 rewrites fw.
    const Case cases[] = {
        // Nothing stored counts as the designed 623 × 481.
        {QString(), QSize(623, 481), QString(), QString()},
        {QString(), QSize(800, 600), "800", "600"},
        {QStringLiteral("fw=800\r\nhw=600\r\n"), QSize(800, 600), "800", "600"},
        {QStringLiteral("fw=800\r\nhw=600\r\n"), QSize(801, 600), "801", "600"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toStdString() + " " + std::to_string(c.size.width()));
        // The settings folder may not exist before the first window, so it is made before the ini
        // file is written.
        QDir(site()).mkpath(QStringLiteral("settings"));
        platform::textfile::writeText(sitePath(QStringLiteral("settings/database.ini")),
                                      QStringLiteral("[PARAMS]\r\n") + c.stored);
        {
            // The inner scope destroys the window, and the ini file is read only after that.
            auto window = makeWindow();
            window->resize(c.size);
            // If the window refused the size, the case would test nothing, so the test stops here.
            ASSERT_EQ(window->size(), c.size);
        }
        platform::IniFile ini(sitePath(QStringLiteral("settings/database.ini")));
        EXPECT_EQ(ini.readString("PARAMS", "fw"), c.fw);
        EXPECT_EQ(ini.readString("PARAMS", "hw"), c.hw);
        // lw reads back as 1 in every case, whether or not a size was written.
        EXPECT_EQ(ini.readString("PARAMS", "lw"), QStringLiteral("1"));
        // Zoom is written only when it changes: still unset here.
        EXPECT_FALSE(ini.valueExists("PARAMS", "Zoom"));
    }
}

TEST_F(MainWindow, StoredSizeAndZoomAreApplied)
{
    QDir(site()).mkpath(QStringLiteral("settings"));
    platform::textfile::writeText(sitePath(QStringLiteral("settings/database.ini")),
                                  QStringLiteral("[PARAMS]\r\nfw=700\r\nhw=500\r\nZoom=1\r\nlw=3\r\n"));
    {
        auto window = makeWindow();
        // The stored fw and hw are applied at creation, and Zoom=1 checks the menu item.
        EXPECT_EQ(window->size(), QSize(700, 500));
        EXPECT_TRUE(window->action(QStringLiteral("miZoom"))->isChecked());
        // Unchecking Zoom changes it, so destroying the window writes it back as false, while the
        // stored lw=3 is kept.
        window->action(QStringLiteral("miZoom"))->setChecked(false);
    }
    settings::TConfigReader config;
    EXPECT_FALSE(config.get(settings::keys::Zoom));
    EXPECT_EQ(config.get(settings::keys::lw), 3);
}

TEST_F(MainWindow, DebugTraceMarksCreationAndDestruction)
{
    {
        auto window = makeWindow({QStringLiteral("/debug")});
    }
    const QString trace = traceText();
    const QStringList markers = {"C1", "C7", "FormDestroy Enter", "FormDestroy Done"};
    qsizetype at = 0;
    for (const QString& marker : markers) {
        // The marker is escaped because markers such as "FormDestroy Enter" are used inside the
        // pattern; a missing marker fails while the position stays put.
        const qsizetype found = trace.indexOf(QRegularExpression(QStringLiteral("\\d\\d:\\d\\d:\\d\\d ")
                                                                 + QRegularExpression::escape(marker)
                                                                 + QStringLiteral("\r\n")),
                                              at);
        EXPECT_GE(found, at) << marker.toStdString() << " in\n" << trace.toStdString();
        at = std::max(at, found);
    }
}

TEST_F(MainWindow, NoTraceWithoutDebugFirst)
{
    {
        auto window = makeWindow({QStringLiteral("/silent"), QStringLiteral("/debug")});
    }
    // "/debug" in second place turns no tracing on, so no trace file is created.
    EXPECT_FALSE(QFileInfo::exists(sitePath(QStringLiteral("DBase/!a.txt"))));
}

TEST_F(MainWindow, HelpWritesTheChangeLog)
{
    auto window = makeWindow();
    window->showHelp();
    const QString file = sitePath(QStringLiteral("a-read.txt"));
    ASSERT_TRUE(QFileInfo::exists(file));
    const QString text = platform::textfile::readText(file);
    // The change log written by Help contains the current version text.
    EXPECT_TRUE(text.contains(QStringLiteral("1.6-1")));
    EXPECT_TRUE(text.contains(QStringLiteral("\r\n"))) << "CR LF line ends";
    auto* form = window->findChild<app::TTextForm*>();
    ASSERT_NE(form, nullptr);
    // The help form appends a blank line and the file name after the file's text.
    EXPECT_TRUE(form->text().endsWith(QStringLiteral("\n\nФайл: a-read.txt")));
    // A missing file yields a one-line "not found" text, and an empty name yields an empty text.
    EXPECT_EQ(app::TTextForm::fileText(QStringLiteral("нет.txt")), QStringLiteral("Файл: нет.txt-  не найден."));
    EXPECT_EQ(app::TTextForm::fileText(QString()), QString());
}

TEST_F(MainWindow, AboutBox)
{
    auto window = makeWindow();
    window->showAbout();
    // The about box goes through the recording sink as a single multi-line message.
    ASSERT_EQ(m_messages.size(), 1);
    const QStringList lines = m_messages.first().split('\n');
    ASSERT_GE(lines.size(), 11);
    EXPECT_EQ(lines[0], app::windowTitle());
    EXPECT_EQ(lines[1], QStringLiteral("Анализ показаний ЗУВ/ЛОРИКС системы ОРВЕЛ-248."));
    EXPECT_EQ(lines[2], QString());
    EXPECT_EQ(lines[3], QStringLiteral("Каталог приложения : ") + platform::paths::programFolder());
    EXPECT_EQ(lines[4], QStringLiteral("Рабочий каталог : ") + QDir::currentPath());
    const QRegularExpression digest(QStringLiteral("^[0-9A-F]{32}$"));
    ASSERT_TRUE(lines[6].startsWith(QStringLiteral("MD5 хеш*    : ")));
    // The prefix "MD5 хеш*    : " is 14 characters long, so mid(14) leaves just the digest, which
    // must be 32 uppercase hex digits.
    EXPECT_TRUE(digest.match(lines[6].mid(14)).hasMatch()) << lines[6].toStdString();
    // The second digest is of the running program file; its prefix is 13 characters, so mid(13)
    // leaves the digest.
    EXPECT_EQ(lines[7], QStringLiteral("MD5 хеш**  : ") + platform::md5OfFile(platform::paths::programPath()));
    EXPECT_TRUE(digest.match(lines[7].mid(13)).hasMatch()) << lines[7].toStdString();
    EXPECT_EQ(lines[8], QStringLiteral("* - метрологической части ПО,"));
    EXPECT_EQ(lines[9], QStringLiteral("** - текущей версии ПО"));
}

TEST_F(MainWindow, ScheduledTasksMarkedOnlyWhenRegistered)
{
    // A stand-in for crontab keeping its table in the site folder.
    const QString table = sitePath(QStringLiteral("crontab.table"));
    struct Case {
        const char* install;  // what "crontab -" does
        bool registered;
    };
    // In the first case the install step stores its stdin in the table file and succeeds; in the
    // second it exits with status 1.
    const Case cases[] = {{"cat > \"$TABLE\"", true}, {"exit 1", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.install);
        // Removing the table and the settings file keeps one case from seeing what the previous
        // case left behind.
        QFile::remove(table);
        QFile::remove(sitePath(QStringLiteral("settings/database.ini")));
        const QString fake = sitePath(QStringLiteral("fake-crontab"));
        // The script answers "-l" by printing the table file, ignoring a missing one, and exiting
        // 0. Any other call runs the case's install command.
        platform::textfile::writeText(fake, QStringLiteral("#!/bin/sh\nTABLE='%1'\nif [ \"$1\" = \"-l\" ]; then cat \"$TABLE\" 2>/dev/null; exit 0; fi\n%2\n")
                                                .arg(table, QString::fromLatin1(c.install))
                                                .replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        // Only the owner may read, write and run the script.
        QFile::setPermissions(fake, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("ORVEL_CRONTAB", fake.toLocal8Bit());
        {
            // Creating the window is enough to attempt the registration.
            auto window = makeWindow();
        }
        // Unsetting the variable keeps later tests from picking up this script.
        qunsetenv("ORVEL_CRONTAB");
        settings::TConfigReader config;
        // SchedulerNewUpd is set only when the install step succeeded.
        EXPECT_EQ(config.get(settings::keys::SchedulerNewUpd), c.registered);
        if (c.registered) {
            const QString lines = platform::textfile::readText(table);
            // A successful install leaves both marker comments and both job command lines, each
            // job with "/silent".
            EXPECT_TRUE(lines.contains(QStringLiteral("# orvelbase_d")));
            EXPECT_TRUE(lines.contains(QStringLiteral("# orvelbase_w")));
            EXPECT_TRUE(lines.contains(QStringLiteral("/backup_l /silent")));
            EXPECT_TRUE(lines.contains(QStringLiteral("/backup_ce /silent")));
        }
    }
}
