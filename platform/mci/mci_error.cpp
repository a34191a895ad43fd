// SPDX-License-Identifier: MIT
#include "platform/mci/mci_error.h"

namespace mci {

std::string ErrorText(Error error) {
  switch (error) {
    case Error::kNone:
      return "Указанная команда выполнена.";
    case Error::kInvalidDeviceId:
      return "Недопустимый код устройства MCI. Используйте код, полученный при открытии "
             "устройства.";
    case Error::kHardware:
      return "Неполадка звукового устройства. Убедитесь, что оно работает правильно, или "
             "обратитесь к его изготовителю.";
    case Error::kUnsupportedFunction:
      return "Используемое устройство MCI не поддерживает указанную команду.";
    case Error::kFileNotFound:
      return "Не удаётся найти указанный файл. Проверьте путь и имя файла.";
    case Error::kOutOfRange:
      return "Указанный параметр вне допустимых пределов для этой команды.";
    case Error::kInvalidFile:
      return "Указанный файл не может быть воспроизведён на этом устройстве MCI. Возможно, файл "
             "повреждён или имеет неподходящий формат.";
  }
  return "Неизвестная ошибка MCI.";
}

}  // namespace mci
