#include "AppFixture.h"

#include "ui/ErrorBox.h"
#include "app/TOrvelBaseWindow.h"
#include "data/Tdm.h"
#include "platform/Trace.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <stdexcept>

namespace {

/// What the real box looked like while it was up.
struct BoxSeen {
    bool shown = false;
    bool onScreen = false;
    bool buttonOnScreen = false;
    QString text;
    QString detail;
};

/// Shows `show` with the real message box (no recording sink) and looks at
/// the box from the event loop before pressing its OK button.
BoxSeen lookAtTheBox(const std::function<void()>& show)
{
    app::messages::setSink({});
    BoxSeen seen;
    QTimer look;
    look.setInterval(20);
    QObject::connect(&look, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        look.stop();
        const QRect screen = box->screen()->availableGeometry();
        seen.shown = true;
        seen.onScreen = screen.contains(box->frameGeometry());
        QAbstractButton* ok = box->button(QMessageBox::Ok);
        seen.buttonOnScreen = ok && screen.contains(QRect(ok->mapToGlobal(QPoint(0, 0)), ok->size()));
        seen.text = box->text();
        seen.detail = box->detailedText();
        if (ok)
            ok->click();
        else
            box->reject();
    });
    look.start();
    show();
    return seen;
}

using ErrorBox = AppFixture;

TEST_F(ErrorBox, LongTextsAreCutAndTheWholeTextIsTheDetail)
{
    // A path of a megabyte in the settings, shown by a failed connect.
    const QString path = QStringLiteral("/srv/") + QString(1 << 20, u'a') + QStringLiteral(".fdb");
    const QString text = app::Tdm::connectFailedText(path, QStringLiteral("I/O error during \"open\""));
    const BoxSeen seen = lookAtTheBox([&] { app::messages::error(text); });
    ASSERT_TRUE(seen.shown);
    EXPECT_TRUE(seen.onScreen);
    EXPECT_TRUE(seen.buttonOnScreen);
    EXPECT_LT(seen.text.size(), 2000);
    EXPECT_TRUE(seen.text.startsWith(QStringLiteral("Невозможно установить соединение с БД:")));
    // (the detail pane shows line ends as plain "\n")
    EXPECT_EQ(seen.detail, QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));

    // Many short lines are cut as well; a short text stays whole, no detail.
    QStringList lines;
    for (int i = 0; i < 500; ++i)
        lines << QStringLiteral("строка %1").arg(i);
    const BoxSeen many = lookAtTheBox([&] { app::messages::error(lines.join(QStringLiteral("\r\n"))); });
    EXPECT_TRUE(many.onScreen);
    EXPECT_TRUE(many.buttonOnScreen);
    EXPECT_EQ(many.detail, lines.join(u'\n'));

    const BoxSeen plain = lookAtTheBox([] { app::messages::error(QStringLiteral("Необходимо выбрать адрес")); });
    EXPECT_EQ(plain.text, QStringLiteral("Необходимо выбрать адрес"));
    EXPECT_TRUE(plain.detail.isEmpty());

    // The server's own words fold under the message.
    const BoxSeen folded = lookAtTheBox([] {
        app::messages::error(QStringLiteral("Файл базы данных поврежден (I/O error)."),
                             QStringLiteral("I/O error during \"read\"\n-File size is less than expected"));
    });
    EXPECT_EQ(folded.text, QStringLiteral("Файл базы данных поврежден (I/O error)."));
    EXPECT_EQ(folded.detail, QStringLiteral("I/O error during \"read\"\n-File size is less than expected"));
}

/// The scheduled runs and "/silent" end with their exit code whatever fails
/// during the start-up steps, even what nobody foresaw.
TEST_F(ErrorBox, UnattendedStartUpEndsWithItsExitCodeWhateverFails)
{
    for (const QStringList& parameters :
         {QStringList{QStringLiteral("/backup_l"), QStringLiteral("/silent")}, QStringList{QStringLiteral("/silent")}}) {
        SCOPED_TRACE(parameters.join(u' ').toStdString());
        platform::tracing::setUnattended(true);
        auto window = makeWindow(parameters);
        app::Tdm dm;
        window->setDataModule(&dm);
        dm.setSettingsSource([]() -> app::TdmSettings { throw std::runtime_error("settings unreadable"); });

        window->show();
        EXPECT_NO_THROW(window->formShow());
        EXPECT_EQ(window->exitCode(), 2);
        EXPECT_FALSE(window->databaseConnected());
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 5000)) << "the run closes itself";
        dm.setPerson(nullptr);
        platform::tracing::setUnattended(false);
    }
}

} // namespace
