/*
 * Gives each test its own temporary site folder and dispatch folder. SetUp points the global path
 * settings at them and TearDown clears them, so no test sees another's files. put writes a file
 * and creates its folders, and bytes reads a file back, returning empty when it cannot be opened.
 */
#pragma once

#include "platform/Paths.h"
#include "settings/ConfigReader.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// A private site folder, and a dispatch software folder of its own, for
// each test.
class SiteFixture : public ::testing::Test {
protected:
    QTemporaryDir site;
    QTemporaryDir dispatch;

    void SetUp() override
    {
        platform::paths::setSiteFolder(site.path());
        settings::TConfigReader::setDispatchFolder(dispatch.path());
    }
    void TearDown() override
    {
        // Reset here, while the temporary folders still exist, so no global path is left pointing
        // at a removed folder.
        settings::TConfigReader::setDispatchFolder({});
        platform::paths::setSiteFolder({});
    }

    static void put(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        // In a void helper, ASSERT only returns from put; the calling test carries on.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    static QByteArray bytes(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QString sitePath(const QString& name) const { return site.path() + u'/' + name; }
};
