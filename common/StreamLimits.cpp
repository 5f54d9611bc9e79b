/*
 * Cuts a comma-separated text into numbers, gathering characters until a comma turns them into one
 * entry. An empty piece, as in "256,,512,", is still an entry and reads as 0.
 */
#include "common/StreamLimits.h"

#include <string>

#include "common/NumberText.h"

namespace korvel {

std::vector<uint32_t> ParseBitrateList(const char* text) {
  std::vector<uint32_t> list;
  if (text == nullptr) {
    return list;
  }
  std::string gathered;
  for (const char* character = text; *character != '\0' && *character != 'e'; ++character) {
    if (*character == ',') {
      list.push_back(static_cast<uint32_t>(ReadNumber(gathered.c_str())));
      gathered.clear();
    } else {
      gathered.push_back(*character);
    }
  }
  return list;
}

}  // namespace korvel
