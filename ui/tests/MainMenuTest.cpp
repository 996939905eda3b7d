/*
 * Checks the main-menu table and the menu built from it. The table's text dump must equal a golden
 * file, and its entries need unique names, the right prefixes, and each parent listed before its
 * children. A fixture builds a MainMenu on a QMenuBar to check three things: the bar matches the
 * dump, lock and dispatch modes enable the right items, and items left unattached at
 * finishInstallation report through the callback given to it.
 */
#include "ui/MainMenu.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QMenuBar>

#include <memory>

namespace {

// If the golden file cannot be opened this returns an empty string, so the comparison fails
// against the whole dump rather than stopping the run; the path comes from the ORVEL_MENU_GOLDEN
// macro.
QString readGolden()
{
    QFile file(QStringLiteral(ORVEL_MENU_GOLDEN));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

} // namespace

// The whole main-menu tree: names, captions, order, lock and dispatch rules
// and the folder that installs each command. A change here is a change the
// operator sees; the golden file changes with it in the same commit.
TEST(MainMenuTable, MatchesTheGoldenDump)
{
    const QString dump = ui::dumpMenuTable();
    const QString golden = readGolden();
    // Only on a mismatch is the dump written to main-menu.actual in the working directory, ready
    // to diff or copy over the golden file.
    if (dump != golden) {
        QFile actual(QStringLiteral("main-menu.actual"));
        if (actual.open(QIODevice::WriteOnly))
            actual.write(dump.toUtf8());
    }
    EXPECT_EQ(dump.toStdString(), golden.toStdString())
        << "the table differs from " << ORVEL_MENU_GOLDEN << "; the dump is in main-menu.actual";
}

TEST(MainMenuTable, NamesAreUniqueAndMenusComeFirst)
{
    QSet<QString> seen;
    QSet<QString> menus;
    for (const ui::MenuEntry& e : ui::mainMenuTable()) {
        const QString name = QString::fromUtf8(e.name);
        // Parents are looked up among menus already seen, so an entry placed before its menu fails
        // here even if the menu appears later.
        if (e.parent)
            EXPECT_TRUE(menus.contains(QString::fromUtf8(e.parent))) << e.name << " before its menu " << e.parent;
        // Separators are all named "-", so they repeat freely and skip the uniqueness and prefix
        // checks.
        if (name == QLatin1String("-"))
            continue;
        EXPECT_FALSE(seen.contains(name)) << "twice: " << e.name;
        seen.insert(name);
        // Since "mi" also starts with "m", an item-style name on a menu still passes; only items
        // are held to the longer prefix.
        EXPECT_TRUE(name.startsWith(e.menu ? QStringLiteral("m") : QStringLiteral("mi"))) << e.name;
        if (e.menu)
            menus.insert(name);
    }
}

// The bar is declared before menu, so it exists when menu is built from it and outlives it; shown
// collects every text passed to the finishInstallation callback.
struct BuiltMenu : ::testing::Test {
    QMenuBar bar;
    ui::MainMenu menu{bar};
    QStringList shown;

    void finish()
    {
        menu.finishInstallation([this](const QString& text) { shown << text; });
    }
};

TEST_F(BuiltMenu, TheBarIsWhatTheTableSays)
{
    EXPECT_EQ(ui::dumpMenuBar(bar).toStdString(), ui::dumpMenuTable().toStdString());
    EXPECT_FALSE(menu.item(QStringLiteral("miReceipt"))->isVisible());
    EXPECT_TRUE(menu.item(QStringLiteral("miInstantAllow"))->isCheckable());
    EXPECT_THROW(menu.item(QStringLiteral("miNoSuchItem")), std::logic_error);
}

TEST_F(BuiltMenu, LockAndDispatchRules)
{
    const QStringList lockedItems = {QStringLiteral("mSettings"), QStringLiteral("miFlatsEquipment"),
                                     QStringLiteral("miReportSettings")};
    // Going false, true, false checks that locking after an unlock disables the items again, not
    // only the starting state; the two other items stay enabled throughout.
    for (const bool unlocked : {false, true, false}) {
        menu.setUnlocked(unlocked);
        for (const QString& name : lockedItems)
            EXPECT_EQ(menu.item(name)->isEnabled(), unlocked) << name.toStdString();
        EXPECT_TRUE(menu.item(QStringLiteral("miEquipment"))->isEnabled());
        EXPECT_TRUE(menu.item(QStringLiteral("mDbWork"))->isEnabled());
    }
    // Dispatch mode disables the mDbWork menu itself while its item miDbUpdate stays enabled.
    menu.setDispatchMode(true);
    EXPECT_FALSE(menu.item(QStringLiteral("mDbWork"))->isEnabled());
    EXPECT_TRUE(menu.item(QStringLiteral("miDbUpdate"))->isEnabled()) << "the menu closes, its items stay";
    menu.setDispatchMode(false);
    EXPECT_TRUE(menu.item(QStringLiteral("mDbWork"))->isEnabled());
}

TEST_F(BuiltMenu, AnItemNobodyTookSaysSo)
{
    int searches = 0;
    // Attached before installation finishes, so triggering it must run this command and report
    // nothing.
    menu.attach(QStringLiteral("miSearchConc"), &bar, [&] { ++searches; });
    finish();
    int meters = 0;
    // Taken after the installation finished: the feature's command only.
    menu.attach(QStringLiteral("miSearchMeter"), &bar, [&] { ++meters; });

    menu.item(QStringLiteral("miSearchConc"))->trigger();
    menu.item(QStringLiteral("miSearchMeter"))->trigger();
    EXPECT_EQ(searches, 1);
    EXPECT_EQ(meters, 1);
    // Neither attached item, before or after finishing, sent text to the callback.
    EXPECT_TRUE(shown.isEmpty()) << shown.join(u'|').toStdString();

    // Items nobody attached send one message each, quoting their caption, when triggered.
    menu.item(QStringLiteral("miRegistration"))->trigger();
    menu.item(QStringLiteral("miFlatsHeating"))->trigger();
    EXPECT_EQ(shown,
              (QStringList{QStringLiteral("Команда \"Регистрация\" пока не доступна."),
                           QStringLiteral("Команда \"Отопление\" пока не доступна.")}));
    EXPECT_TRUE(menu.isTaken(QStringLiteral("miSearchConc")));
    EXPECT_FALSE(menu.isTaken(QStringLiteral("miRegistration")));
}
