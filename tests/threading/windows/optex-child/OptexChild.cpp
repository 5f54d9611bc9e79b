// The second process of the named lock's test: takes the lock of the name it
// is given and reports each step on its standard output, one byte each:
// 'Y' or 'N' for a TryEnter, 'A' once Enter returned; it leaves the lock when
// it reads 'R' from its standard input.
//   optex_child <lock name>
#include <windows.h>

#include "threading/Optex.h"

namespace {

bool WriteByte(char byte) {
  DWORD written = 0;
  return WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), &byte, 1, &written, nullptr) && written == 1;
}

char ReadByte() {
  char byte = 0;
  DWORD read = 0;
  return ReadFile(GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &read, nullptr) && read == 1 ? byte : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    return 2;
  }
  korvel::COptex lock(4000, argv[1]);
  if (!lock.IsNamed() || !WriteByte(lock.TryEnter() ? 'Y' : 'N')) {
    return 3;
  }
  lock.Enter();
  if (!WriteByte('A') || ReadByte() != 'R') {
    return 4;
  }
  lock.Leave();
  return 0;
}
