#pragma once

#include "db/Schema.h"
#include "fb/Statement.h"
#include "fb/Transaction.h"
#include "fb/Attachment.h"
#include "fb/Error.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QVariant>

#include <optional>

namespace db::testing {

/// A complete version-188 database built from the carried scripts, as a
/// private copy for one test. Building takes many seconds (hundreds of DDL
/// commits), so the first test builds a template named after the digest of
/// the scripts and every later test copies it. The templates live under the
/// build folder (ORVEL_TEST_DB_CACHE, set for every test target); a changed
/// script gives a new digest, and building its template removes the old ones.
class FreshCopy {
public:
    FreshCopy()
    {
        const QString source = templatePath();
        m_path = m_dir.filePath(QStringLiteral("fresh.fdb"));
        if (!QFile::copy(source, m_path))
            throw std::runtime_error("cannot copy the template database");
        QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner);
        m_attachment.emplace(fb::Attachment::attach(m_path, fb::ConnectionParams{}));
    }

    ~FreshCopy()
    {
        if (m_attachment)
            m_attachment->forceDetach();
    }

    fb::Attachment& attachment() { return *m_attachment; }
    const QString& path() const { return m_path; }

    static QString templatePath()
    {
        QCryptographicHash hash(QCryptographicHash::Sha1);
        for (const QString& name : db::buildOrder())
            hash.addData((name + db::scriptText(name)).toUtf8());
        const QDir cache = cacheFolder();
        const QString path = cache.filePath(QStringLiteral("orvel-db-template-%1.fdb")
                                                .arg(QString::fromLatin1(hash.result().toHex().left(16))));
        if (QFile::exists(path))
            return path;
        // Templates of older scripts go; a test running beside this one may
        // just have stored the current one, which stays.
        for (const QString& stale : cache.entryList({QStringLiteral("orvel-db-template-*.fdb")}, QDir::Files))
            if (cache.filePath(stale) != path)
                QFile::remove(cache.filePath(stale));
        // Built under a private name and renamed, so that tests running in
        // parallel never see half a template.
        QTemporaryDir buildDir(cache.filePath(QStringLiteral("orvel-db-build-XXXXXX")));
        const QString building = buildDir.filePath(QStringLiteral("template.fdb"));
        {
            fb::Attachment att = fb::Attachment::create(building, fb::ConnectionParams{});
            db::buildFreshDatabase(att);
            att.detach();
        }
        if (!QFile::rename(building, path) && !QFile::exists(path))
            throw std::runtime_error("cannot store the template database");
        return path;
    }

private:
    static QDir cacheFolder()
    {
#ifdef ORVEL_TEST_DB_CACHE
        const QString folder = QStringLiteral(ORVEL_TEST_DB_CACHE);
#else
        const QString folder = QDir::temp().filePath(QStringLiteral("orvel-test-databases"));
#endif
        QDir().mkpath(folder);
        return QDir(folder);
    }

    QTemporaryDir m_dir;
    QString m_path;
    std::optional<fb::Attachment> m_attachment;
};

/// A test on a fresh copy of the complete database, with one writing
/// transaction that is rolled back at the end.
class FreshDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override { tr.emplace(database.attachment()); }
    void TearDown() override { tr.reset(); }

    void exec(const QString& sql)
    {
        fb::Statement st(*tr, sql);
        st.execute();
    }

    std::vector<fb::Row> rows(const QString& sql)
    {
        fb::Statement st(*tr, sql);
        return st.fetchAll();
    }

    std::optional<double> scalar(const QString& sql)
    {
        fb::Statement st(*tr, sql);
        st.execute();
        if (!st.fetch())
            return std::nullopt;
        return st.getDouble(0);
    }

    /// Sends one value the way the polling service does.
    void ucv2(int conc, int input, double value, const QString& time, int param, int type)
    {
        fb::Statement st(*tr, QStringLiteral("execute procedure UCV2 (:cc, :ch, :lv, :lvt, :p, :t)"));
        st.setInt32(QStringLiteral("cc"), conc);
        st.setInt32(QStringLiteral("ch"), input);
        st.setDouble(QStringLiteral("lv"), value);
        st.setTimestamp(QStringLiteral("lvt"), at(time));
        st.setInt32(QStringLiteral("p"), param);
        st.setInt32(QStringLiteral("t"), type);
        st.execute();
    }

    static QDateTime at(const QString& text)
    {
        return QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd hh:mm"));
    }

    FreshCopy database;
    std::optional<fb::Transaction> tr;
};

} // namespace db::testing
