// The page's files (web/), built into the program (EmbedAssets.cmake).
#pragma once

#include <cstddef>
#include <string>

struct ConsoleAsset {
  const char* path;  // "/console.js"
  const char* contentType;
  const unsigned char* data;
  size_t size;
};

// The file served at `path` ("/" is the page itself); null when none is.
const ConsoleAsset* FindConsoleAsset(const std::string& path);
