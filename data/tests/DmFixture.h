#pragma once

#include "data/Tdm.h"
#include "fb/testing/TempDatabase.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include "QtPrinters.h"

#include <functional>
#include <memory>
#include <stdexcept>

namespace app::testing {

/// The main window as the connection procedure sees it: every call is
/// written down, in order.
class FakeHost : public TdmHost {
public:
    void waitShow(const QString& text) override { calls << QStringLiteral("waitShow:") + text; }
    void waitHide() override { calls << QStringLiteral("waitHide"); }
    void showMessage(const QString& text) override
    {
        if (onMessage)
            onMessage(text);
        messages << text;
    }
    void showError(const QString& text) override { errors << text; }
    void showErrorDetail(const QString& text, const QString& detail) override
    {
        errors << text;
        details << detail;
    }
    void setStatusText(const QString& text) override { status = text; }
    void setRegionLabel(const QString& text) override { regionLabel = text; }
    void releaseHouseTree() override { calls << QStringLiteral("releaseHouseTree"); }
    void setRegionMode(bool on) override { regionMode = on; }
    void rebuildHouseTree() override { step(QStringLiteral("rebuildHouseTree")); }
    void rebuildHeatPointTree() override { step(QStringLiteral("rebuildHeatPointTree")); }
    void setInstantValuesAllowed(bool allowed) override { instantValues = allowed; }
    bool hasCommandLineParameters() const override { return withParameters; }
    bool startedInsideDispatchProgram() const override { return insideDispatch; }

    /// Every text the operator could see.
    QStringList allTexts() const { return messages + errors + QStringList{status, regionLabel}; }

    /// A call that throws (the window failing in the middle of a connect).
    void step(const QString& call)
    {
        calls << call;
        if (call == throwIn)
            throw std::runtime_error("window step failed");
    }

    QStringList calls;
    QStringList messages;
    QStringList errors;
    /// The folded texts of the errors shown with showErrorDetail.
    QStringList details;
    /// Called with each message as it is shown.
    std::function<void(const QString&)> onMessage;
    QString throwIn;
    QString status;
    QString regionLabel = QStringLiteral("(unset)");
    bool regionMode = false;
    bool instantValues = false;
    bool withParameters = false;
    bool insideDispatch = false;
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
    FakeHost host;
    TdmSettings settings;
    Tdm dm;
};

/// The same on the old-shaped schema.
class DmSchemaTest : public DmTest {
protected:
    void SetUp() override;
};

} // namespace app::testing
