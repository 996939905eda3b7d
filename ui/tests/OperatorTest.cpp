/*
 * Checks DialogOperator unattended, where each question returns its negative answer without a box,
 * and with an owner widget, where Enter on a confirm box answers no. Also checks FakeOperator,
 * which answers from scripted lists and then negatively, records presets and shown texts, and
 * tracks a waiting flag through WaitScope.
 */
#include "platform/Trace.h"
#include "ui/DialogOperator.h"
#include "ui/testing/FakeOperator.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWidget>

namespace {

// Nightly runs have nobody at the desk: every question must take its "no"
// branch at once instead of waiting for a click that never comes.
TEST(DialogOperator, UnattendedRunsAnswerNoWithoutABox)
{
    // The unattended flag is global; EXPECT failures do not end the test, so the reset at the end
    // still runs.
    platform::tracing::setUnattended(true);
    ui::DialogOperator person(nullptr);
    EXPECT_FALSE(person.confirm(QStringLiteral("Удалить?")));
    // With the third argument true the negative answer is Cancel; without it, No.
    EXPECT_EQ(person.ask(QStringLiteral("Сохранить?"), {}, true), ui::Operator::Answer::Cancel);
    EXPECT_EQ(person.ask(QStringLiteral("Сохранить?")), ui::Operator::Answer::No);
    EXPECT_EQ(person.askText(QStringLiteral("Пароль"), QStringLiteral("Введите")), std::nullopt);
    EXPECT_EQ(person.askPassword(QStringLiteral("Пароль"), QStringLiteral("Введите")), std::nullopt);
    EXPECT_EQ(person.openFileName(QStringLiteral("Открыть"), {}, {}), std::nullopt);
    EXPECT_EQ(person.saveFileName(QStringLiteral("Сохранить"), {}, {}), std::nullopt);
    EXPECT_EQ(person.folderName(QStringLiteral("Папка"), {}), std::nullopt);
    // In unattended mode this must return without blocking.
    person.message(QStringLiteral("Готово"), QStringLiteral("Своя подпись"));
    platform::tracing::setUnattended(false);
}

// Every question of the pages and commands guards something that cannot be
// undone: Enter alone answers Cancel.
TEST(DialogOperator, EnterAloneDoesNotConfirm)
{
    QWidget owner;
    ui::DialogOperator person(&owner);
    QTimer enter;
    // The timer repeats every 50 ms because the box may not be up at the first tick; its events
    // run inside the box's modal loop.
    enter.setInterval(50);
    QObject::connect(&enter, &QTimer::timeout, [] {
        if (QWidget* box = QApplication::activeModalWidget())
            QTest::keyClick(box, Qt::Key_Return);
    });
    enter.start();
    EXPECT_FALSE(person.confirm(QStringLiteral("Удалить?"), QStringLiteral("Удаление")));
}

TEST(FakeOperator, AnswersFromTheScriptThenAsNobodyWould)
{
    ui::testing::FakeOperator person;
    // One scripted yes: the first confirm takes it, the second finds the list empty and gets
    // false.
    person.confirms = {true};
    person.texts = {QStringLiteral("42")};
    EXPECT_TRUE(person.confirm(QStringLiteral("Первый?")));
    EXPECT_FALSE(person.confirm(QStringLiteral("Второй?")));
    EXPECT_EQ(person.askText({}, QStringLiteral("Число"), QStringLiteral("7")), QStringLiteral("42"));
    // presets records the preset text each askText was given.
    EXPECT_EQ(person.presets.last(), QStringLiteral("7"));
    EXPECT_EQ(person.askText({}, QStringLiteral("Число")), std::nullopt);
    {
        ui::WaitScope wait(person, QStringLiteral("Ждите"));
        EXPECT_TRUE(person.waiting);
    }
    EXPECT_FALSE(person.waiting);
    person.error(QStringLiteral("Сбой"), QStringLiteral("подробно"));
    // error joins title and detail with CRLF into one shown text.
    EXPECT_EQ(person.shown(), QStringList{QStringLiteral("Сбой\r\nподробно")});
    // Both confirms are recorded, the unscripted one included.
    EXPECT_EQ(person.textsOf(ui::testing::FakeOperator::Kind::Confirm).size(), 2);
}

} // namespace
