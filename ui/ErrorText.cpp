/*
 * Recovers operator text from a stored exception by rethrowing it and catching known types in
 * order; anything else yields a fixed fallback sentence.
 */
#include "ui/ErrorText.h"

#include "fb/Error.h"
#include "platform/TextFile.h"

namespace app::messages {

QString errorText(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const fb::Error& e) {
        return e.message();
    } catch (const platform::FileError& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Неизвестная ошибка");
    }
}

} // namespace app::messages
