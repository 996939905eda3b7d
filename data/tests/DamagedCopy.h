#pragma once

#include "fb/Attachment.h"
#include "fb/Statement.h"
#include "fb/Transaction.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QString>

namespace app::testing {

/// "Next attachment ID" from the header page of a database file (-1 when it
/// cannot be read). It grows with every open of the file, so two readings
/// tell how often the file was attached in between.
inline int nextAttachmentId(const QString& path)
{
    QProcess stat;
    stat.start(QStringLiteral("fbstat"), {QStringLiteral("-h"), path});
    if (!stat.waitForFinished(60000))
        return -1;
    const QString out = QString::fromLocal8Bit(stat.readAllStandardOutput());
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("Next attachment ID\\s+(\\d+)")).match(out);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

/// True when the file opens and one of the reads a connect starts with
/// (meter types, schedules, special systems) fails.
inline bool opensButFailsToRead(const QString& path)
{
    try {
        fb::Attachment attachment = fb::Attachment::attach(path, fb::ConnectionParams{});
        bool failed = false;
        for (const char* sql : {"select ID_DEVICE, NAME, FACTOR from DEVICE where ID_DEVICE < 1000 order by ID_DEVICE",
                                "select ID, NAME from TEMPER_GRAPH_NAME order by ID",
                                "select NAME_ID, TNARV, TVALUE from TEMPER_GRAPH order by NAME_ID, TNARV desc",
                                "select first 100 ID_SERV, NAME from SERVICE where ID_SERV >= 200 order by ID_SERV"}) {
            try {
                fb::Transaction tr(attachment, fb::TransactionOptions::readOnlyCommitted());
                fb::Statement st(tr, QString::fromLatin1(sql));
                st.fetchAll();
            } catch (const fb::Error&) {
                failed = true;
                break;
            }
        }
        attachment.forceDetach();
        return failed;
    } catch (const fb::Error&) {
        return false;
    }
}

/// A copy of a complete database that lost its last pages, as a disk that
/// filled up or an interrupted copy leaves it: cut back page by page until
/// the file still opens but the rows written last (the catalogue rows of
/// the installation) can no longer be read. Answers `target`, or an empty
/// text when no such cut exists.
inline QString damagedCopy(const QString& source, const QString& target)
{
    if (!QFile::copy(source, target))
        return {};
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    constexpr qint64 kPage = 8192;
    QFile file(target);
    for (qint64 pages = QFileInfo(target).size() / kPage - 4; pages > 16; pages -= 4) {
        if (!file.resize(pages * kPage))
            return {};
        if (opensButFailsToRead(target))
            return target;
    }
    return {};
}

} // namespace app::testing
