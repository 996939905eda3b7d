/*
 * Checks how ValueEntry judges typed text against a writable value's current value and write
 * limits. It also checks how TfrmConfirm shows one entry and returns the operator's answer.
 * ValueEntry's check yields an outcome, the parsed value and a message. The dialog runs that check
 * on confirm, reports refusals through the callback given to its constructor and accepts only a
 * value that passes.
 */
#include "browser/commands/TfrmConfirm.h"
#include "browser/commands/ValueEntry.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

namespace commands {
namespace {

// Builds a writable value with writing allowed and a fixed full name, which the dialog shows as
// its title; the code is 20 unless given.
WritableValue value(double current, double min, double max, int code = 20)
{
    WritableValue v;
    v.code = code;
    v.current = current;
    v.writeMin = min;
    v.writeMax = max;
    v.fullName = QStringLiteral("Уставка");
    v.allowWrite = 1;
    return v;
}

TEST(ValueEntry, ChecksTheEnteredValue)
{
    using O = ValueEntry::Outcome;
    struct Row { double current, min, max; const char* text; O outcome; double value; };
    // Both comma and dot parse, and limits and the current value are matched with a small slack.
    // 100,000005 passes the max of 100 while 100.0001 fails, and 50,000001 counts as the current
    // 50 while 50,0001 does not.
    const Row rows[] = {
        {50, 0.5, 100, "100,000005", O::Accepted, 100.000005},
        {50, 0.5, 100, "100.0001", O::OutOfRange, 0},
        {50, 0.5, 100, "0,4999", O::OutOfRange, 0},
        {50, 0.5, 100, "0,499995", O::Accepted, 0.499995},
        {50, 0.5, 100, "50,000001", O::SameValue, 0},
        {50, 0.5, 100, "50,0001", O::Accepted, 50.0001},
        {50, 0.5, 100, "abc", O::NotANumber, 0},
        {50, 0.5, 100, "", O::NotANumber, 0},
        // Limits that both truncate to 0: anything goes, also the current value.
        {3, -0.9, 0.9, "3", O::Accepted, 3},
        {3, 0, 0, "-1000", O::Accepted, -1000},
        {3, 0, 0, "x", O::NotANumber, 0},
    };
    for (const Row& r : rows) {
        const ValueEntry entry(value(r.current, r.min, r.max));
        const ValueEntry::Check check = entry.check(QString::fromUtf8(r.text));
        EXPECT_EQ(check.outcome, r.outcome) << r.text;
        if (r.outcome == O::Accepted)
            EXPECT_DOUBLE_EQ(check.value, r.value) << r.text;
        if (r.outcome == O::OutOfRange)
            EXPECT_EQ(check.message, QStringLiteral("Значение вне диапазона!"));
        if (r.outcome == O::SameValue)
            EXPECT_EQ(check.message, QStringLiteral("Введено тоже самое значение"));
    }
}

TEST(ValueEntry, ClockCorrectionWritesZeroWithoutAnEdit)
{
    // Code 10069 marks a clock correction: the text is never parsed and 0 is the value written.
    const ValueEntry entry(value(12, 0, 0, 10069));
    EXPECT_TRUE(entry.isClockCorrection());
    EXPECT_EQ(entry.currentLabel(), QStringLiteral("Выполнить синхронизацию времени приборов с ПК?"));
    const auto check = entry.check(QStringLiteral("garbage"));
    EXPECT_EQ(check.outcome, ValueEntry::Outcome::Accepted);
    EXPECT_EQ(check.value, 0.0);
}

TEST(ValueEntry, DialogShowsTheRowAndStaysOpenOnARefusal)
{
    QStringList errors;
    TfrmConfirm dialog(nullptr, [&](const QString& t) { errors << t; });
    // Checked before prepare, to show that prepare unchecks it.
    dialog.chkAllDev()->setChecked(true);
    dialog.prepare(ValueEntry(value(12.5, 0.5, 100)));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Уставка"));
    EXPECT_FALSE(dialog.chkAllDev()->isChecked());
    EXPECT_EQ(dialog.chkAllDev()->text(), QStringLiteral("Повторить для всех приборов данного типа в доме?"));
    EXPECT_EQ(dialog.lbl1()->text(), QStringLiteral("Текущее"));
    EXPECT_EQ(dialog.edt1()->text(), QStringLiteral("12,5"));
    // The range line uses two decimals and comma separators, unlike the edit's 12,5.
    EXPECT_EQ(dialog.lbl3()->text(), QStringLiteral("12,50 диапазон: [0,50 ... 100,00]"));
    EXPECT_FALSE(dialog.edt1()->isHidden());

    dialog.edt1()->setText(QStringLiteral("200"));
    // 200 is over the max of 100, so the error goes to the callback and the dialog is not
    // accepted.
    dialog.confirmClicked();
    EXPECT_EQ(errors, QStringList{QStringLiteral("Значение вне диапазона!")});
    EXPECT_NE(dialog.result(), QDialog::Accepted);

    dialog.edt1()->setText(QStringLiteral("20"));
    dialog.chkAllDev()->setChecked(true);
    dialog.confirmClicked();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.answer().value, 20.0);
    EXPECT_TRUE(dialog.answer().allMeters);

    // A clock-correction entry hides the edit and both value labels.
    dialog.prepare(ValueEntry(value(12, 0, 0, 10069)));
    EXPECT_TRUE(dialog.edt1()->isHidden());
    EXPECT_TRUE(dialog.lbl2()->isHidden());
    EXPECT_TRUE(dialog.lbl3()->isHidden());
}

TEST(ValueEntry, CancelAnswersNothing)
{
    TfrmConfirm dialog(nullptr, [](const QString&) {});
    // The zero-delay timer fires only inside a running event loop, that is while ask waits on the
    // dialog, so it acts as the operator cancelling.
    QTimer::singleShot(0, &dialog, &QDialog::reject);
    EXPECT_FALSE(dialog.ask(ValueEntry(value(12.5, 0.5, 100))).has_value());
}

} // namespace
} // namespace commands
