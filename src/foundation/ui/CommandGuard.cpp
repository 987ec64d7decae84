#include "foundation/ui/CommandGuard.h"

#include <exception>

#include "foundation/Errors.h"
#include "foundation/ui/MessageBoxes.h"

namespace korvex {

QString CurrentErrorText() {
    try {
        throw;
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

bool RunCommand(const std::function<void()>& command, const QString& context) {
    try {
        command();
        return true;
    } catch (const EAbort&) {
        return false;
    } catch (...) {
        const QString message = CurrentErrorText();
        ErrorBox(context.isEmpty() ? message : context + "\n\n" + message);
        return false;
    }
}

}  // namespace korvex
