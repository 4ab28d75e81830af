/*
 * Finds the verification library starting from the current directory, compares its digest with the
 * expected one and warns the operator by message box when the file is missing or differs. When it
 * is found, its version, date and digest are written to the about panel's certificate line, and
 * the result is returned to the caller.
 */
#include "ident/startup_ident.h"

#include <string>

#include "ident/MorvlMD5.h"
#include "platform/sys/files.h"
#include "platform/uil/uil.h"
#include "ui/telvik_uir.h"

int IdentifyVerificationLibrary(int aboutPanel) {
  const std::string startDir = CurrentDirectory();
  char path[kFilePathSize];
  PathSearch *search = FirstPathFname(startDir.c_str(), kVerificationLibraryName, path);

  char expected[kDigestTextSize], actual[kDigestTextSize], whole[kDigestTextSize];
  const int result = CheckFileInternalCRC32(path, expected, actual, whole);

  if (result == -1) {
    MessagePopup("ВНИМАНИЕ!",
                 "Невозмжно определить контрольную сумму\nфайл libzorvex_math.so не найден!");
  } else {
    // A mismatch warns first but still falls through to write the identification line; only -1
    // skips it.
    if (result == 1) {
      const std::string text = std::string("Некорректная контрольная сумма файла libzorvex_math.so!\nMD5=") +
                               actual + ". Ожидается MD5=" + expected;
      MessagePopup("ВНИМАНИЕ!", text.c_str());
    }
    char version[kVersionTextSize], date[kDateTextSize];
    GetFInfo(path, version, date, nullptr, nullptr);
    const std::string line =
        std::string("libzorvex_math.so, версия:") + version + ", дата:" + date + ", MD5=" + whole;
    SetCtrlVal(aboutPanel, ABOUT_CERT_MSG, line.c_str());
  }

  // The search handle is closed on every path, whether the file was found or not.
  ClosePathFName(search);
  return result;
}
