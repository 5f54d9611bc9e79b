// The contact sheet of a build without libjpeg (Windows): the pictures are
// sampled as elsewhere, but no sheet can be made of them. The options refuse
// --contact-sheet in such a build.
#include "ContactSheet.h"

bool ContactSheet::Available() { return false; }

bool ContactSheet::Write(const std::string&, std::string& error) {
  error = "this build has no JPEG codec for the contact sheet";
  return false;
}
