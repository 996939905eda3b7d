/*
 * Drives the ZUV registration window the way an operator would. The tests fill its named child
 * editors, call its actions directly, and check three things: the grid, the error and message
 * texts the FakeOperator records, and the CONC and CHANNEL rows that result. The FakeOperator
 * stands in for every dialog and answers confirmations from its queued list. The changed handler
 * counts how often the window reports a stored change. The radio test registers a module, renames
 * it and deletes it; the wired test covers house 2's concentrator, the channel listing and row
 * copying.
 */
#include "ZuvFixture.h"

#include "registry/zuv/TFRadioZUV.h"
#include "ui/testing/FakeOperator.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTableWidget>

using namespace registry::zuv;
using registry::zuv::testing::joined;
using registry::zuv::testing::ZuvTest;
using ui::testing::FakeOperator;

namespace {

// editsOf fills these by object name, so a child renamed in the window leaves its pointer null
// here.
struct Edits {
    QLineEdit *flat, *serial, *conc, *comment, *rpNum, *rpMac;
    QComboBox *service, *type;
    QSpinBox *input, *rpPos;
};

Edits editsOf(TFRadioZUV& w)
{
    return {w.findChild<QLineEdit*>("edFlat"),    w.findChild<QLineEdit*>("edSerial"),
            w.findChild<QLineEdit*>("edConc"),    w.findChild<QLineEdit*>("edComment"),
            w.findChild<QLineEdit*>("edRpNum"),   w.findChild<QLineEdit*>("edRpMac"),
            w.findChild<QComboBox*>("cbService"), w.findChild<QComboBox*>("cbType"),
            w.findChild<QSpinBox*>("seInput"),    w.findChild<QSpinBox*>("seRpPos")};
}

} // namespace

TEST_F(ZuvTest, RadioWindowRegistersMovesAndDeletes)
{
    FakeOperator person;
    int changes = 0;
    TFRadioZUV window(dm, person);
    window.setChangedHandler([&] { ++changes; });
    window.open(1, TFRadioZUV::kRadio);
    window.show();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Регистрация Радио-ЗУВ"));
    EXPECT_EQ(window.grid()->horizontalHeaderItem(4)->text(), QStringLiteral("МАС КМ*"));
    EXPECT_EQ(window.grid()->rowCount(), 0);

    Edits e = editsOf(window);
    // Each registration starts from a fresh row added to the grid; the editors below then describe
    // that row.
    window.addRow(false);
    e.flat->setText("12");
    e.service->setCurrentText("ГВСо");
    e.serial->setText("555");
    e.conc->setText("FFFFFF");
    e.input->setValue(1);
    e.rpNum->setText("301");
    // The repeater MAC is typed with a Cyrillic А. After saving, the grid shows 1F021A05 with a
    // Latin A, so both letters are read as the same hex digit.
    e.rpMac->setText("1F021А05");  // Cyrillic А as on the label
    e.rpPos->setValue(4);
    // Three refused attempts in turn: first no meter type, then module MAC FFFFFF, then repeater
    // MAC 1EFFFFFF. Each one adds one error text and triggers no change notification.
    window.ok();  // no meter type yet
    e.type->setCurrentText("ВСКМ");
    window.ok();  // MAC too small
    e.conc->setText("1021A05");
    e.rpMac->setText("1EFFFFFF");
    window.ok();  // repeater MAC too small
    EXPECT_EQ(person.textsOf(FakeOperator::Kind::Error),
              (QStringList{"Не указан тип прибора учета", "Не верно указан MAC ЗУВ-КМ и/или ЗУВ-РП",
                           "Не верно указан MAC ЗУВ-КМ и/или ЗУВ-РП"}));
    EXPECT_EQ(changes, 0);
    e.rpMac->setText("1F021А05");
    window.ok();
    ASSERT_EQ(window.grid()->rowCount(), 1);
    EXPECT_EQ(window.grid()->item(0, 4)->text(), QStringLiteral("01021A05"));
    EXPECT_EQ(window.grid()->item(0, 8)->text(), QStringLiteral("1F021A05"));
    // The repeater 301 is stored as model 3 with UIN 520231429, which is 0x1F021A05 in decimal.
    // The module is stored under ID 16914949, which is 0x1021A05, with the repeater's number 301
    // as its UIN and the typed position 4 as RADIO_ID.
    EXPECT_EQ(joined(dump("select ID_CONC, MODEL_ID, HOUSE_ID, UIN, RADIO_ID from CONC where HOUSE_ID = 1 order by 1")),
              joined(QStringList{"301|3|1|520231429|null", "16914949|4|1|301|4"}));
    EXPECT_EQ(joined(dump("select SERV_ID, FLAT, UIN from CHANNEL where CONC_ID = 16914949")), joined(QStringList{"102|12|555"}));

    // A second meter on the module, then the module is renamed with "Ок": both move.
    window.addRow(false);
    e.flat->setText("12");
    e.service->setCurrentText("ХВС");
    e.type->setCurrentText("ВСКМ");
    e.serial->setText("556");
    e.conc->setText("1021A05");
    e.input->setValue(2);
    e.rpNum->setText("301");
    e.rpMac->setText("1F021A05");
    e.rpPos->setValue(4);
    window.ok();
    ASSERT_EQ(window.grid()->rowCount(), 2);
    // Renaming the selected module to 1021A07 and accepting the one confirmation moves both of its
    // channels to ID 16914951 (0x1021A07). The old module row 16914949 disappears.
    window.grid()->setCurrentCell(0, 0);
    e.conc->setText("1021A07");
    person.confirms = {true};
    window.ok();
    EXPECT_EQ(joined(dump("select CONC_ID, CHANNEL_NUMBER from CHANNEL where UIN in ('555', '556') order by 2")),
              joined(QStringList{"16914951|1", "16914951|2"}));
    EXPECT_EQ(joined(dump("select count(*) from CONC where ID_CONC = 16914949")), joined(QStringList{"0"}));

    // Deleting both leaves neither the module nor its repeater.
    person.confirms = {true, true};
    window.grid()->setCurrentCell(0, 0);
    window.deleteRow();
    window.grid()->setCurrentCell(0, 0);
    window.deleteRow();
    EXPECT_EQ(window.grid()->rowCount(), 0);
    EXPECT_EQ(joined(dump("select count(*) from CONC where HOUSE_ID = 1")), joined(QStringList{"0"}));
    // The notifications come from two registrations, the move and two deletions; the refused ok
    // calls added none.
    EXPECT_GE(changes, 5);
}

