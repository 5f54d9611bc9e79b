/*
 * Opens files through one member handle, which the size check shares and closes again after
 * measuring.
 */
#include "presets/FelnoFileBase.h"

CFelnoFileBase::~CFelnoFileBase() { Close(); }

bool CFelnoFileBase::Open(const std::string& name, bool mustExist, bool readOnly) {
  if (name.empty()) {
    return false;
  }
  return file_.Open(name, mustExist, readOnly);
}

bool CFelnoFileBase::IsNonEmptyFile(const std::string& name) {
  if (!Open(name, true, true)) {
    return false;
  }
  // Taken before Close, while the file is still open.
  const bool nonEmpty = file_.RegularFileSize() > 0;
  Close();
  return nonEmpty;
}

bool CFelnoFileBase::Close() {
  file_.Close();
  return true;
}
