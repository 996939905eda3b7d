#pragma once

#include "data/Tdm.h"
#include "db/testing/FreshDatabase.h"
#include "selection/QuickModeRecord.h"
#include "ui/testing/FakeOperator.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <QTemporaryDir>

#include <deque>
#include <memory>
#include <optional>

namespace commands::testing {

/// What the commands asked and showed: the input boxes as
/// "caption|prompt|initial text", in order.
inline QStringList inputsOf(const ui::testing::FakeOperator& person)
{
    QStringList out;
    for (const auto& call : person.calls)
        if (call.kind == ui::testing::FakeOperator::Kind::AskText)
            out << call.caption + QStringLiteral("|") + call.text + QStringLiteral("|") + person.presets.value(out.size());
    return out;
}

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
    /// The operator: every box written down, questions answered from its script.
    ui::testing::FakeOperator person;
    QTemporaryDir folder;
};

} // namespace commands::testing
