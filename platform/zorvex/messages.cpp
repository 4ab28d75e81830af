// Russian texts of the driver's statuses.
#include "platform/zorvex/bench.h"

#include <cstdio>
#include <cstring>

namespace zv {

// Known codes come from the switch, then parameter codes 1..9, and any other value falls through
// to a hexadecimal fallback text.
std::string StatusText(ViStatus status)
{
    switch (status) {
    case VI_SUCCESS: return "Операция выполнена успешно.";
    case ZORVEX_WARN_EEPROM_DEFAULTS: return "Содержимое EEPROM модуля повреждено, загружены коэффициенты по умолчанию.";
    case ZORVEX_WARN_FIRMWARE: return "Версия микропрограммы модуля новее версии драйвера.";
    case ZORVEX_WARN_NO_SIGNAL: return "Периодический сигнал не обнаружен, частота принята равной 0.";
    case ZORVEX_ERROR_RSRC_NOT_FOUND: return "Модуль с таким дескриптором ресурса не найден.";
    case ZORVEX_ERROR_ID_QUERY: return "Ресурс не является модулем ТЕЛВИК.";
    case ZORVEX_ERROR_INVALID_SESSION: return "Недействительный сеанс связи с модулем.";
    case ZORVEX_ERROR_NULL_POINTER: return "Не задан адрес для результата.";
    case ZORVEX_ERROR_IMPEDANCE_RANGE: return "Вход 50 Ом недоступен на диапазонах выше 5 В.";
    case ZORVEX_ERROR_SUBCHANNEL_RANGE: return "Подканал CB работает только на диапазонах от 5 В.";
    case ZORVEX_ERROR_OFFSET_RANGE: return "Смещение выходит за пределы диапазона входа.";
    case ZORVEX_ERROR_NOT_READY: return "Запись ещё не завершена.";
    case ZORVEX_ERROR_NOT_ARMED: return "Вход не запущен.";
    case ZORVEX_ERROR_EEPROM_WRITE: return "Ошибка записи в EEPROM модуля.";
    case ZORVEX_ERROR_INPUT_MODE: return "Вход недоступен в текущем режиме каналов.";
    case ZORVEX_ERROR_MEMORY_DEPTH: return "Длина записи превышает объём памяти модуля.";
    case ZORVEX_ERROR_PRETRIGGER: return "Предзапуск не помещается в запись.";
    case ZORVEX_ERROR_SELF_TEST: return "Самоконтроль обнаружил неисправность модуля.";
    case ZORVEX_ERROR_GENERATOR_LEVELS: return "Уровни генератора не заданы или выходят за его диапазон.";
    case ZORVEX_ERROR_SAMPLE_INTERVAL: return "Недопустимый период дискретизации.";
    case ZORVEX_ERROR_INPUT_DISABLED: return "Подканал выключен.";
    default: break;
    }
    // ZORVEX_ERROR_PARAMETER(n) is 0xBFFC0820 + n, so 0xBFFC0823 names parameter 3; codes for n
    // above 9 get the unknown-code text.
    for (int n = 1; n <= 9; ++n)
        if (status == ZORVEX_ERROR_PARAMETER(n))
            return "Значение параметра " + std::to_string(n) + " вне допустимого диапазона.";
    char text[96];
    // Casting to unsigned prints a negative status as its 32-bit pattern, for example 0xBFFC0830
    // rather than a negative decimal; snprintf truncates rather than overflowing the 96-byte
    // buffer.
    std::snprintf(text, sizeof text, "Неизвестный код состояния 0x%08X.", static_cast<unsigned>(status));
    return text;
}

// dst must hold 256 bytes: at most 255 bytes of text plus the terminator. A null dst is ignored
// without error.
void CopyText(ViChar *dst, const std::string &text)
{
    if (!dst) return;
    size_t n = text.size();
    if (n > 255) {
        n = 255;
        // Never cut a UTF-8 character in two.
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    }
    std::memcpy(dst, text.data(), n);
    dst[n] = '\0';
}

}  // namespace zv
