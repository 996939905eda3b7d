// rszuv_probe <driver file>: loads the driver from the current folder's
// point of view, polls one simulated ZUV-8RS whose pause is 2 and prints the
// driver's log and device description, one line each (UTF-8).
#include "sim/host/DriverHost.h"

#include "platform/Cp1251.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    setenv("RSZUV_RETRY_WAIT_MS", "0", 1);
    simhost::DriverLibrary library(argv[1]);
    if (!library.ok()) {
        std::fprintf(stderr, "%s\n", library.errorText().c_str());
        return 1;
    }
    simzuv::Line line;
    simzuv::Concentrator device(simzuv::Model::Zuv8RsPause, 1);
    device.pause = 2;
    line.attach(device);
    simhost::Session session(library, line);
    session.onLog = [](const QString& text) { std::printf("log: %s\n", text.toUtf8().constData()); };
    if (session.open(1) != 0)
        return 1;
    int32_t length = 0;
    const int32_t r = session.readDeviceInfo(length);
    const std::string text = session.buffer().bytes(length);
    std::printf("info: %s\n", platform::cp1251::decode(text.data(), static_cast<qsizetype>(text.size()))
                                  .replace(QStringLiteral("\r\n"), QStringLiteral("|"))
                                  .toUtf8()
                                  .constData());
    std::printf("device pause: %d\n", device.pause);
    return r == 0 ? 0 : 1;
}