TEST_F(ZuvTest, WiredWindowShowsOnlyWiredRowsAndLists)
{
    FakeOperator person;
    TFRadioZUV window(dm, person);
    // In wired mode for house 2, only ZUV-16 700 is listed. The radio column at index 7 is hidden,
    // and the editors show the selected row's serial, 900.
    window.open(2, TFRadioZUV::kWired);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Регистрация ЗУВ"));
    ASSERT_EQ(window.grid()->rowCount(), 1);
    EXPECT_TRUE(window.grid()->isColumnHidden(7));
    EXPECT_EQ(window.grid()->item(0, 4)->text(), QStringLiteral("700"));
    EXPECT_EQ(window.findChild<QLineEdit*>("edSerial")->text(), QStringLiteral("900"));

    Edits e = editsOf(window);
    // 16777216 is refused as a wired ZUV number, with the wired-number error rather than the MAC
    // error.
    e.conc->setText("16777216");
    window.ok();
    EXPECT_EQ(person.textsOf(FakeOperator::Kind::Error), QStringList{"Не верно указан номер ЗУВ"});

    window.findChild<QLineEdit*>("edGetNumber")->setText("700");
    // The listing starts with a heading and a column line, then one tab-separated line per
    // channel: input, flat and service. A number of 0 gives an operator message and no listing.
    window.fetchConcentrator();
    EXPECT_EQ(window.findChild<QPlainTextEdit*>("Memo")->toPlainText(),
              QStringLiteral("Данные о регистрации концентратора: 700\nВхода Квартира Cчетчик\n1\t9\tХВС"));
    window.findChild<QLineEdit*>("edGetNumber")->setText("0");
    window.fetchConcentrator();
    EXPECT_EQ(person.textsOf(FakeOperator::Kind::Message), QStringList{"Неверно указан номер концентратора"});

    // "Копия" needs an empty row that is not the first.
    window.copyRow();
    window.addRow(false);
    window.copyRow();
    EXPECT_EQ(window.grid()->item(1, 4)->text(), QStringLiteral("700"));
    EXPECT_EQ(person.textsOf(FakeOperator::Kind::Message).value(1), QStringLiteral("Необходимо предварительно добавить строку"));
}
