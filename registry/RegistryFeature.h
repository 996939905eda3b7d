#pragma once

#include <functional>

namespace ui {
class Shell;
}

namespace registry {

/// What the registration calls of features built elsewhere; each hook
/// writes one trace line until its feature sets it.
struct Hooks {
    /// Before the window opens on a local database: the meter types of the
    /// installed drivers and the load-profile parameters are added.
    std::function<void(ui::Shell&)> addDriverMeterTypes;
    /// After the window closed: the settings export with its question.
    std::function<void(ui::Shell&)> exportSettings;
};

/// The hooks in force (process-wide, main thread).
Hooks& hooks();

/// "Настройка" → "Регистрация": the registration window, modal. On close
/// Step 1 reads its trees again; "Cancel" ends the program.
void openRegistration(ui::Shell& shell);

/// The registration feature's installation entry.
void install(ui::Shell& shell);

} // namespace registry
