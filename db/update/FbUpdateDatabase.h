#pragma once

#include "db/update/UpdateRun.h"
#include "fb/Attachment.h"

#include <QStringList>

#include <functional>

namespace db::update {

/// Drops every stored procedure of the database but those in `keep` (and
/// the procedures they call), and the triggers that call the dropped ones,
/// in one transaction: all of them or, on failure, none (the error says
/// so). Returns the number of procedures dropped. Throws fb::Error.
int dropAllProcedures(fb::Attachment& attachment, const QStringList& keep = {});

/// The ZUV model rule: model 4 (radio) numbered below 16777216 becomes 2,
/// model 2 numbered above it becomes 4 (radio concentrators carry numbers
/// from 2^24 up). Committed. Returns the rows changed.
int correctZuvModels(fb::Attachment& attachment);

/// The stored version: GEN_ID(DBVersion, 0), 0 when the generator is missing.
int readStoredVersion(fb::Attachment& attachment);

/// True when "select first 1 atime from lastrhv" runs (the "I" line).
bool probeILine(fb::Attachment& attachment);

/// True when the table exists.
bool tableExists(fb::Attachment& attachment, const QString& table);

/// The real database side of the update. While the shared connection is
/// open its attachment answers; afterwards each step opens a short
/// attachment of its own and closes it again, so that the tools (which run
/// as other processes) find the file free.
class FbUpdateDatabase : public UpdateDatabase {
public:
    struct Options {
        /// Candidates for "tariff.ini", first found wins (the polling
        /// service's OPC server folder, then the current-values folder).
        QStringList tariffIniFiles;
        /// Seeds the catalogues below version 147; empty: seedCatalogues().
        std::function<void(fb::Attachment&)> seedCatalogues;
    };

    /// `shared` is the main window's connection (may be nullptr or closed).
    FbUpdateDatabase(QString location, fb::ConnectionParams params, fb::Attachment* shared,
                     Options options);

    std::optional<int> attachmentCount() override;
    bool isILine() override;
    bool isServerDatabase() override;
    int readVersion() override;
    void correctZuvModels() override;
    void seedCatalogues() override;
    /// Runs the carried "FUNCTIONS" script (safe to run again), then loads
    /// the first "tariff.ini" found into TARIFF_SETT.
    void ensureFunctionLibrary() override;
    void dropAllProcedures(const QStringList& keep) override;

private:
    template <typename F>
    auto withAttachment(F&& work);

    QString m_location;
    fb::ConnectionParams m_params;
    fb::Attachment* m_shared;
    Options m_options;
};

} // namespace db::update
