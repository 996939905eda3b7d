/*
 * Tests BoundsEditor and the TGranForm dialog against the fixture database. They check which
 * parameter codes may have bounds and how apply() turns min/max texts into an inserted, updated or
 * deleted BOUNDS row. They also check that disordered limits are refused and that the dialog shows
 * only the bounds that are set. Each check reads the row back in its own read-only transaction,
 * after the editor has written.
 */
#include "CommandsFixture.h"

#include "browser/commands/Bounds.h"
#include "browser/commands/TGranForm.h"

#include <QLineEdit>

namespace commands::testing {
namespace {

TEST(Bounds, AllowedCodes)
{
    // The first list must be allowed and the second refused; the failing code is streamed into the
    // message.
    for (int code : {1, 20, 1000, 10000, 10005, 10082, 11000})
        EXPECT_TRUE(BoundsEditor::allowed(code)) << code;
    for (int code : {1001, 1005, 9999, 11001, 13081})
        EXPECT_FALSE(BoundsEditor::allowed(code)) << code;
}

class BoundsTest : public CommandsTest {
protected:
    /// "vmin..vmax" of the row, or "none".
    QString stored(int channel, int code)
    {
        // Read-committed, so only writes that the editor has committed are seen.
        fb::Transaction tr(database->attachment(), fb::TransactionOptions::readOnlyCommitted());
        fb::Statement st(tr, QStringLiteral("select vmin, vmax from BOUNDS where channel_id = %1 and param = %2")
                                 .arg(channel).arg(code));
        const auto rows = st.fetchAll();
        tr.commit();
        if (rows.empty())
            return QStringLiteral("none");
        // arg(double) prints with '.', so expected strings use dots even where the input used
        // commas ("1,5" becomes "1.5").
        return QStringLiteral("%1..%2").arg(rows[0].at(0).toDouble()).arg(rows[0].at(1).toDouble());
    }
};

TEST_F(BoundsTest, ChangeTable)
{
    struct Row { const char* before; const char* min; const char* max; const char* after; };
    // Each row gives the starting "vmin, vmax" (or no row), the two texts typed, and the expected
    // result. A missing side reads back as ±100000, and limits that end up at -100000 and 100000
    // leave no row.
    const Row rows[] = {
        {nullptr, "10", "20", "10..20"},
        {nullptr, "1,5", "2.5", "1.5..2.5"},
        {nullptr, "5", "", "5..100000"},          // only a minimum
        {nullptr, "", "abc", "none"},             // neither: nothing stored
        {"10, 20", "", "", "none"},               // both empty delete the row
        {"10, 20", "12", "18", "12..18"},         // an existing row is updated
        {"10, 20", "-100000", "100000", "none"},
        {"10, 20", "x", "7", "-100000..7"},       // a non-numeric minimum is no bound
    };
    for (const Row& r : rows) {
        // The table is emptied for every row, so the rows do not affect one another.
        exec(QStringLiteral("delete from BOUNDS"));
        if (r.before)
            exec(QStringLiteral("insert into BOUNDS (channel_id, param, vmin, vmax) values (11, 20, %1)")
                     .arg(QString::fromLatin1(r.before)));
        BoundsEditor editor(dm, 11, 20);
        editor.load();
        EXPECT_EQ(editor.rowExists(), r.before != nullptr);
        // Saved is expected for every row, including the ones that delete a row or store nothing.
        EXPECT_EQ(editor.apply(QString::fromLatin1(r.min), QString::fromLatin1(r.max)), BoundsEditor::Result::Saved);
        EXPECT_EQ(stored(11, 20), QString::fromLatin1(r.after)) << r.min << " / " << r.max;
    }
}

TEST_F(BoundsTest, DisorderedBoundsWriteNothing)
{
    exec(QStringLiteral("insert into BOUNDS (channel_id, param, vmin, vmax) values (11, 20, 1, 2)"));
    // The pairs cover min above max, min equal to max, and a min of 200000 beyond the upper
    // default with an empty max. Each is refused, and the 1..2 row stays.
    for (const auto& [min, max] : {std::pair{"20", "10"}, std::pair{"5", "5"}, std::pair{"200000", ""}}) {
        BoundsEditor editor(dm, 11, 20);
        editor.load();
        EXPECT_EQ(editor.apply(QString::fromLatin1(min), QString::fromLatin1(max)), BoundsEditor::Result::Disorder);
    }
    EXPECT_EQ(stored(11, 20), QStringLiteral("1..2"));
}

TEST_F(BoundsTest, DialogShowsOnlyTheBoundsThatAreSet)
{
    exec(QStringLiteral("insert into BOUNDS (channel_id, param, vmin, vmax) values (11, 10005, -100000, 50.5)"));
    QStringList errors;
    // The error callback records "caption: text", so refusals are checked without a message box.
    TGranForm form(dm, nullptr, [&](const QString& caption, const QString& text) { errors << caption + ": " + text; });
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Границы параметра"));
    form.load(11, 10005);
    // The stored -100000 minimum shows as an empty edit, while 50.5 shows as "50,5".
    EXPECT_EQ(form.eMinimum()->text(), QString());
    EXPECT_EQ(form.eMaximum()->text(), QStringLiteral("50,5"));

    form.eMinimum()->setText(QStringLiteral("60"));
    // A minimum of 60 above the maximum of 50.5 raises the "Ошибка" box and leaves the dialog
    // unaccepted.
    form.changeClicked();
    EXPECT_EQ(errors, QStringList{QStringLiteral("Ошибка: Неверно заданы граничные значения")});
    EXPECT_NE(form.result(), QDialog::Accepted);

    form.eMinimum()->setText(QStringLiteral("0,5"));
    form.changeClicked();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    // The comma entry "0,5" is stored as 0.5, next to the unchanged maximum.
    EXPECT_EQ(stored(11, 10005), QStringLiteral("0.5..50.5"));
}

} // namespace
} // namespace commands::testing
