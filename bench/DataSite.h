#pragma once

#include <QDateTime>
#include <QString>

namespace fb {
class Attachment;
}

namespace bench {

/// The big site of the data benchmarks (DataBench.cpp): made or reused from
/// --data-dir on first use, shared by every benchmark of the run.
struct DataSite {
    fb::Attachment& attachment;
    int heatChannel;   ///< a heat meter with an hourly archive, in the middle of the channel list
    QDateTime newest;  ///< the newest hour of its archive
    QDateTime middle;  ///< the middle of its history
};
DataSite dataSite();

/// The file of the big site, made when missing, with this process detached
/// from it so that another process can open it (the embedded engine gives a
/// database to one process at a time). The next dataSite() attaches again.
QString releasedDataSiteFile();

} // namespace bench
