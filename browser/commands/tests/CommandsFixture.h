#pragma once

#include "browser/commands/CommandUi.h"
#include "data/Tdm.h"
#include "db/testing/FreshDatabase.h"
#include "selection/QuickModeRecord.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <QTemporaryDir>

#include <deque>
#include <memory>
#include <optional>

namespace commands::testing {

/// The main window as the commands see it: every box is written down; the
/// answers to questions and input boxes come from queues.
class FakeUi : public CommandUi {
public:
    void showError(const QString& text) override { errors << text; }
    void showErrorCaptioned(const QString& caption, const QString& text) override
    {
        errors << caption + QStringLiteral(": ") + text;
    }
    void showMessage(const QString& text) override { messages << text; }
    bool confirm(const QString& question) override
    {
        questions << question;
        return confirmAnswer;
    }
    std::optional<QString> inputText(const QString& caption, const QString& prompt, const QString& preset) override
    {
        inputs << caption + QStringLiteral("|") + prompt + QStringLiteral("|") + preset;
        if (answers.empty())
            return std::nullopt;
        auto a = answers.front();
        answers.pop_front();
        return a;
    }
    void setStatusText(const QString& text) override { status = text; }
    void waitShow(const QString& text) override { wait << QStringLiteral("show:") + text; }
    void waitHide() override { wait << QStringLiteral("hide"); }

    QStringList errors;
    QStringList messages;
    QStringList questions;
    QStringList inputs;
    QStringList wait;
    QString status;
    bool confirmAnswer = true;
    /// Answers of the input boxes in turn; std::nullopt is Cancel.
    std::deque<std::optional<QString>> answers;
};

/// A fresh complete database with a small installation, and the data module
/// connected to it.
///
/// House 1 ("Ленина, д 5"): concentrators 901 (IP 10.0.0.5), 902, 903, 904,
/// 905 and 500; house 2: concentrator 950. Channels (id: concentrator/input,
/// meter type, service, serial, flat):
///   11: 901/1 1001 ОТО "A1" 0   (the selection; polled, clock 7 min off)
///   12: 901/3 1001 ГВС "A1" 0   (polled)
///   21: 902/1 1001 ОТО "B1" 0   (clock 3 min off)
///   31: 903/1 1001 ОТО "C1" 0   (clock 12 min behind)
///   32: 903/2 1007 ОТО "C2" 0
///   41: 904/1 1005 ГВС "D1" 0
///   51: 500/1 1001 ОТО "E1" 0   (below 900: no commands)
///   61: 950/1 1001 ОТО "F1" 0   (other house)
///   81: 905/1    5 ХВС "777" 12
///   82: 905/2    5 ГВС "778" 12
class CommandsTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    /// Runs a statement on the fixture's own attachment, committed.
    void exec(const QString& sql);
    /// The first column of the first row, read in a fresh transaction.
    std::optional<double> scalar(const QString& sql);
    int count(const QString& sql) { return int(scalar(sql).value_or(-1)); }

    /// The selection of channel 11.
    browser::QuickModeRecord selection() const;

    std::unique_ptr<db::testing::FreshCopy> database;
    app::Tdm dm;
    FakeUi ui;
    QTemporaryDir folder;
};

} // namespace commands::testing
