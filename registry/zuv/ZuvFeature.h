#pragma once

namespace ui {
class Shell;
}

/// ZUV registration and registration files: "Проводные ЗУВ", "Радио ЗУВ
/// (ЗУВ-КМ, ЗУВ-РП)" and "Импорт конфигураций" under "Настройка".
namespace registry::zuv {

/// Attaches the feature's commands to the main menu.
void install(ui::Shell& shell);

/// Opens the one ZUV registration window for `house` in `mode` (0 radio,
/// 1 wired); "Необходимо выбрать адрес" when `house` is 0.
void openRadioZuv(ui::Shell& shell, int house, int mode);
/// Opens "Импорт / Экспорт данных КПУ" for `house`.
void openRegistrationFiles(ui::Shell& shell, int house);

} // namespace registry::zuv
