// The settings and test window on the offscreen platform: a bus of simulated
// concentrators behind the host's device, the window driven through its
// buttons' actions with the message and input boxes answered by the test.
#include "driver/tests/ZuvBus.h"

#include "driver/settings/TestZuvForm.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <memory>

using rszuvtest::DirectLine;
using namespace rszuv::settings;
using simzuv::Concentrator;
using simzuv::Model;

namespace {

// Fixture around the window: messages gathers each text the window would show in a message box,
// answer is what every text prompt returns, and confirmed is the reply to every yes/no question.
class Form : public rszuvtest::ZuvBus {
protected:
    std::unique_ptr<ZuvTester> tester;
    // Built on *tester and declared after it, so it is destroyed first.
    std::unique_ptr<TfrmTestZuv> form;
    QStringList messages;
    QString answer;
    bool confirmed = false;

    // Runs the opening steps once and hands the same result to tester and window. The dialog hooks
    // are replaced before show, so no modal box blocks the offscreen run, and the line is cleared
    // last so only the test's own frames count.
    void open(uint8_t address)
    {
        openHost(address);
        const Opening o = openingSteps(*host);
        tester = std::make_unique<ZuvTester>(*host, o);
        form = std::make_unique<TfrmTestZuv>(*tester, o);
        form->inform = [this](const QString& text) { messages << text; };
        form->askText = [this](const QString&, const QString&, const QString&) {
            return std::optional<QString>(answer);
        };
        form->confirm = [this](const QString&) { return confirmed; };
        form->show();
        line.clear();
    }

    template <typename T>
    T* child(const char* name) const
    {
        T* w = form->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    // setText does not emit textEdited, so filling the range this way keeps the grid, whereas the
    // edit further down resets it.
    void sweepRange(const char* first, const char* last)
    {
        child<QLineEdit>("edFrom")->setText(QString::fromLatin1(first));
        child<QLineEdit>("edTo")->setText(QString::fromLatin1(last));
    }
};

TEST_F(Form, SweepsHighlightAndClearing)
{
    add(Model::Zuv16Tl, 1).operatingMinutes = 600;
    add(Model::ZuvRs, 2);
    Concentrator& third = add(Model::Zuv16Tl, 3);
    third.operatingMinutes = 750;
    Concentrator& own = add(Model::Zuv16Tl, 5);
    own.counters[0] = 77;
    open(5);
    EXPECT_EQ(form->objectName(), "frmTestZuv");
    EXPECT_EQ(form->windowTitle(), QString::fromUtf8("Настройка и опрос каналов ЗУВ"));
    EXPECT_EQ(form->size(), QSize(878, 789));
    const auto before = host->state();

    sweepRange("1", "3");
    // Between the two sweeps the third device drops from 750 to 700 minutes, so column 7, the
    // second block's hours, shows 700/60 as "11,667" in the highlight colour while address 1's
    // unchanged value stays plain.
    form->sweep();
    third.operatingMinutes = 700;
    form->sweep();
    auto* grid = child<QTableWidget>("sgSweep");
    ASSERT_EQ(grid->columnCount(), 16);
    // Sixteen columns are the address column plus three blocks of five, the last still empty; four
    // rows are the time row and one per address.
    ASSERT_EQ(grid->rowCount(), 4);
    EXPECT_EQ(grid->item(2, 1)->text(), "--");
    EXPECT_EQ(grid->item(3, 7)->text(), "11,667");
    EXPECT_EQ(grid->item(3, 7)->background().color(), QColor(0xC0, 0xDC, 0xC0));
    EXPECT_NE(grid->item(1, 7)->background().color(), QColor(0xC0, 0xDC, 0xC0));
    EXPECT_EQ(grid->columnWidth(7), 1) << "operating time hidden at start";
    child<QCheckBox>("cbTimer");
    EXPECT_EQ(host->state(), before);

    // With confirm answering no, nothing is sent; answering yes gives one request and its reply,
    // hence two frames, and the own device's first counter drops from 77 to 0.
    confirmed = false;
    line.clear();
    form->clearCounters();
    EXPECT_TRUE(line.frames.empty()) << "Cancel clears nothing";
    confirmed = true;
    line.clear();
    form->clearCounters();
    ASSERT_EQ(line.frames.size(), 2u);
    EXPECT_EQ(line.frames[0].bytes, (std::vector<uint8_t>{0x85, 11, 1, 16, 0x5F}));
    EXPECT_EQ(messages.value(0), QString::fromUtf8("Успешно"));
    EXPECT_EQ(own.counters[0], 0u);

    // Editing an address starts the comparison afresh.
    child<QLineEdit>("edTo")->textEdited(QStringLiteral("4"));
    EXPECT_EQ(grid->columnCount(), 6);
    EXPECT_EQ(grid->rowCount(), 0);
}

TEST_F(Form, RefusedInputAndTheEightChannelLayout)
{
    add(Model::Zuv16Tl, 1);
    add(Model::Zuv8RsPause, 2);
    open(1);
    // The pause query runs before the line is cleared, so only writeAll's frames are checked; "11"
    // lies above the 16-channel limit of 10.
    form->queryPause();
    answer = QStringLiteral("11");
    line.clear();
    form->writeAll();
    EXPECT_TRUE(line.frames.empty());
    EXPECT_EQ(messages.value(0), QString::fromUtf8(kBadValue));
    sweepRange("9", "3");
    form->sweep();
    EXPECT_TRUE(line.frames.empty()) << "last below first does nothing";

    // The old window goes first: open replaces tester before form, and the old window must not
    // outlive the tester it was built on.
    form.reset();
    open(2);
    EXPECT_FALSE(child<QTableWidget>("sgPause")->isVisible());
    EXPECT_FALSE(child<QPushButton>("btnWriteAll")->isVisible());
    EXPECT_FALSE(child<QPushButton>("btnClear")->isVisible());
    messages.clear();
    answer = QStringLiteral("0");
    form->writePause();
    EXPECT_TRUE(line.frames.empty());
    EXPECT_EQ(messages.value(0), QString::fromUtf8(kBadValue));
}

TEST_F(Form, TimerTickAndCloseMidSweep)
{
    for (uint8_t a = 1; a <= 4; ++a)
        add(Model::Zuv16Tl, a);
    open(1);
    sweepRange("1", "4");
    auto* byTimer = child<QCheckBox>("cbTimer");
    byTimer->setChecked(true);
    // Ticking the box starts the timer at kTimerMs; one tick sweeps once and restarts it.
    EXPECT_EQ(form->timer()->interval(), TfrmTestZuv::kTimerMs);
    EXPECT_TRUE(form->timer()->isActive());
    form->timerTick();
    EXPECT_EQ(form->timerSweeps(), 1);
    EXPECT_TRUE(form->timer()->isActive()) << "restarts while the box is ticked";

    // Closing while the sweep runs waits for the current address.
    line.clear();
    // A zero-delay timer fires only when events are processed, which here happens inside sweep, so
    // the close lands mid-sweep.
    QTimer::singleShot(0, form.get(), [this] { form->close(); });
    form->sweep();
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(form->timer()->isActive());

    // Escape during a sweep waits the same way.
    form->show();
    line.clear();
    QTimer::singleShot(0, form.get(), [this] { form->reject(); });
    form->sweep();
    EXPECT_FALSE(form->isVisible());
    // The low seven bits of the first byte hold the address.
    for (const auto& f : line.frames) {
        if (f.toDevice) {
            EXPECT_EQ(f.bytes[0] & 0x7F, 1) << "nothing sent past the first address";
        }
    }
}

} // namespace
