#pragma once

#include "data/Tdm.h"
#include "fb/testing/TempDatabase.h"
#include "ui/testing/FakeOperator.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include "QtPrinters.h"

#include <functional>
#include <memory>
#include <stdexcept>

namespace app::testing {

/// The operator as the connection procedure sees it: the wait window's
/// calls in order, and every message and error on its own list.
class ConnectOperator : public ui::testing::FakeOperator {
public:
    void waitShow(const QString& text) override
    {
        FakeOperator::waitShow(text);
        steps << QStringLiteral("waitShow:") + text;
    }
    void waitHide() override
    {
        FakeOperator::waitHide();
        steps << QStringLiteral("waitHide");
    }
    void message(const QString& text, const QString& caption = {}) override
    {
        FakeOperator::message(text, caption);
        if (onMessage)
            onMessage(text);
        messages << text;
    }
    void error(const QString& text, const QString& detail = {}) override
    {
        FakeOperator::error(text);
        errors << text;
        details << detail;
    }
    void setStatusText(const QString& text) override
    {
        if (throwIn == QStringLiteral("setStatusText"))
            throw std::runtime_error("window step failed");
        FakeOperator::setStatusText(text);
    }

    /// Every text the operator could see.
    QStringList allTexts() const { return messages + errors + QStringList{statusText}; }

    /// waitShow (with its text) and waitHide, in order.
    QStringList steps;
    QStringList messages;
    QStringList errors;
    /// The folded texts of the errors, one for each error (empty: none).
    QStringList details;
    /// Called with each message as it is shown.
    std::function<void(const QString&)> onMessage;
    /// The call that throws (the window failing in the middle of a connect).
    QString throwIn;
};

/// The tables of the polling service and of the workstation that the data
/// module reads, in the shape of an old database that never ran the update
/// scripts: no version, no procedures, no constraints. The connection
/// checks build the odd databases they need on it (an archive of the old
/// value format, a current-values file of their own); a test that needs a
/// current database takes a fresh copy (db/testing) instead.
void createOldShapedSchema(fb::Attachment& attachment);

/// What makes an old-shaped database pass the connection checks as current:
/// the version generator at 188 and the functions of the server library.
void makeCurrent(fb::Attachment& attachment);

/// A throwaway database, a fake main window and a data module pointed at them.
class DmTest : public ::testing::Test {
protected:
    void SetUp() override;
    /// Connects the module to the database; fails the test when Connect fails.
    void connect();
    /// What a connect to a current database shows: its name in the status
    /// bar and nothing else.
    void expectQuietConnect();

    std::unique_ptr<fb::testing::TempDatabase> db;
    ConnectOperator host;
    TdmSettings settings;
    Tdm dm;
};

/// The same on the old-shaped schema.
class DmSchemaTest : public DmTest {
protected:
    void SetUp() override;
};

} // namespace app::testing
