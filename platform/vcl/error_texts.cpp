// SPDX-License-Identifier: MIT
#include "platform/vcl/private/error_texts.h"

#include "platform/winfs/in_out_error.h"

namespace vcl::detail {
namespace {

std::string InOutErrorText(int error_code) {
  switch (error_code) {
    case winfs::kErrorFileNotFound:
      return "Файл не найден";
    case winfs::kErrorPathNotFound:
      return "Путь не найден";
    case winfs::kErrorTooManyOpenFiles:
      return "Слишком много открытых файлов";
    case winfs::kErrorAccessDenied:
      return "Доступ к файлу запрещён";
    case winfs::kErrorInvalidHandle:
      return "Недопустимый дескриптор файла";
    case 12:
      return "Недопустимый режим доступа к файлу";
    case 15:
      return "Недопустимый номер диска";
    case winfs::kErrorDiskFull:
      return "Диск переполнен";
    case winfs::kErrorInvalidName:
      return "Недопустимое имя файла";
    case winfs::kErrorDirectoryName:
      return "Недопустимое имя папки";
    case winfs::kErrorDiskRead:
      return "Ошибка чтения диска";
    case winfs::kErrorDiskWrite:
      return "Ошибка записи на диск";
    case winfs::kErrorFileNotAssigned:
      return "Файлу не назначено имя";
    case winfs::kErrorFileNotOpen:
      return "Файл не открыт";
    case 104:
      return "Файл не открыт для чтения";
    case 105:
      return "Файл не открыт для записи";
  }
  return "Ошибка ввода-вывода " + std::to_string(error_code);
}

}  // namespace

std::string ListIndexOutOfBounds(int index) {
  return "Индекс списка вне допустимых пределов (" + std::to_string(index) + ")";
}

std::string ErrorBoxText(const std::exception& error) {
  if (const auto* in_out = dynamic_cast<const winfs::EInOutError*>(&error))
    return InOutErrorText(in_out->ErrorCode);
  return error.what();
}

}  // namespace vcl::detail
