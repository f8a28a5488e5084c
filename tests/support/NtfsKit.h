// The NTFS volumes of the image kit (tools/images/ntfs-*.sh) for the tests:
// each is made on first use under $BRINDEMAR_BINARY_DIR/images by
// tools/images/make and kept while its script is unchanged, with the list of
// the files it holds beside it (NAME.files: record, size, SHA-256 and path of
// each file or named stream). Tests that write to a volume work on a copy.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/CommandOutput.h"
#include "tests/support/KitImage.h"

namespace ntfs_kit {

inline std::string BinaryDir() {
  const char* dir = std::getenv("BRINDEMAR_BINARY_DIR");
  return dir ? dir : BRINDEMAR_BINARY_DIR;
}

// Runs a shell command from the project root and returns what it printed.
inline std::string Shell(const std::string& command, int* status = nullptr) {
  return test_support::CommandOutput(command, status);
}

// The path of kit volume `name` (e.g. "ntfs-c4096"), made if need be; empty,
// with a test failure, when it cannot be made.
inline std::string Image(const std::string& name) { return test_support::KitImage(name); }

// A file (or one of its named streams) as the image's list gives it.
struct File {
  uint64_t record = 0;
  uint64_t size = 0;
  std::string sha256;
  std::string path;    // from the root folder, e.g. DOCS/notes.txt
  std::string stream;  // empty for the unnamed $DATA
  // The name fls gives it: path, or path:stream.
  std::string Listed() const { return stream.empty() ? path : path + ":" + stream; }
};

// The files the image `image` (a path ending in .img) was made with.
inline std::vector<File> Files(const std::string& image) {
  std::vector<File> files;
  std::ifstream in(image.substr(0, image.size() - 4) + ".files");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    File f;
    words >> f.record >> f.size >> f.sha256;
    std::string rest;
    std::getline(words, rest);
    if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
    const std::size_t colon = rest.find(':');
    f.path = rest.substr(0, colon);
    if (colon != std::string::npos) f.stream = rest.substr(colon + 1);
    files.push_back(f);
  }
  return files;
}

// The entry of `path` (path or path:stream) in the list, or nullptr.
inline const File* Find(const std::vector<File>& files, const std::string& listed) {
  for (const File& f : files)
    if (f.Listed() == listed) return &f;
  return nullptr;
}

}  // namespace ntfs_kit
